// The platform on POSIX systems: nothing beyond POSIX.1-2008, so it builds on Linux, macOS and
// the BSDs alike; and with emscripten for node, which waits for a stream its own way.

#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform.h"
#include "poll_fallback_for_tests.h"

// A file over 2 GiB opens and reads only with 64-bit offsets; the build asks for them.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace {

bool pollCannotWaitForTests = false;

#ifdef __EMSCRIPTEN__
// Under node, emscripten's poll and select end the program on the host's own streams (a
// TypeError: its NODERAWFS streams have no poll of their own), and its sleeps spin. node's
// Atomics.wait sleeps for real, so a wait is a sleep of 10 ms before each retry, which keeps a
// run that waits near 3% of one core (every retried read throws EAGAIN inside node); 1 ms took
// 8% (node 20, at 50ed6ff).
EM_JS(void, sleepTenMilliseconds, (), {
  Module.sleeper = Module.sleeper || new Int32Array(new SharedArrayBuffer(4));
  Atomics.wait(Module.sleeper, 0, 0, 10);
});

bool waitUntilReady(int, short) {
  sleepTenMilliseconds();
  return true;
}
#else
// Sleeps in select until the stream is ready, where poll cannot wait on it.
bool waitInSelect(int fd, short events) {
  if (fd >= FD_SETSIZE) {
    return false;
  }
  for (;;) {
    fd_set streams;
    FD_ZERO(&streams);
    FD_SET(fd, &streams);
    fd_set* const readable = events == POLLIN ? &streams : nullptr;
    fd_set* const writable = events == POLLOUT ? &streams : nullptr;
    if (::select(fd + 1, readable, writable, nullptr, nullptr) >= 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

// Waits in poll; for the tests, answers as a poll that cannot wait on the stream does.
int pollStream(pollfd& stream) {
  if (pollCannotWaitForTests) {
    stream.revents = POLLNVAL;
    return 1;
  }
  return ::poll(&stream, 1, -1);
}

// Sleeps until the stream is ready for `events`, POLLIN or POLLOUT; false if it cannot wait.
bool waitUntilReady(int fd, short events) {
  pollfd stream{fd, events, 0};
  for (;;) {
    const int ready = pollStream(stream);
    // macOS's poll cannot wait on a terminal and answers POLLNVAL at once, which would make the
    // retry spin; select can wait on it.
    if (ready > 0 && (stream.revents & POLLNVAL) != 0) {
      return waitInSelect(fd, events);
    }
    // A hang-up or error also ends the wait: the retried call then reports it.
    if (ready >= 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}
#endif

// Whether a read or write that failed with `error` should be tried again: after an interrupt,
// at once; when a stream that a parent left in non-blocking mode was not ready, after sleeping
// until it is, so the wait costs no CPU. `events` is POLLIN or POLLOUT.
bool shouldRetry(int fd, short events, int error) {
  if (error == EINTR) {
    return true;
  }
  return (error == EAGAIN || error == EWOULDBLOCK) && waitUntilReady(fd, events);
}

int descriptorOf(FileHandle file) { return static_cast<int>(file); }

}  // namespace

void writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && shouldRetry(STDOUT_FILENO, POLLOUT, errno)) {
      continue;
    }
    if (written <= 0) {
      return;  // closed or full output: the run goes on as if it had been written
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool readStandardInputByte(char& byte) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) {
      return true;
    }
    if (got < 0 && shouldRetry(STDIN_FILENO, POLLIN, errno)) {
      continue;
    }
    return false;
  }
}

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
  const auto offset = static_cast<off_t>(static_cast<std::uint64_t>(position) + skip);
  for (;;) {
    const ssize_t got = ::pread(descriptorOf(file), buffer, capacity, offset);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

void closeFile(FileHandle file) { ::close(descriptorOf(file)); }

void pretendPollCannotWait(bool cannot) { pollCannotWaitForTests = cannot; }
