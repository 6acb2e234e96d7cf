// blobcount under input and conditions that labelling tools are known to fail on: binary files,
// huge lines, huge row counts, odd names and files, files over 2 GiB, and standard output that
// cannot be written or takes only part of a write. Every run must end with status 0, write
// nothing to standard error and, where standard output can be read, write exactly the text the
// format gives.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "generated_images.h"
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
  for (const auto& [name, files, reply, output] : cases) {
    SCOPED_TRACE(name);
    const ScratchDirectory directory;
    for (const auto& [file, bytes] : files) {
      directory.writeFile(file, bytes);
    }
    RunOptions options;
    options.workingDirectory = directory.path();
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

// Nothing written can be read back here, so the run is held to what shows: it reads its whole
// reply, so it went on past the failed prompt, ends with status 0 and writes no error.
TEST(HostileInput, StandardOutputThatCannotBeWrittenIsNoError) {
  struct OutputCase {
    const char* name;
    StandardOutput standardOutput;
  };
  const OutputCase cases[] = {
      {"closed", StandardOutput::closed},
#ifndef _WIN32  // Windows has no device like /dev/full, where every write fails
      {"/dev/full", StandardOutput::full},
#endif
  };
  const std::string reply = "image.txt\n";
  for (const auto& [name, standardOutput] : cases) {
    SCOPED_TRACE(name);
    const ScratchDirectory directory;
    directory.writeFile("image.txt", shapes);
    RunOptions options;
    options.workingDirectory = directory.path();
    options.standardOutput = standardOutput;
    const ProgramRun run = runProgram(BLOBCOUNT_PATH, reply, options);
    EXPECT_EQ(run.inputConsumed, static_cast<long>(reply.size()));
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.exitedNormally);
    EXPECT_EQ(run.exitStatus, 0);
  }
}

// The most a pipe takes in one write whole or not at all: a wider write to a nearly full pipe in
// non-blocking mode is taken in part, and the rest is the writer's to send.
#ifdef _WIN32
constexpr std::size_t atomicPipeWrite = 4096;  // the buffer of the runner's no-wait pipes
#else
constexpr std::size_t atomicPipeWrite = PIPE_BUF;
#endif

TEST(HostileInput, AShortWriteIsNotTakenAsComplete) {
  // Each row prints at least two bytes a cell, so 2 atomicPipeWrite bytes or more; the map is
  // several pipes' worth, which the slow reader keeps full.
  const std::string image = imageFileText(noiseImage(32, atomicPipeWrite, 0.5, 11));
  const ScratchDirectory directory;
  directory.writeFile("image.txt", image);
  RunOptions options;
  options.workingDirectory = directory.path();
  const ProgramRun usual = runProgram(BLOBCOUNT_PATH, "image.txt\n", options);
  ASSERT_GT(usual.output.size(), std::size_t{4} << 16);

  options.standardOutput = StandardOutput::nonBlockingPipe;
  expectCleanRun("image.txt\n", usual.output, options);
}

// Sparse files, which take no disk, just over what a signed and an unsigned 32-bit offset hold.
// The image ends in 0x1A, so the run reads none of the zeros after it.
TEST(HostileInput, AFileOverTwoGiBOpensAndReads) {
  for (const std::uintmax_t size : {(std::uintmax_t{1} << 31) + 1, (std::uintmax_t{1} << 32) + 1}) {
    SCOPED_TRACE(size);
    const ScratchDirectory directory;
    const std::string file = directory.writeFile("image.txt", "1,0\n0,1\n\x1a");
    std::error_code error;
    std::filesystem::resize_file(file, size, error);
    ASSERT_FALSE(error) << error.message();
    RunOptions options;
    options.workingDirectory = directory.path();
    expectCleanRun("image.txt\n", withLineEnds(secondPass("1 0 \n0 2 \n", 2)), options);
  }
}

// The name is bytes on POSIX systems, whatever they spell: the WebAssembly build took it as
// UTF-8, and did not open this one.
TEST(HostileInput, ANameOfBytesThatAreNotUtf8Opens) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows reads such a name in the ANSI code page, as its own test covers";
#endif
  expectEachRunClean({{"a name of Latin-1 bytes",
                       {{"caf\xe9.txt", shapes}},
                       "caf\xe9.txt\n",
                       secondPass("1 0 1 \n1 1 1 \n", 1)}});
}

// A named pipe cannot be read at an offset: the WebAssembly build read it as an empty image.
TEST(HostileInput, AnImageThatIsANamedPipeReads) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows pipes have no names in a folder";
#else
  const ScratchDirectory directory;
  const std::string pipe = directory.path() + "/image.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&pipe] { std::ofstream(pipe, std::ios::binary) << shapes; });
  RunOptions options;
  options.workingDirectory = directory.path();
  expectCleanRun("image.txt\n", withLineEnds(secondPass("1 0 1 \n1 1 1 \n", 1)), options);
  // A run that never opened the pipe leaves the writer waiting for a reader.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  ::close(reader);
#endif
}

// A row long enough to be counted ahead in the file, whose line goes on through 2 GiB of NUL
// bytes: the WebAssembly build cut the offsets of its reads ahead to 32 bits, and read the
// line's start again and again.
TEST(HostileInput, ALongRowWhoseLineGoesOnPastTwoGiBReads) {
#ifdef BLOBCOUNT_TESTS_UNDER_EMULATOR
  GTEST_SKIP() << "qemu-user takes minutes to read 4 GiB; the platform's own test reads at "
                  "such offsets directly";
#endif
  const std::size_t cells = (std::size_t{1} << 20) + 1;
  const ScratchDirectory directory;
  const std::string file = directory.writeFile("image.txt", repeated("1,", cells));
  const std::uintmax_t lineEnd = (std::uintmax_t{1} << 31) + (std::uintmax_t{1} << 22);
  std::error_code error;
  std::filesystem::resize_file(file, lineEnd, error);
  ASSERT_FALSE(error) << error.message();
  std::ofstream(file, std::ios::binary | std::ios::app) << "\n1\n";
  RunOptions options;
  options.workingDirectory = directory.path();
  expectCleanRun("image.txt\n", withLineEnds(secondPass(repeated("1 ", cells) + "\n1 \n", 1)),
                 options);
}

}  // namespace
