#include <thread>

#include "pipe_feed.h"
#include "windows_files.h"

// A named pipe stands in for the /dev/fd/N of POSIX systems: its name opens its client end.
void withPipeNamed(const std::string& bytes, const std::function<void(const std::string&)>& use) {
  const std::string name = "\\\\.\\pipe\\blobcount-test-" + std::to_string(::GetCurrentProcessId());
  const HANDLE server =
      ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16,
                         1 << 16, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) {
    return;
  }
  std::thread writer([&bytes, server] {
    if (::ConnectNamedPipe(server, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED) {
      writeAll(server, bytes);
      // Waits for the reader to take the rest, which closing the server end would discard.
      ::FlushFileBuffers(server);
    }
    ::CloseHandle(server);
  });
  use(name);
  // A reader that never opened the pipe would leave the writer waiting for one for good.
  const HANDLE late =
      ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (late != INVALID_HANDLE_VALUE) {
    ::CloseHandle(late);
  }
  writer.join();
}
