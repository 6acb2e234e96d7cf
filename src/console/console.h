#pragma once

// The terminal side of a run: the only code that touches standard input and standard output.

#include <string>
#include <string_view>

// Writes text to standard output at once, with no buffer in between, so every line is shown
// (flushed) as soon as it is written. Output in non-blocking mode is waited for, not dropped;
// write errors are ignored: a run never fails on them.
void writeOutput(std::string_view text);

// Shows "Enter input filename: " and returns the first line of standard input without its line
// end (a line feed, with one carriage return directly before it). Nothing past that line feed is
// consumed, so whatever follows stays for the next reader of standard input. An empty line and
// an empty input both give an empty name. Input in non-blocking mode is waited for.
std::string promptForFilename();
