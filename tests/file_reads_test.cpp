// The platform's reads of a file ahead of its position: at offsets past what 32 bits hold, and
// not at all where the file cannot be read at an offset, so that the reader reads on in
// sequence there.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "pipe_feed.h"
#include "platform.h"
#include "scratch_directory.h"

namespace {

// The bytes read ahead, or "nothing" where the file gave none.
std::string readAhead(FileHandle file, std::uint64_t skip) {
  char bytes[4] = {};
  const std::optional<std::size_t> got = readFileAhead(file, skip, bytes, sizeof bytes);
  return got ? std::string(bytes, *got) : "nothing";
}

// A sparse file with a mark just past 2^31 and one past 2^32, read from a position of two bytes:
// an offset cut to 32 bits, signed or not, reads zeros near the file's start instead.
TEST(FileReads, ReadAheadReachesOffsetsPastWhat32BitsHold) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows file takes disk for its zeros unless the system makes it sparse";
#else
  const ScratchDirectory directory;
  const std::string name = directory.writeFile("sparse.txt", "ab");
  struct Mark {
    std::uint64_t offset;
    const char* bytes;
  };
  const Mark marks[] = {{(std::uint64_t{1} << 31) + 5, "2GiB"},
                        {(std::uint64_t{1} << 32) + 5, "4GiB"}};
  for (const auto& [offset, bytes] : marks) {
    std::fstream file(name, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file << bytes;
  }
  std::uint64_t size = 0;
  const FileHandle file = openFile(name, size);
  ASSERT_NE(file, noFile);
  EXPECT_EQ(size, (std::uint64_t{1} << 32) + 9);
  char first[2] = {};
  ASSERT_EQ(readFile(file, first, sizeof first), 2u);
  for (const auto& [offset, bytes] : marks) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(readAhead(file, offset - 2), bytes);
  }
  EXPECT_EQ(readAhead(file, size - 2), "");  // at the end
  closeFile(file);
#endif
}

TEST(FileReads, APipeIsNotReadAheadButReadInSequence) {
  withPipeNamed("1,0\n", [](const std::string& name) {
    std::uint64_t size = 0;
    const FileHandle file = openFile(name, size);
    ASSERT_NE(file, noFile);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(readAhead(file, 0), "nothing");
    char bytes[8] = {};
    std::string read;
    for (std::size_t got; (got = readFile(file, bytes, sizeof bytes)) > 0;) {
      read.append(bytes, got);
    }
    EXPECT_EQ(read, "1,0\n");
    closeFile(file);
  });
}

}  // namespace
