# Big-endian s390x Linux programs from another Linux, with Debian's g++-s390x-linux-gnu; the
# tests run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
