// The standard streams on POSIX systems: nothing beyond POSIX.1-2008, so it builds on Linux,
// macOS and the BSDs alike; and with emscripten for node, which waits for a stream its own way.

#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "platform.h"
#include "poll_fallback_for_tests.h"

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

void pretendPollCannotWait(bool cannot) { pollCannotWaitForTests = cannot; }
