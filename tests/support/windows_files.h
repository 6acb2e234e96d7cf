#pragma once

// Temporary files, whole reads and writes of Windows handles, and files and folders made by
// wide-character names, for the test runners, stand-in streams and tests of names.

#include <windows.h>

#include <cstddef>
#include <string>

// A file in the temporary directory, removed once its last handle closes. Its handle is
// inheritable, so that a program started with it as a standard stream gets it.
HANDLE temporaryFile();

void writeAll(HANDLE file, const std::string& bytes);

// Reads to the end, `pieceSize` bytes at a time with `pauseMilliseconds` after each piece: a
// slow reader of a pipe makes a writer of more than the pipe holds find it full again and again.
std::string readAllFrom(HANDLE file, std::size_t pieceSize = 1 << 16, DWORD pauseMilliseconds = 0);

// The whole file, read from its start.
std::string contentsOf(HANDLE file);

// The file's position, which duplicates of the handle share.
long positionOf(HANDLE file);

void moveToStart(HANDLE file);

// Files and folders by any name Windows takes, at any length when `path` is in the \\?\ form.
bool makeFolder(const std::wstring& path);
bool writeFileNamed(const std::wstring& path, const std::string& bytes);

// Removes the folder and everything in it.
void removeTree(const std::wstring& path);
