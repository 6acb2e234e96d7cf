#include "late_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "posix_files.h"

std::string callWithLateStreams(const std::function<void()>& call, const std::string& input,
                                int delayMs) {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  ::pipe2(in, O_CLOEXEC);
  ::pipe2(out, O_CLOEXEC);
  // The mode belongs to the open pipe, so the descriptors that stand in for the streams share it.
  ::fcntl(in[0], F_SETFL, O_NONBLOCK);
  ::fcntl(out[1], F_SETFL, O_NONBLOCK);
  const auto delay = std::chrono::milliseconds(delayMs);
  std::thread writer([&] {
    std::this_thread::sleep_for(delay);
    writeAll(in[1], input);
    ::close(in[1]);
  });
  std::string output;
  std::thread reader([&] {
    std::this_thread::sleep_for(delay);
    output = readAllFrom(out[0]);
  });
  const int savedIn = ::dup(STDIN_FILENO);
  const int savedOut = ::dup(STDOUT_FILENO);
  ::dup2(in[0], STDIN_FILENO);
  ::dup2(out[1], STDOUT_FILENO);
  ::close(in[0]);
  ::close(out[1]);
  call();
  // Closes the pipe's last write end, so the reader meets its end.
  ::dup2(savedIn, STDIN_FILENO);
  ::dup2(savedOut, STDOUT_FILENO);
  ::close(savedIn);
  ::close(savedOut);
  writer.join();
  reader.join();
  ::close(out[0]);
  return output;
}
