// blobcount under input and conditions that labelling tools are known to fail on: binary files,
// huge lines, huge row counts, odd names and files, and standard output that cannot be written.
// Every run must end with status 0, write nothing to standard error and, where standard output
// can be read, write exactly the text the format gives.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <random>
#include <string>

#include "line_ends.h"
#include "run_program.h"
#include "scratch_directory.h"

namespace {

#ifndef _WIN32
// Whether a user other than the owner may run the program: every folder above it searchable by
// all. A checkout in a private folder (mktemp -d makes one) is not.
bool othersMayRun(std::string path) {
  for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
       slash = path.rfind('/')) {
    path.resize(slash);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
      return false;
    }
  }
  return true;
}
#endif

// The device that reads as empty.
#ifdef _WIN32
const std::string nullDevice = "NUL";
#else
const std::string nullDevice = "/dev/null";
#endif

const std::string prompt = "Enter input filename: ";
const std::string failed = prompt + "Failed to open input file.\n";

std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  all.reserve(text.size() * times);
  for (std::size_t k = 0; k < times; ++k) {
    all += text;
  }
  return all;
}

// Lines of random bytes, NUL and CR among them, but no "0" or "1" that could make a cell: each
// line is an empty row.
std::string binaryLines(std::size_t lines) {
  std::mt19937 random(4);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> length(0, 300);
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    for (std::size_t k = length(random); k > 0;) {
      const char next = static_cast<char>(byte(random));
      if (next != '0' && next != '1' && next != '\n' && next != '\x1a') {
        text += next;
        --k;
      }
    }
    text += '\n';
  }
  return text;
}

struct HostileCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // written in the working directory
  std::string reply;
  std::string output;
  StandardOutput standardOutput = StandardOutput::captured;
};

std::string secondPass(const std::string& map, int objects) {
  return prompt + "Second Pass:\n" + map + "\n" + std::to_string(objects) + " objects found.\n";
}

// Runs blobcount with `reply` on standard input: it must end with status 0, write nothing to
// standard error and write exactly `output`.
void expectCleanRun(const std::string& reply, const std::string& output,
                    const RunOptions& options) {
  const ProgramRun run = runProgram(BLOBCOUNT_PATH, reply, options);
  EXPECT_TRUE(run.output == output) << "output of " << run.output.size() << " bytes differs";
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(run.exitedNormally);
  EXPECT_EQ(run.exitStatus, 0);
}

// Runs each case in a fresh directory holding its files.
void expectEachRunClean(const std::vector<HostileCase>& cases) {
  for (const auto& [name, files, reply, output, standardOutput] : cases) {
    SCOPED_TRACE(name);
    const ScratchDirectory directory;
    for (const auto& [file, bytes] : files) {
      directory.writeFile(file, bytes);
    }
    RunOptions options;
    options.workingDirectory = directory.path();
    options.standardOutput = standardOutput;
    expectCleanRun(reply, withLineEnds(output), options);
  }
}

const std::string shapes = "1,0,1\n1,1,1\n";

TEST(HostileInput, EveryRunEndsWithStatusZeroAndTheExactText) {
  expectEachRunClean({
      {"random binary bytes with NUL bytes",
       {{"image.txt", binaryLines(500) + "1,1\n0,1\n"}},
       "image.txt\n",
       secondPass(repeated("\n", 500) + "1 1 \n0 1 \n", 1)},
      {"a single line of 64 MiB",
       {{"image.txt", "1," + std::string(64 << 20, 'x') + ",1\n"}},
       "image.txt\n",
       secondPass("1 1 \n", 1)},
      {"one million line feeds",
       {{"image.txt", std::string(1'000'000, '\n')}},
       "image.txt\n",
       secondPass(repeated("\n", 1'000'000), 0)},
      {"one column of a million rows",
       {{"image.txt", repeated("1\n", 1'000'000)}},
       "image.txt\n",
       secondPass(repeated("1 \n", 1'000'000), 1)},
      {"0x1A as the first byte",
       {{"image.txt", "\x1a" + shapes}},
       "image.txt\n",
       secondPass("", 0)},
      {"a name of 4096 characters", {}, std::string(4096, 'a') + "\n", failed},
      {"a directory", {}, ".\n", failed},
      {"the null device", {}, nullDevice + "\n", secondPass("", 0)},
      {"standard output closed",
       {{"image.txt", shapes}},
       "image.txt\n",
       "",
       StandardOutput::closed},
  });
}

TEST(HostileInput, ANameEndingInCrCrKeepsOneCr) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names cannot hold a CR";
#endif
  expectEachRunClean({{"a name ending in CR CR",
                       {{"image.txt\r", "1\n"}, {"image.txt", "0\n"}},
                       "image.txt\r\r\n",
                       secondPass("1 \n", 1)}});
}

TEST(HostileInput, AFileThatMayNotBeReadFailsToOpen) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file mode that keeps a file's owner from reading it";
#else
  const ScratchDirectory directory;
  directory.writeFile("image.txt", shapes);
  ::chmod((directory.path() + "/image.txt").c_str(), 0);
  RunOptions options;
  options.workingDirectory = directory.path();
  // Root reads anything: the run drops to an unprivileged user, who needs the directory.
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || !othersMayRun(BLOBCOUNT_PATH)) {
      GTEST_SKIP() << "no unprivileged user can run the program here";
    }
    ::chmod(directory.path().c_str(), 0755);
    options.userId = nobody->pw_uid;
  }
  expectCleanRun("image.txt\n", withLineEnds(failed), options);
#endif
}

TEST(HostileInput, StandardOutputOnAFullDeviceIsNoError) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device like /dev/full, where every write fails";
#else
  expectEachRunClean(
      {{"/dev/full", {{"image.txt", shapes}}, "image.txt\n", "", StandardOutput::full}});
#endif
}

}  // namespace
