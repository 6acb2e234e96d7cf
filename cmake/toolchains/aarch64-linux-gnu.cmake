# ARM64 Linux programs from another Linux, with Debian's g++-aarch64-linux-gnu; the tests run
# under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
