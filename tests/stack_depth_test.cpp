// Regions whose cells form one long chain must not need a deep call stack: both programs label
// them with the stack limited to 64 KiB.

#include <gtest/gtest.h>

#include "generated_images.h"
#include "line_ends.h"
#include "run_program.h"
#include "scratch_directory.h"

namespace {

// The map of an image that is one region: 1 wherever the image is foreground.
std::string mapOfOneRegion(const Image& image) {
  std::string map;
  for (const auto& row : image) {
    for (const std::int32_t cell : row) {
      map += cell != 0 ? "1 " : "0 ";
    }
    map += '\n';
  }
  return map;
}

TEST(StackDepth, LongRegionsNeedNoDeepStack) {
#if defined(BLOBCOUNT_TESTS_UNDER_EMULATOR)
  GTEST_SKIP() << "the emulator sets its guest's stack itself (qemu-user at least 8 MiB), so "
                  "the 64 KiB limit would prove nothing";
#endif
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer itself needs more than 64 KiB of stack";
#endif
#ifdef _WIN32
  GTEST_SKIP() << "a Windows program's stack size is fixed when it is linked, not by its parent";
#endif
  const std::pair<const char*, Image> images[] = {
      {"snake of a million cells", snakeImage(1001, 1000)},
      {"spiral", spiralImage(1000, 1000)},
  };
  for (const auto& [name, image] : images) {
    SCOPED_TRACE(name);
    const ScratchDirectory directory;
    directory.writeFile("image.txt", imageFileText(image));
    RunOptions options;
    options.workingDirectory = directory.path();
    options.stackLimitBytes = 64 * 1024;
    const ProgramRun run = runProgram(BLOBCOUNT_PATH, "image.txt\n", options);
    const std::string expected =
        "Enter input filename: Second Pass:\n" + mapOfOneRegion(image) + "\n1 objects found.\n";
    EXPECT_TRUE(run.output == withLineEnds(expected))
        << "output of " << run.output.size() << " bytes differs";
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitStatus, 0);
  }
}

}  // namespace
