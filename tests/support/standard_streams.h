#pragma once

// Runs a call of the programs' code in this process with standard input and output on files
// that stand in for them, for the unit tests of the code that reads and writes them.

#include <functional>
#include <string>

struct StandardStreams {
  std::string output;       // everything the call wrote to standard output
  long inputConsumed = -1;  // bytes of standard input it read
};

StandardStreams callWithStandardStreams(const std::function<void()>& call,
                                        const std::string& input = "");
