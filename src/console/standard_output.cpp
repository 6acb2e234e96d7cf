#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console.h"
#include "stream_wait.h"

void writeOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && shouldRetry(STDOUT_FILENO, POLLOUT, errno)) {
      continue;
    }
    if (written <= 0) {
      return;  // closed or full output: the run goes on as if it had been written
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}
