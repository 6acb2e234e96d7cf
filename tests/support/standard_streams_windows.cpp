#include "standard_streams.h"
#include "windows_files.h"

// The platform layer asks for the standard handles on every call, so swapping them is enough.
StandardStreams callWithStandardStreams(const std::function<void()>& call,
                                        const std::string& input) {
  const HANDLE in = temporaryFile();
  const HANDLE out = temporaryFile();
  writeAll(in, input);
  moveToStart(in);
  const HANDLE savedIn = ::GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE savedOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, in);
  ::SetStdHandle(STD_OUTPUT_HANDLE, out);
  call();
  ::SetStdHandle(STD_INPUT_HANDLE, savedIn);
  ::SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
  StandardStreams streams{contentsOf(out), positionOf(in)};
  ::CloseHandle(in);
  ::CloseHandle(out);
  return streams;
}
