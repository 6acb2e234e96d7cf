// Standard streams that a parent left in non-blocking mode and that are not ready yet are waited
// for without spinning: by poll, and by select where poll cannot wait on the stream (macOS's
// poll answers POLLNVAL for a terminal). The CPU time the process spends during the wait tells a
// sleep from a spin.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "late_streams.h"
#include "platform.h"
#include "poll_fallback_for_tests.h"

namespace {

constexpr int delayMs = 200;

TEST(StreamWait, StreamsNotReadyYetAreWaitedForWithoutSpinning) {
  struct WaitCase {
    const char* name;
    bool pollCannotWait;
  };
  const WaitCase waits[] = {{"poll", false}, {"select, where poll cannot wait", true}};
  char byte = 0;
  bool read = false;
  const std::string text(std::size_t{4} << 16, 'x');  // four times what a Linux pipe holds
  struct StreamCase {
    const char* name;
    std::function<void()> call;
    std::string input;
    std::string output;
  };
  const StreamCase streams[] = {
      {"a byte of input that comes late", [&] { read = readStandardInputByte(byte); }, "1", ""},
      {"output to a pipe that is full for a while", [&] { writeStandardOutput(text); }, "", text},
  };
  for (const auto& [waitName, pollCannotWait] : waits) {
    pretendPollCannotWait(pollCannotWait);
    for (const auto& [name, call, input, output] : streams) {
      SCOPED_TRACE(testing::Message() << waitName << ": " << name);
      byte = 0;
      read = false;
      const std::clock_t start = std::clock();
      const std::string written = callWithLateStreams(call, input, delayMs);
      const double cpuMs = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
      EXPECT_TRUE(written == output) << written.size() << " of " << output.size() << " bytes";
      EXPECT_EQ(std::string(std::size_t{read}, byte), input) << "the input read";
      EXPECT_LT(cpuMs, delayMs / 2) << "CPU time of a wait of " << delayMs << " ms";
    }
  }
  pretendPollCannotWait(false);
}

}  // namespace
