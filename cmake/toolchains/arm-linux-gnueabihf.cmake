# 32-bit ARM Linux programs (ARMv7, hard float) from another Linux, with Debian's
# g++-arm-linux-gnueabihf; the tests run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(triple arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-linux-cross.cmake)
