// The platform on Windows, through the Win32 API alone. Every stream is read and written as raw
// bytes, never through the C runtime's text mode: the callers write CR LF themselves and apply
// their own rules to the CRs they read, which text mode would change. A file name, though, is
// characters to Windows: its bytes are decoded as the reply was sent, and opened through the
// wide-character calls, at any length.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <climits>

#include "openable_form_for_tests.h"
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

// A console holds what is typed as characters. Read as bytes they come in the console's code
// page, which lacks most characters, and at code page 65001 a read of one byte keeps only the
// first byte of each character. So the console is read a character at a time and each is
// handed on as UTF-8, whatever the code page. Ctrl-Z ends the input, as it does for ReadFile.
bool readConsoleByte(HANDLE console, char& byte) {
  static char pending[4];  // the UTF-8 of the last character read, and how much is handed on
  static int pendingLength = 0;
  static int handedOn = 0;
  if (handedOn == pendingLength) {
    wchar_t units[2] = {};
    DWORD got = 0;
    if (!::ReadConsoleW(console, units, 1, &got, nullptr) || got == 0 || units[0] == L'\x1a') {
      return false;
    }
    // A character past 16 bits is two units, and one is not a character of its own.
    DWORD second = 0;
    if (IS_HIGH_SURROGATE(units[0]) && ::ReadConsoleW(console, units + 1, 1, &second, nullptr)) {
      got += second;
    }
    pendingLength = ::WideCharToMultiByte(CP_UTF8, 0, units, static_cast<int>(got), pending,
                                          sizeof pending, nullptr, nullptr);
    handedOn = 0;
    if (pendingLength <= 0) {
      return false;
    }
  }
  byte = pending[handedOn++];
  return true;
}

// False where `bytes` are not valid in the code page and `flags` ask for MB_ERR_INVALID_CHARS.
bool decode(const std::string& bytes, UINT codePage, DWORD flags, std::wstring& characters) {
  const int length = static_cast<int>(bytes.size());
  const int needed = ::MultiByteToWideChar(codePage, flags, bytes.data(), length, nullptr, 0);
  if (needed <= 0) {
    return false;
  }
  characters.resize(static_cast<std::size_t>(needed));
  return ::MultiByteToWideChar(codePage, flags, bytes.data(), length, characters.data(), needed) ==
         needed;
}

// The reply's bytes as the characters the user gave. A pipe or a file brings UTF-8 from newer
// shells and tools and the ANSI code page from older ones; bytes that are no valid UTF-8 are
// taken as ANSI, as the A calls take a name. ASCII reads the same in both, and a console's
// reply is UTF-8 (see readConsoleByte).
std::wstring typedCharacters(const std::string& name) {
  std::wstring characters;
  if (!decode(name, CP_UTF8, MB_ERR_INVALID_CHARS, characters)) {
    decode(name, CP_ACP, 0, characters);
  }
  return characters;
}

}  // namespace

// The name as CreateFileW opens it. A full path shorter than MAX_PATH goes as it stands, and
// Windows applies its rules to it: '/' as '\\', "." and "..", devices such as NUL, a space or dot
// at the end dropped. A longer one opens only in the \\?\ form, which skips those rules, so the
// rules are applied first by GetFullPathNameW, the call Windows makes of a short name itself.
// A name typed in the \\?\ form asks for no rules and goes as typed.
std::wstring openableForm(const std::wstring& name) {
  if (name.starts_with(L"\\\\?\\")) {
    return name;
  }
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = ::GetFullPathNameW(name.c_str(), MAX_PATH, full.data(), nullptr);
  if (length < MAX_PATH) {
    return name;  // short, or no path at all, which CreateFileW then refuses
  }
  full.resize(length);  // the length with the NUL that it needs room for
  length = ::GetFullPathNameW(name.c_str(), length, full.data(), nullptr);
  full.resize(length);
  if (full.starts_with(L"\\\\.\\")) {
    return L"\\\\?\\" + full.substr(4);  // a device
  }
  if (full.starts_with(L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  }
  return L"\\\\?\\" + full;
}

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
  DWORD mode = 0;
  if (::GetConsoleMode(input, &mode)) {
    return readConsoleByte(input, byte);
  }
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
  // The system stops a name at its first NUL, which would open some other file. A name longer
  // than an int counts is far past the longest path Windows takes, 32767 characters.
  if (name.empty() || name.find('\0') != std::string::npos || name.size() > INT_MAX) {
    return noFile;
  }
  const HANDLE file = ::CreateFileW(openableForm(typedCharacters(name)).c_str(), GENERIC_READ,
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
