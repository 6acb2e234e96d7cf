# Linked PRIVATE by every target of the project, so the flags never leak to users of the libraries.
add_library(blobcount_warnings INTERFACE)
add_library(blobcount::warnings ALIAS blobcount_warnings)
target_compile_options(blobcount_warnings INTERFACE
  -Wall
  -Wextra
  -Wpedantic
  -Wshadow      # a local that hides another is almost always a mistake
  -Wconversion  # cells are int32 and indices size_t: every narrowing should be spelled out
  -Wsign-conversion
  -Wnon-virtual-dtor
  -Wold-style-cast
  -Wcast-align
  -Wunused
  -Woverloaded-virtual
  -Wnull-dereference
  -Wdouble-promotion
  -Wimplicit-fallthrough
)
# GCC 12 at -O3 reports overlaps inside std::string's operator+ that cannot happen (GCC bug
# 105329); it stopped the Windows build on plain string concatenations in tests.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(blobcount_warnings INTERFACE -Wno-restrict)
endif()
