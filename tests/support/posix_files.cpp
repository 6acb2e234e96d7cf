/*
 * Repeats read and write calls, since one call may move fewer bytes than asked; an error ends the
 * loop with whatever was moved so far.
 */
#include "posix_files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

int anonymousFile(const char* name) { return ::memfd_create(name, 0); }

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) {
      return;
    }
    done += static_cast<std::size_t>(written);
  }
}

std::string readAllFrom(int fd, std::size_t pieceSize, unsigned pauseMicroseconds) {
  std::string bytes;
  std::vector<char> piece(pieceSize);
  for (;;) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    // An interrupted read is not the end of the data, so it is tried again.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return bytes;
    }
    bytes.append(piece.data(), static_cast<std::size_t>(got));
    if (pauseMicroseconds > 0) {
      ::usleep(pauseMicroseconds);
    }
  }
}

// Moves the file offset, which duplicated descriptors share.
std::string contentsOf(int fd) {
  ::lseek(fd, 0, SEEK_SET);
  return readAllFrom(fd);
}
