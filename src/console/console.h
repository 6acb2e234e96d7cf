#pragma once

// The terminal side of a run: the prompt and its reply, and whole lines of output.

#include <string>
#include <string_view>

// Writes `text` and the platform's line end in one write, shown (flushed) at once.
void writeLine(std::string_view text);

// Shows "Enter input filename: " and returns the first line of standard input without its line
// end (a line feed, with one carriage return directly before it). Nothing past that line feed is
// consumed, so whatever follows stays for the next reader of standard input. An empty line and
// an empty input both give an empty name. Input in non-blocking mode is waited for.
std::string promptForFilename();
