/*
 * Writes on a second thread while `use` runs, so input larger than the pipe's capacity can flow as
 * it is read.
 */
#include <unistd.h>

#include <thread>

#include "pipe_feed.h"
#include "posix_files.h"

void withPipeNamed(const std::string& bytes, const std::function<void(const std::string&)>& use) {
  int ends[2] = {-1, -1};
  if (::pipe(ends) != 0) {
    return;
  }
  std::thread writer([&bytes, in = ends[1]] {
    writeAll(in, bytes);
    ::close(in);
  });
  use("/dev/fd/" + std::to_string(ends[0]));
  writer.join();
  ::close(ends[0]);
}
