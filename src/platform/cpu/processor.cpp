// What the processor runs, for the kernels' choice of form.

#include <cstdlib>  // the C library's own macros, __GLIBC__ among them

#include "kernels.h"

#ifdef BLOBCOUNT_TARGETS

// glibc's answer costs no cpuid: it probed the processor at start, as every program's does.
// (clang takes that header's _Bool for no C++ type, so clang builds ask the compiler's runtime.)
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>

bool processorRuns(InstructionSet set) {
  switch (set) {
    case InstructionSet::sse41:
      return CPU_FEATURE_ACTIVE(SSE4_1);
    case InstructionSet::avx2:
      return CPU_FEATURE_ACTIVE(AVX2);
  }
  return false;
}

#else

bool processorRuns(InstructionSet set) {
  switch (set) {
    case InstructionSet::sse41:
      return __builtin_cpu_supports("sse4.1");
    case InstructionSet::avx2:
      return __builtin_cpu_supports("avx2");
  }
  return false;
}

#endif
#endif
