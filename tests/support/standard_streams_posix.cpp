/*
 * Lends a call two temporary files as descriptors 0 and 1, then restores the originals and reports
 * what the call wrote and read.
 */
#include <unistd.h>

#include "posix_files.h"
#include "standard_streams.h"

StandardStreams callWithStandardStreams(const std::function<void()>& call,
                                        const std::string& input) {
  const int in = anonymousFile("stdin");
  const int out = anonymousFile("stdout");
  writeAll(in, input);
  ::lseek(in, 0, SEEK_SET);
  // `dup2` below closes what descriptors 0 and 1 held, so these duplicates keep the original
  // streams open.
  const int savedIn = ::dup(STDIN_FILENO);
  const int savedOut = ::dup(STDOUT_FILENO);
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  call();
  ::dup2(savedIn, STDIN_FILENO);
  ::dup2(savedOut, STDOUT_FILENO);
  ::close(savedIn);
  ::close(savedOut);
  // The duplicates shared the file's position, so it tells how far the call read.
  StandardStreams streams{contentsOf(out), static_cast<long>(::lseek(in, 0, SEEK_CUR))};
  ::close(in);
  ::close(out);
  return streams;
}
