# 32-bit x86 Linux programs from another Linux, with Debian's g++-i686-linux-gnu; the tests run
# under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
