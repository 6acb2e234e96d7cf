// Files by name on POSIX systems, and in emscripten's own file system (the page's).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform.h"

// A file over 2 GiB opens and reads only with 64-bit offsets; the build asks for them.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace {

int descriptorOf(FileHandle file) { return static_cast<int>(file); }

// emscripten's pread keeps only the low 32 bits of the offset, as a signed number: a read at
// 2 GiB or more would read near the file's start instead.
#ifdef __EMSCRIPTEN__
constexpr std::uint64_t mostReadOffset = std::numeric_limits<std::int32_t>::max();
#else
constexpr std::uint64_t mostReadOffset = std::numeric_limits<std::uint64_t>::max();
#endif

}  // namespace

FileHandle openFile(const std::string& name, std::uint64_t& size) {
  size = 0;
  // The system stops a name at its first NUL, which would open some other file.
  if (name.empty() || name.find('\0') != std::string::npos) {
    return noFile;
  }
  const int file = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return noFile;
  }
  struct stat status {};
  if (::fstat(file, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(file);
    return noFile;
  }
  if (S_ISREG(status.st_mode) && status.st_size > 0) {
    size = static_cast<std::uint64_t>(status.st_size);
  }
  return file;
}

std::size_t readFile(FileHandle file, char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(descriptorOf(file), buffer, capacity);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

std::optional<std::size_t> readFileAhead(FileHandle file, std::uint64_t skip, char* buffer,
                                         std::size_t capacity) {
  const off_t position = ::lseek(descriptorOf(file), 0, SEEK_CUR);
  if (position < 0) {
    return std::nullopt;
  }
  const std::uint64_t offset = static_cast<std::uint64_t>(position) + skip;
  if (offset > mostReadOffset - capacity) {
    return std::nullopt;
  }
  for (;;) {
    const ssize_t got = ::pread(descriptorOf(file), buffer, capacity, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // A file that cannot be read at an offset (ESPIPE) is read on in sequence.
    if (got < 0) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(got);
  }
}

void closeFile(FileHandle file) { ::close(descriptorOf(file)); }
