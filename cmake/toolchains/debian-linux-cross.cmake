# Linux programs for CMAKE_SYSTEM_PROCESSOR, set before this is included, with Debian's cross
# compiler for it (g++-<triple>) and its libraries under /usr/<triple>. The triple is
# <processor>-linux-gnu unless `triple` is set first, and the emulator qemu-<processor> unless
# `qemu` is.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT DEFINED triple)
  set(triple ${CMAKE_SYSTEM_PROCESSOR}-linux-gnu)
endif()
if(NOT DEFINED qemu)
  set(qemu qemu-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CMAKE_C_COMPILER ${triple}-gcc)  # GoogleTest's project enables C as well
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# CTest and test discovery run the target's programs through qemu-user, which takes the
# target's shared libraries from the same tree. The target's loader still reads the host's
# /etc/ld.so.cache, which can name a host library for the same machine (libc6-i386's
# /lib32/libc.so.6 for i686), and a C library that is not its own hangs every test that forks
# or starts a thread; the library path, searched before the cache, keeps it to the tree's own.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${qemu} -L /usr/${triple} -E LD_LIBRARY_PATH=/usr/${triple}/lib)
