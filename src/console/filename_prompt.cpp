#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "console.h"
#include "stream_wait.h"

namespace {

// One byte at a time: a buffered read could swallow lines that belong to whoever reads standard
// input after us. Returns false at the end of input or on a read error.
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

}  // namespace

std::string promptForFilename() {
  writeOutput("Enter input filename: ");
  std::string filename;
  char byte = 0;
  while (readStandardInputByte(byte)) {
    if (byte == '\n') {
      if (!filename.empty() && filename.back() == '\r') {
        filename.pop_back();
      }
      break;
    }
    filename.push_back(byte);
  }
  return filename;
}
