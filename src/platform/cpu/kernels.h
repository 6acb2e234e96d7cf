#pragma once

// Which instruction sets the kernels may use: decided here, once, for the whole program. A
// kernel has a portable form, plain C++ that every compiler and machine takes, and may have
// faster forms for the sets below; it asks only these macros which one to build.
//
// BLOBCOUNT_PORTABLE_KERNELS (the CMake option of that name) turns every faster form off, so
// that x86-64 builds and tests the portable forms and the default clones too.
//
// - BLOBCOUNT_SSE2: SSE2 intrinsics, which every x86-64 processor has (<emmintrin.h>).
// - BLOBCOUNT_CLONES(...): a function attribute that builds the function once more for each
//   named target besides "default", the processor's own choosing at load time. The choice is an
//   IFUNC symbol, which needs ELF on x86-64 and a C library whose loader resolves it: glibc's
//   and FreeBSD's do, musl's does not. Elsewhere it is empty and the default form runs alone.
// - BLOBCOUNT_VECTORS: GCC's and clang's vector types (vector_size, __builtin_shufflevector),
//   where BLOBCOUNT_CLONES builds them for the named targets too; the default clone takes SSE2.

#include <cstdlib>  // the C library's own macros, __GLIBC__ among them

#if !defined(BLOBCOUNT_PORTABLE_KERNELS) && (defined(__SSE2__) || defined(_M_X64))
#define BLOBCOUNT_SSE2 1
#include <emmintrin.h>
#endif

#if !defined(BLOBCOUNT_PORTABLE_KERNELS) && defined(__x86_64__) && defined(__ELF__) && \
    (defined(__GLIBC__) || defined(__FreeBSD__)) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define BLOBCOUNT_CLONES(...) __attribute__((target_clones(__VA_ARGS__, "default")))
#if defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define BLOBCOUNT_VECTORS 1
#endif
#endif
#endif
#endif
#ifndef BLOBCOUNT_CLONES
#define BLOBCOUNT_CLONES(...)
#endif
