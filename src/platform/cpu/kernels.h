#pragma once

// Which instruction sets the kernels may use: decided here, once, for the whole program. A
// kernel has a portable form, plain C++ that every compiler and machine takes, and may have
// faster forms for the sets below; it asks only these macros and functions which one to build.
//
// BLOBCOUNT_PORTABLE_KERNELS (the CMake option of that name) turns every faster form off, so
// that x86-64 builds and tests the portable forms and the forms for any x86-64 too.
//
// - BLOBCOUNT_SSE2: SSE2 intrinsics, which every x86-64 processor has (<emmintrin.h>).
// - BLOBCOUNT_TARGETS: x86-64 with GCC or clang, where `runFastest` builds a kernel once more
//   for each named set and calls the first that the processor runs. Not on Windows, whose
//   stack GCC does not align for spilled AVX registers.
// - BLOBCOUNT_VECTORS: GCC's and clang's vector types (vector_size, __builtin_shufflevector),
//   where BLOBCOUNT_TARGETS builds them for the named sets too; the form for any x86-64 takes
//   SSE2.

#if !defined(BLOBCOUNT_PORTABLE_KERNELS) && (defined(__SSE2__) || defined(_M_X64))
#define BLOBCOUNT_SSE2 1
#include <emmintrin.h>
#endif

#if !defined(BLOBCOUNT_PORTABLE_KERNELS) && defined(__x86_64__) && !defined(_WIN32) && \
    defined(__GNUC__)
#define BLOBCOUNT_TARGETS 1
#if defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define BLOBCOUNT_VECTORS 1
#endif
#endif
#endif

#include <utility>

enum class InstructionSet { sse41, avx2 };

#ifdef BLOBCOUNT_TARGETS
// Whether the processor and the system run the set. Cheap: with glibc it reads what the C
// library found at start.
bool processorRuns(InstructionSet set);

// `kernel` built for one set. A kernel is declared [[gnu::always_inline]], so that each form
// gets its whole body compiled for its set.
template <auto kernel, InstructionSet set>
struct KernelFor;

template <typename Result, typename... Parameters, Result (*kernel)(Parameters...)>
struct KernelFor<kernel, InstructionSet::sse41> {
  __attribute__((target("sse4.1"))) static Result run(Parameters... parameters) {
    return kernel(parameters...);
  }
};

template <typename Result, typename... Parameters, Result (*kernel)(Parameters...)>
struct KernelFor<kernel, InstructionSet::avx2> {
  __attribute__((target("avx2"))) static Result run(Parameters... parameters) {
    return kernel(parameters...);
  }
};

// The form for the first of `sets` that the processor runs, else the form for any x86-64.
template <auto kernel, InstructionSet... sets>
decltype(kernel) fastestForm() {
  decltype(kernel) form = kernel;
  (void)((processorRuns(sets) && (form = &KernelFor<kernel, sets>::run, true)) || ...);
  return form;
}

// The form that runFastest calls for `kernel` and `sets`: chosen at the first call, for the
// rest of the run. Always inlined, so that runFastest compiles as it did with the choice in its
// own body; left to GCC, it changed how the first pass inlines its callers (at 69b5312).
template <auto kernel, InstructionSet... sets>
[[gnu::always_inline]] inline decltype(kernel) chosenForm() {
  static const auto form = fastestForm<kernel, sets...>();
  return form;
}
#endif

// Calls `kernel` in its form for the first of `sets`, in order of preference, that the
// processor runs, chosen at the first call. The choice is made here and not by target_clones,
// whose resolvers bring in libgcc's processor probe: a constructor that runs a dozen cpuid
// instructions at every start, each a trap to the hypervisor on a VM. Without it a run on
// examples/shapes.txt takes 0.91 of the CPU time, a 64x64 image 0.93 (d39a0f1 against 49ffcb7).
template <auto kernel, InstructionSet... sets, typename... Arguments>
decltype(auto) runFastest(Arguments&&... arguments) {
#ifdef BLOBCOUNT_TARGETS
  return chosenForm<kernel, sets...>()(std::forward<Arguments>(arguments)...);
#else
  return kernel(std::forward<Arguments>(arguments)...);
#endif
}
