#pragma once

// Whole reads and writes of POSIX descriptors, for the test runners and stand-in streams.

#include <cstddef>
#include <string>

// A file in memory, removed once its last descriptor closes.
int anonymousFile(const char* name);

void writeAll(int fd, const std::string& bytes);

// Reads to the end, `pieceSize` bytes at a time with `pauseMicroseconds` after each piece: a
// slow reader of a pipe makes a writer of more than the pipe holds find it full again and again.
std::string readAllFrom(int fd, std::size_t pieceSize = 1 << 16, unsigned pauseMicroseconds = 0);

// The whole file, read from its start.
std::string contentsOf(int fd);
