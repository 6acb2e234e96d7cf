// Both programs run whole, with the reply on standard input: standard output compared byte for
// byte, standard error empty, exit status 0.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "generated_images.h"
#include "line_ends.h"
#include "run_program.h"
#include "scratch_directory.h"

namespace {

// Binary mode keeps the bytes as stored, with no line-end translation. If the file does not open,
// the result is an empty string and the worked example fails on its missing rows.
std::string shapes() {
  std::ifstream file(EXAMPLES_DIR "/shapes.txt", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Expected texts are written with plain "\n"; expectEachCase passes them through withLineEnds
// before comparing. Fields are taken by position there, so their order must match its structured
// binding.
struct GoldenCase {
  const char* name;
  std::string image;  // the bytes of the file "image.txt" in the working directory
  std::string input;  // standard input
  std::string blobcountOutput;
  std::string firstPassOutput;
};

const std::string prompt = "Enter input filename: ";
// Built from `prompt`, so it must stay defined after it: constants in one file are initialized in
// order of definition.
const std::string failed = prompt + "Failed to open input file.\n";

// Runs both programs on each case in a fresh directory.
void expectEachCase(const std::vector<GoldenCase>& cases) {
  for (const auto& [name, image, input, blobcountOutput, firstPassOutput] : cases) {
    for (const auto& [program, expected] :
         {std::pair{BLOBCOUNT_PATH, blobcountOutput}, std::pair{FIRSTPASS_PATH, firstPassOutput}}) {
      SCOPED_TRACE(testing::Message() << name << ": " << program);
      // Declared inside the inner loop, so each program gets its own directory and neither sees
      // what the other's run left.
      const ScratchDirectory directory;
      // Written in every case, so "missing.txt" fails even though a readable image.txt lies beside
      // it.
      directory.writeFile("image.txt", image);
      RunOptions options;
      options.workingDirectory = directory.path();
      const ProgramRun run = runProgram(program, input, options);
      EXPECT_EQ(run.output, withLineEnds(expected));
      EXPECT_EQ(run.errors, "");
      EXPECT_TRUE(run.exitedNormally);
      // Status 0 is expected of a failed open too; only the text on standard output tells the two
      // outcomes apart.
      EXPECT_EQ(run.exitStatus, 0);
    }
  }
}

TEST(Golden, BothProgramsWriteExactlyTheirText) {
  // In the case with gaps, the right-hand U starts as 3 at its right arm and 4 at its left. Its
  // bottom row reads 4 4 3 after the first pass, and the second pass turns every 4 into 3. Label 2
  // likewise becomes 1, while 5 stays 5, since touching only at corners joins nothing. The labels
  // left are 1, 3 and 5, so the count is 3 although the largest label is 5.
  expectEachCase({
      {"worked example", shapes(), "image.txt\n",
       prompt + "Second Pass:\n1 0 1 0 0 \n1 0 1 0 3 \n1 1 1 0 3 \n0 0 0 0 3 \n4 4 0 0 0 \n\n"
                "3 objects found.\n",
       prompt + "\nFirst Pass:\n1 0 2 0 0 \n1 0 2 0 3 \n1 1 1 0 3 \n0 0 0 0 3 \n4 4 0 0 0 \n"},
      {"reply ended by CR LF", "1\n", "image.txt\r\n",
       prompt + "Second Pass:\n1 \n\n1 objects found.\n", prompt + "\nFirst Pass:\n1 \n"},
      {"reply without line end", "1\n", "image.txt",
       prompt + "Second Pass:\n1 \n\n1 objects found.\n", prompt + "\nFirst Pass:\n1 \n"},
      {"missing file", "", "missing.txt\n", failed, failed},
      {"empty reply", "1\n", "\nimage.txt\n", failed, failed},
      {"empty standard input", "1\n", "", failed, failed},
      {"a directory", "", ".\n", failed, failed},
      {"space before the name is part of it", "1\n", " image.txt\n", failed, failed},
      {"empty image file", "", "image.txt\n", prompt + "Second Pass:\n\n0 objects found.\n",
       prompt + "\nFirst Pass:\n"},
      {"lines without cells", "a,b\n2\n", "image.txt\n",
       prompt + "Second Pass:\n\n\n\n0 objects found.\n", prompt + "\nFirst Pass:\n\n\n"},
      {"labels keep gaps; first pass shows both labels of the U",
       "1,0,1,0,0,0,1\n1,0,1,0,1,0,1\n1,1,1,0,1,1,1\n0,0,0,1,0,0,0\n", "image.txt\n",
       prompt + "Second Pass:\n1 0 1 0 0 0 3 \n1 0 1 0 3 0 3 \n1 1 1 0 3 3 3 \n0 0 0 5 0 0 0 \n\n"
                "3 objects found.\n",
       prompt + "\nFirst Pass:\n1 0 2 0 0 0 3 \n1 0 2 0 4 0 3 \n1 1 1 0 4 4 3 \n0 0 0 5 0 0 0 \n"},
      {"ragged rows are one object", "0\n1,0,1\n1,1,1\n", "image.txt\n",
       prompt + "Second Pass:\n0 \n1 0 1 \n1 1 1 \n\n1 objects found.\n",
       prompt + "\nFirst Pass:\n0 \n1 0 2 \n1 1 1 \n"},
  });
}

TEST(Golden, SpaceAfterTheNameIsPartOfIt) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows drops the spaces at the end of a file name, as its own fopen does";
#endif
  // image.txt without the space exists, so a program that trimmed the reply would print a map here
  // instead of the failure text.
  expectEachCase({{"space after the name", "1\n", "image.txt \n", failed, failed}});
}

TEST(Golden, OnlyTheFirstLineOfStandardInputIsRead) {
  for (const char* program : {BLOBCOUNT_PATH, FIRSTPASS_PATH}) {
    SCOPED_TRACE(program);
    const ScratchDirectory directory;
    directory.writeFile("image.txt", "1\n");
    // Holds a 0 where image.txt holds a 1, so the printed map shows which file was opened.
    directory.writeFile("other.txt", "0\n");
    RunOptions options;
    options.workingDirectory = directory.path();
    const ProgramRun run = runProgram(program, "image.txt\nother.txt\nmore\n", options);
    // "image.txt" is 9 bytes and its line feed the tenth; the two later lines must stay unread.
    EXPECT_EQ(run.inputConsumed, 10);
    EXPECT_NE(run.output.find(withLineEnds("1 \n")), std::string::npos);
  }
}

// A parent may hand over its streams in non-blocking mode, where "not ready yet" is no error.
TEST(Golden, StreamsInNonBlockingModeLoseNothing) {
  // Its map is several times what a pipe holds, so a slow reader keeps the pipe full.
  const std::string image = imageFileText(noiseImage(300, 300, 0.5, 7));
  struct StreamCase {
    const char* name;
    StandardInput standardInput;
    StandardOutput standardOutput;
  };
  // Each case changes one stream and leaves the other in a blocking-free role, so a failure points
  // to the reading or the writing side.
  const StreamCase cases[] = {
      {"output to a full pipe", StandardInput::file, StandardOutput::nonBlockingPipe},
      {"reply arriving late", StandardInput::nonBlockingPipe, StandardOutput::captured},
  };
  for (const auto& [name, standardInput, standardOutput] : cases) {
    for (const char* program : {BLOBCOUNT_PATH, FIRSTPASS_PATH}) {
      SCOPED_TRACE(testing::Message() << name << ": " << program);
      const ScratchDirectory directory;
      directory.writeFile("image.txt", image);
      RunOptions options;
      options.workingDirectory = directory.path();
      // The baseline must run before the stream options below are set, because the same `options`
      // object is reused.
      const ProgramRun usual = runProgram(program, "image.txt\n", options);
      // The bound is 262,144 bytes. The 90,000 cells at two bytes each give only 180,000, so
      // labels of several digits must supply the rest. A smaller output ends the test, as it might
      // not keep the pipe full.
      ASSERT_GT(usual.output.size(), std::size_t{4} << 16);

      options.standardInput = standardInput;
      options.inputDelayMs = 200;
      options.standardOutput = standardOutput;
      const ProgramRun run = runProgram(program, "image.txt\n", options);
      // Compared inside EXPECT_TRUE so that a failure reports two sizes rather than printing both
      // maps.
      EXPECT_TRUE(run.output == usual.output)
          << run.output.size() << " of " << usual.output.size() << " bytes arrived";
      EXPECT_EQ(run.errors, "");
      EXPECT_TRUE(run.exitedNormally);
      EXPECT_EQ(run.exitStatus, 0);
    }
  }
}

}  // namespace
