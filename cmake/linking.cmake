# How the two programs are linked. A run on a small image is mostly the process's start: with
# libstdc++, libgcc and libc shared, the loader's mapping and binding of them alone costs more
# than the whole run of a static C program doing the same job. So the optimised builds link
# fully static (as a position-independent executable where the toolchain makes one, which keeps
# the program's addresses random); on shapes.txt that takes a run from 2.9x to 1.5x the CPU time
# of a static C program, and its page faults from 187 to 109, at 97e8811 (AMD EPYC VM).
#
# The other builds link libstdc++ and libgcc statically but keep libc shared: their tests run
# the programs under valgrind's memcheck, which can watch the heap only through a shared libc's
# malloc. Builds with sanitizers keep everything shared, as their runtimes need. Elsewhere than
# Linux the link is the toolchain's own: MinGW links statically by itself (its toolchain file),
# emscripten has no shared libraries, macOS no static libc.
include(CheckCXXSourceCompiles)

# Whether a small program that uses the C++ library links with the given options.
function(blobcount_links_with result)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
    #include <string>
    int main(int argc, char**) { return static_cast<int>(std::to_string(argc).size()); }
  ]] ${result})
endfunction()

set(blobcountStartUpLink)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  blobcount_links_with(BLOBCOUNT_LINKS_STATIC_RUNTIME -static-libstdc++ -static-libgcc)
  blobcount_links_with(BLOBCOUNT_LINKS_STATIC_PIE -static-pie)
  blobcount_links_with(BLOBCOUNT_LINKS_STATIC -static)
  if(BLOBCOUNT_LINKS_STATIC_RUNTIME)
    set(blobcountRuntime -static-libstdc++ -static-libgcc)
  endif()
  if(BLOBCOUNT_LINKS_STATIC_PIE)
    set(blobcountWhole -static-pie)
  elseif(BLOBCOUNT_LINKS_STATIC)
    set(blobcountWhole -static)
  else()
    set(blobcountWhole ${blobcountRuntime})
  endif()
  set(blobcountStartUpLink
    "$<IF:$<CONFIG:Release,MinSizeRel>,${blobcountWhole},${blobcountRuntime}>")
endif()

# Links `target`, one of the programs, as above.
function(blobcount_link_program target)
  if(blobcountStartUpLink)
    target_link_options(${target} PRIVATE "${blobcountStartUpLink}")
  endif()
endfunction()
