// What a person sees at a terminal: the typed reply is echoed after the prompt.

#include <gtest/gtest.h>

#include "run_program.h"

namespace {

// One session: the keys sent and the whole text expected back, echo included.
struct ScreenCase {
  const char* name;
  const char* program;
  std::string typed;
  std::string screen;
};

TEST(Terminal, ScreenShowsThePromptTheEchoedReplyAndTheResult) {
#ifdef _WIN32
  // The skip returns from the test, so nothing below it runs on Windows.
  GTEST_SKIP() << "Windows gives a test no pseudo-terminal to type at";
#endif
  // Enter is typed as `\r` and expected on screen as `\n`. In the worked example the first pass
  // still shows labels 1 and 2 in the top rows; blobcount shows the 2 as 1, which leaves 1, 3 and
  // 4, hence 3 objects.
  const ScreenCase cases[] = {
      {"blobcount, worked example", BLOBCOUNT_PATH, "shapes.txt\r",
       "Enter input filename: shapes.txt\nSecond Pass:\n1 0 1 0 0 \n1 0 1 0 3 \n1 1 1 0 3 \n"
       "0 0 0 0 3 \n4 4 0 0 0 \n\n3 objects found.\n"},
      {"first pass, worked example", FIRSTPASS_PATH, "shapes.txt\r",
       "Enter input filename: shapes.txt\n\nFirst Pass:\n1 0 2 0 0 \n1 0 2 0 3 \n1 1 1 0 3 \n"
       "0 0 0 0 3 \n4 4 0 0 0 \n"},
      {"blobcount, missing file", BLOBCOUNT_PATH, "missing.txt\r",
       "Enter input filename: missing.txt\nFailed to open input file.\n"},
      {"first pass, missing file", FIRSTPASS_PATH, "missing.txt\r",
       "Enter input filename: missing.txt\nFailed to open input file.\n"},
  };
  for (const auto& [name, program, typed, screen] : cases) {
    SCOPED_TRACE(name);
    const ProgramRun run = runAtTerminal(program, "Enter input filename: ", typed, EXAMPLES_DIR);
    EXPECT_EQ(run.output, screen);
    // A missing file is expected to end with 0 as well, so just the text tells it apart.
    EXPECT_EQ(run.exitStatus, 0);
  }
}

}  // namespace
