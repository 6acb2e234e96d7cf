# GoogleTest for the tests: the system's when it suits the target, else built here from the
# source Debian ships in /usr/src/googletest (a cross build, or a standard library other than
# the one the system's was built against).
option(BLOBCOUNT_GTEST_FROM_SOURCE "Build GoogleTest from source instead of using the system's" OFF)
set(BLOBCOUNT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")

# In a function, so that its settings stay with GoogleTest: its own flags, not our warnings as
# errors, and no gmock, which nothing here uses.
function(blobcount_build_googletest)
  if(NOT EXISTS ${BLOBCOUNT_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest for this target, and no source in ${BLOBCOUNT_GTEST_SOURCE}")
  endif()
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${BLOBCOUNT_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

if(NOT BLOBCOUNT_GTEST_FROM_SOURCE)
  find_package(GTest QUIET)
endif()
if(NOT TARGET GTest::gtest)
  blobcount_build_googletest()  # which names its targets GTest::gtest and GTest::gtest_main
endif()
