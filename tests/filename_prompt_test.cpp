/*
 * Runs promptForFilename with each case's text as standard input, then checks the returned name,
 * how many input bytes were read and the exact prompt written.
 */
#include <gtest/gtest.h>

#include "console.h"
#include "standard_streams.h"

namespace {

struct ReplyCase {
  const char* name;
  // Held with its length, so that the case with a NUL byte keeps all 4 of its bytes.
  std::string input;
  std::string filename;
  long consumed;  // bytes of standard input the prompt may read
};

TEST(PromptForFilename, TakesTheFirstLineWholeAndReadsNoFurther) {
  const ReplyCase cases[] = {
      {"line feed", "shapes.txt\n", "shapes.txt", 11},
      {"CR LF", "shapes.txt\r\n", "shapes.txt", 12},
      {"only one CR belongs to the line end", "a\r\r\n", "a\r", 4},
      {"no line end", "shapes.txt", "shapes.txt", 10},
      {"CR at the end of input stays", "a\r", "a\r", 2},
      {"spaces are kept", " my file.txt \n", " my file.txt ", 14},
      {"empty line", "\nnext\n", "", 1},
      {"empty input", "", "", 0},
      {"later lines stay unread", "first\nsecond\nthird\n", "first", 6},
      {"NUL byte is kept", std::string("a\0b\n", 4), std::string("a\0b", 3), 4},
  };
  for (const auto& [name, input, filename, consumed] : cases) {
    SCOPED_TRACE(name);
    std::string reply;
    const StandardStreams streams =
        callWithStandardStreams([&reply] { reply = promptForFilename(); }, input);
    EXPECT_EQ(reply, filename);
    // Reading ahead would show only here: "first\nsecond\nthird\n" gives "first" either way, but
    // the count must stop at 6, five letters and the line feed.
    EXPECT_EQ(streams.inputConsumed, consumed);
    EXPECT_EQ(streams.output, "Enter input filename: ");
  }
}

}  // namespace
