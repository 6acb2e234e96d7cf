// The platform on Windows, through the Win32 API alone. Every stream is read and written as raw
// bytes, never through the C runtime's text mode: the callers write CR LF themselves and apply
// their own rules to the CRs they read, which text mode would change.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>

#include "platform.h"

namespace {

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle fileHandleOf(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// One call moves at most a DWORD's worth of bytes.
DWORD chunkOf(std::size_t bytes) {
  return static_cast<DWORD>(std::min<std::size_t>(bytes, MAXDWORD));
}

// A pipe that a parent left in no-wait mode gives nothing to wait on, so it is tried again after
// a sleep of a timer tick or so: a minute's wait costs no measurable CPU.
void waitForNoWaitPipe() { ::Sleep(1); }

bool isDiskFile(HANDLE handle) { return ::GetFileType(handle) == FILE_TYPE_DISK; }

}  // namespace

void writeStandardOutput(std::string_view bytes) {
  // Asked for on every call, so that whoever set it last (a test too) gets the bytes.
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(output, bytes.data(), chunkOf(bytes.size()), &written, nullptr)) {
      return;  // a closed pipe, a full disk, no output at all: the run goes on as if written
    }
    if (written == 0) {
      waitForNoWaitPipe();  // a full pipe in no-wait mode takes nothing and says so
    }
    bytes.remove_prefix(written);
  }
}

bool readStandardInputByte(char& byte) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    DWORD got = 0;
    if (::ReadFile(input, &byte, 1, &got, nullptr)) {
      return got == 1;  // none: the end of the input
    }
    if (::GetLastError() != ERROR_NO_DATA) {
      return false;  // a broken pipe is the end too
    }
    waitForNoWaitPipe();  // an empty pipe in no-wait mode
  }
}

FileHandle openFile(const std::string& name, std::uint64_t& size) {
  size = 0;
  // The system stops a name at its first NUL, which would open some other file.
  if (name.empty() || name.find('\0') != std::string::npos) {
    return noFile;
  }
  // The A function takes the name in the ANSI code page, as the C runtime's fopen does.
  const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return noFile;  // a directory too: it opens only with FILE_FLAG_BACKUP_SEMANTICS
  }
  if (isDiskFile(file)) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      ::CloseHandle(file);
      return noFile;
    }
    size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  }
  return fileHandleOf(file);
}

std::size_t readFile(FileHandle file, char* buffer, std::size_t capacity) {
  DWORD got = 0;
  // A failure, a broken pipe among them, ends the file.
  return ::ReadFile(handleOf(file), buffer, chunkOf(capacity), &got, nullptr) ? got : 0;
}

std::optional<std::size_t> readFileAhead(FileHandle file, std::uint64_t skip, char* buffer,
                                         std::size_t capacity) {
  const HANDLE handle = handleOf(file);
  LARGE_INTEGER position{};
  if (!isDiskFile(handle) || !::SetFilePointerEx(handle, {}, &position, FILE_CURRENT)) {
    return std::nullopt;
  }
  // A read at an offset moves the position of a handle opened for synchronous reads to the end
  // of what it read, so the position is put back after it.
  const std::uint64_t offset = static_cast<std::uint64_t>(position.QuadPart) + skip;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const bool read = ::ReadFile(handle, buffer, chunkOf(capacity), &got, &at);
  ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  return read ? got : 0;  // past the end the read fails with ERROR_HANDLE_EOF
}

void closeFile(FileHandle file) { ::CloseHandle(handleOf(file)); }
