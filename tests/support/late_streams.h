#pragma once

// Runs a call of the programs' code in this process with standard input and output on pipes in
// non-blocking mode that are not ready for a while: `input` is written only after `delayMs`,
// and the output is read only after that delay, then to its end. POSIX only.

#include <functional>
#include <string>

// Returns everything the call wrote to standard output.
std::string callWithLateStreams(const std::function<void()>& call, const std::string& input,
                                int delayMs);
