#include "stream_wait.h"

#include <poll.h>

#include <cerrno>

bool shouldRetry(int fd, short events, int error) {
  if (error == EINTR) {
    return true;
  }
  if (error != EAGAIN && error != EWOULDBLOCK) {
    return false;
  }
  pollfd stream{fd, events, 0};
  for (;;) {
    // A hang-up or error also ends the wait: the retried call then reports it.
    if (::poll(&stream, 1, -1) >= 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}
