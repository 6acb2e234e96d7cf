#pragma once

// What the programs ask of the operating system, and all of it: standard output, one byte of
// standard input at a time, a file read by name, and memory for a large image and a large
// table. windows.cpp implements the streams and files, or posix.cpp the streams and
// files_posix.cpp (or under node, files_node.cpp) the files; prepare_memory_linux.cpp (glibc's
// huge pages) or prepare_memory_plain.cpp the memory. CMake picks one of each for the target,
// and no other code calls the system.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The line end of the platform's text files, which every line of output ends with.
#ifdef _WIN32
inline constexpr std::string_view lineEnd = "\r\n";
#else
inline constexpr std::string_view lineEnd = "\n";
#endif

// Writes all of `bytes` to standard output at once, with no buffer in between, so that what is
// written shows at once. A stream in non-blocking mode is waited for without spinning. Errors
// end the write silently: a run never fails on its output.
void writeStandardOutput(std::string_view bytes);

// Reads the next byte of standard input, and nothing beyond it, so that the rest stays for
// whoever reads the stream next. False at the end of input or on an error. A stream in
// non-blocking mode is waited for without spinning. What is typed at a Windows console comes
// as UTF-8, whatever the console's code page.
bool readStandardInputByte(char& byte);

// An open file: a descriptor or a handle, whichever the system gives.
using FileHandle = std::intptr_t;
inline constexpr FileHandle noFile = -1;

// Opens the named file for reading only, the name given to the system as it stands (Windows
// takes it as UTF-8 where it is valid UTF-8, else in the ANSI code page). noFile when the name
// names nothing that can be read as a file: missing, unreadable, a directory, an empty name or
// one holding a NUL byte. `size` receives the size of a regular file, else 0.
FileHandle openFile(const std::string& name, std::uint64_t& size);

// Reads up to `capacity` bytes from the file's position on; 0 at its end or on an error.
std::size_t readFile(FileHandle file, char* buffer, std::size_t capacity);

// Reads up to `capacity` bytes from `skip` bytes past the file's position, without moving it.
// Nothing where the file cannot be read at that offset (a pipe, a terminal, an offset past what
// the platform's reads take), so that the caller reads on in sequence; 0 at its end.
std::optional<std::size_t> readFileAhead(FileHandle file, std::uint64_t skip, char* buffer,
                                         std::size_t capacity);

void closeFile(FileHandle file);

// Prepares the heap for about `bytes` of rows that come next, where the system gains from
// knowing ahead (huge pages); elsewhere it does nothing.
void prepareMemoryFor(std::size_t bytes);

// Tells the system that the untouched memory [start, start + bytes), a large table, will be
// written soon in no order, where it gains from knowing (huge pages); elsewhere nothing.
void prepareTable(void* start, std::size_t bytes);
