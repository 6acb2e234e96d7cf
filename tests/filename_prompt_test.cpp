#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "console.h"

namespace {

struct ReplyCase {
  const char* name;
  std::string input;
  std::string filename;
  std::size_t consumed;  // bytes of standard input the prompt may read
};

// Runs the prompt with standard input and output on files standing in for them.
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
    const int in = ::memfd_create("stdin", 0);
    const int out = ::memfd_create("stdout", 0);
    ASSERT_EQ(::write(in, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::lseek(in, 0, SEEK_SET);
    const int savedIn = ::dup(STDIN_FILENO);
    const int savedOut = ::dup(STDOUT_FILENO);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    const std::string reply = promptForFilename();
    ::dup2(savedIn, STDIN_FILENO);
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedIn);
    ::close(savedOut);

    EXPECT_EQ(reply, filename);
    EXPECT_EQ(::lseek(in, 0, SEEK_CUR), static_cast<off_t>(consumed));
    char prompt[64] = {};
    EXPECT_EQ(::pread(out, prompt, sizeof prompt, 0), 22);
    EXPECT_STREQ(prompt, "Enter input filename: ");
    ::close(in);
    ::close(out);
  }
}

}  // namespace
