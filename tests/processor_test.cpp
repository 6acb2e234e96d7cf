// The choice of a kernel's form by what the processor runs.

#include <gtest/gtest.h>

#include "kernels.h"

namespace {

// Used as the kernel under test; its own address is also the expected choice when no listed set
// runs.
[[gnu::always_inline]] inline int twice(int value) { return 2 * value; }

}  // namespace

#ifdef BLOBCOUNT_TARGETS

TEST(Processor, RunsWhatTheCompilersRuntimeFinds) {
  // The builtin returns a nonzero int, not necessarily 1, so it is turned into a bool before
  // comparing.
  EXPECT_EQ(processorRuns(InstructionSet::sse41), __builtin_cpu_supports("sse4.1") != 0);
  EXPECT_EQ(processorRuns(InstructionSet::avx2), __builtin_cpu_supports("avx2") != 0);
}

TEST(Processor, TheFirstSetItRunsChoosesTheForm) {
  using Form = int (*)(int);
  const Form forAvx2 = &KernelFor<twice, InstructionSet::avx2>::run;
  const Form forSse41 = &KernelFor<twice, InstructionSet::sse41>::run;
  const bool avx2 = processorRuns(InstructionSet::avx2);
  const bool sse41 = processorRuns(InstructionSet::sse41);
  const Form avx2First = avx2 ? forAvx2 : sse41 ? forSse41 : twice;
  const Form sse41First = sse41 ? forSse41 : avx2 ? forAvx2 : twice;
  const struct {
    const char* sets;
    Form chosen;
    Form expected;
  } cases[] = {
      {"none", fastestForm<twice>(), twice},
      {"avx2", fastestForm<twice, InstructionSet::avx2>(), avx2 ? forAvx2 : twice},
      {"sse4.1", fastestForm<twice, InstructionSet::sse41>(), sse41 ? forSse41 : twice},
      {"avx2, sse4.1", fastestForm<twice, InstructionSet::avx2, InstructionSet::sse41>(),
       avx2First},
      {"sse4.1, avx2", fastestForm<twice, InstructionSet::sse41, InstructionSet::avx2>(),
       sse41First},
  };
  for (const auto& one : cases) {
    EXPECT_EQ(one.chosen, one.expected) << one.sets;
  }
}

// The form that runFastest calls against the sets the compiler's runtime finds, not those that
// processorRuns answers: a form for a set the processor lacks shows here (avx2 answered by the
// SSE4.1 flag, on a Nehalem), not only as an illegal instruction in whichever kernel uses it.
TEST(Processor, RunsNoFormOfASetTheProcessorLacks) {
  using Form = int (*)(int);
  const Form expected =
      __builtin_cpu_supports("avx2")     ? &KernelFor<twice, InstructionSet::avx2>::run
      : __builtin_cpu_supports("sse4.1") ? &KernelFor<twice, InstructionSet::sse41>::run
                                         : twice;
  EXPECT_EQ((runFastest<twice, InstructionSet::avx2, InstructionSet::sse41>(21)), 42);
  EXPECT_EQ((chosenForm<twice, InstructionSet::avx2, InstructionSet::sse41>()), expected);
}

#endif

TEST(Processor, EveryFormGivesTheKernelsResult) {
  // The extra parentheses keep the macro from splitting its argument at the template's commas.
  EXPECT_EQ((runFastest<twice, InstructionSet::avx2, InstructionSet::sse41>(21)), 42);
}
