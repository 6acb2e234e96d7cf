# What `cmake --install` puts beside the programs, and the package CPack makes of it: a Debian
# package, or a ZIP on Windows.

# The pages of docs/ that the README links, in a docs folder beside it so that its links hold.
# The pictures stay in the sources: the pages read whole without them.
set(linkedDocs docs/platforms.md docs/performance.md docs/design.md)

if(WIN32)
  # The README and the licence beside the programs, as Windows programs come.
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${linkedDocs} DESTINATION ${CMAKE_INSTALL_BINDIR}/docs)
else()
  find_program(GZIP gzip REQUIRED)

  # Manual pages and the changelog go in compressed, as Debian's policy asks; -n keeps the
  # archives the same from build to build.
  set(compressedDocs)
  foreach(source docs/man/blobcount.1 docs/man/blobcount-firstpass.1 docs/debian/changelog)
    get_filename_component(name ${source} NAME)
    set(compressed ${PROJECT_BINARY_DIR}/docs/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
      COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${compressed}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      VERBATIM)
    list(APPEND compressedDocs ${compressed})
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${compressedDocs})

  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  install(FILES
    ${PROJECT_BINARY_DIR}/docs/blobcount.1.gz
    ${PROJECT_BINARY_DIR}/docs/blobcount-firstpass.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES
    README.md
    LICENSE
    docs/debian/copyright
    ${PROJECT_BINARY_DIR}/docs/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${linkedDocs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

  # The optimised programs are linked whole (cmake/linking.cmake), which lintian reports: as a
  # static binary, or, for a static position-independent one, as a shared library that names
  # none it needs. Both are the point of the link, so the package says so.
  include(cmake/linking.cmake)
  if(blobcountWhole MATCHES "^-static" AND CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
    if(blobcountWhole STREQUAL "-static-pie")
      set(tag shared-library-lacks-prerequisites)
    else()
      set(tag statically-linked-binary)
    endif()
    set(overrides ${PROJECT_BINARY_DIR}/docs/lintian-overrides)
    file(CONFIGURE OUTPUT ${overrides} CONTENT [[
# Static programs, linked whole so that a run on a small image costs little more than a static C
# program's: no shared library to load and bind (see cmake/linking.cmake in the sources).
blobcount: @tag@ [usr/bin/blobcount]
blobcount: @tag@ [usr/bin/blobcount-firstpass]
]] @ONLY)
    install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
      RENAME blobcount)
  endif()
endif()

set(BLOBCOUNT_MAINTAINER "The blobcount developers <blobcount@example.org>"
  CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME blobcount)
set(CPACK_PACKAGE_VENDOR "The blobcount developers")
set(CPACK_PACKAGE_CONTACT ${BLOBCOUNT_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count the 4-connected objects in a binary image")
# Lines of at most 80 characters, as Debian's terminals show them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "blobcount reads a binary image from a text file, one row per line with the"
  "cells 0 and 1 separated by commas, labels its 4-connected foreground regions"
  "in two raster passes and prints the label map and the number of objects."
  "blobcount-firstpass prints the provisional map of the first pass alone.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)  # named blobcount-<version>-win64.zip
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
