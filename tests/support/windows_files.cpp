/*
 * Wraps Win32 handles for the tests: temporary files that are written, rewound and read back, and
 * folder trees made and deleted by wide-character paths. Reads and writes move the handle's one
 * position, so whoever writes and then reads must rewind in between, as `contentsOf` does itself.
 * Failure shows as an invalid handle, false or a short result.
 */
#include "windows_files.h"

#include <vector>

HANDLE temporaryFile() {
  char directory[MAX_PATH + 1] = {};
  char name[MAX_PATH + 1] = {};
  if (::GetTempPathA(sizeof directory, directory) == 0 ||
      ::GetTempFileNameA(directory, "blc", 0, name) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // `GetTempFileNameA`, given 0 as its number, has already created the file to claim the name, so
  // CREATE_NEW would fail here.
  return ::CreateFileA(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

void writeAll(HANDLE file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const std::size_t left = bytes.size() - done;
    // At most 1 MiB a call keeps the size within a DWORD: 2,500,000 bytes go as 1,048,576,
    // 1,048,576 and 402,848 when each piece is taken whole.
    const DWORD piece = left < (1u << 20) ? static_cast<DWORD>(left) : DWORD{1} << 20;
    // A write that succeeds with 0 bytes ends the loop too, which would otherwise never advance.
    if (!::WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0) {
      return;
    }
    done += written;
  }
}

std::string readAllFrom(HANDLE file, std::size_t pieceSize, DWORD pauseMilliseconds) {
  std::string bytes;
  std::vector<char> piece(pieceSize);
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr) ||
        got == 0) {
      return bytes;  // the end of a file, or of a pipe that its writers have all closed
    }
    bytes.append(piece.data(), got);
    if (pauseMilliseconds > 0) {
      ::Sleep(pauseMilliseconds);
    }
  }
}

std::string contentsOf(HANDLE file) {
  moveToStart(file);
  return readAllFrom(file);
}

long positionOf(HANDLE file) {
  LARGE_INTEGER position{};
  ::SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT);
  return static_cast<long>(position.QuadPart);
}

void moveToStart(HANDLE file) { ::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN); }

bool makeFolder(const std::wstring& path) { return ::CreateDirectoryW(path.c_str(), nullptr); }

bool writeFileNamed(const std::wstring& path, const std::string& bytes) {
  // CREATE_NEW refuses a name that already exists, so the result is then false and the old file
  // stays as it was.
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  writeAll(file, bytes);
  ::CloseHandle(file);
  return true;
}

void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      const std::wstring inside = path + L"\\" + name;
      // `.` and `..` stand for the folder itself and its parent, so neither is entered.
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::DeleteFileW(inside.c_str());
      } else if (name != L"." && name != L"..") {
        removeTree(inside);
      }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(path.c_str());
}
