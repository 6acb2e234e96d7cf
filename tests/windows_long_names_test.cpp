// The form in which a name goes to CreateFileW: as it stands up to MAX_PATH, past it in the
// \\?\ form with Windows' rules applied first. Wine opens a name with a doubled backslash as if
// it had one, so a fault there passes every run of the programs and shows only in the form.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "openable_form_for_tests.h"

namespace {

// The current directory, in which a relative name is taken.
std::wstring currentDirectory() {
  std::wstring directory(::GetCurrentDirectoryW(0, nullptr), L'\0');
  directory.resize(::GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data()));
  return directory;
}

// A path on C: of `length` characters: a folder and a file, each name within the 255 characters
// a name may have.
std::wstring drivePathOf(std::size_t length) {
  const std::wstring start = L"C:\\" + std::wstring(100, L'c') + L"\\";
  return start + std::wstring(length - start.size(), L'd');
}

TEST(WindowsLongNames, NamesPastMaxPathTakeTheLongFormWithTheRulesApplied) {
  // Two folders and a file, longer than MAX_PATH wherever they are.
  const std::wstring file =
      std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b') + L"\\image.txt";
  const std::wstring fileWithSlashes =
      std::wstring(150, L'a') + L"/" + std::wstring(150, L'b') + L"/image.txt";
  // MAX_PATH counts the NUL at the end.
  const std::wstring longestThatStands = drivePathOf(MAX_PATH - 1);
  const std::wstring shortestThatDoesNot = drivePathOf(MAX_PATH);
  const struct {
    const char* name;
    std::wstring typed;
    std::wstring openable;
  } cases[] = {
      {"a short drive path", L"C:\\folder\\image.txt", L"C:\\folder\\image.txt"},
      {"a short drive path keeps its rules for Windows", L"C:/folder/../image.txt. ",
       L"C:/folder/../image.txt. "},
      {"the longest drive path that needs no long form", longestThatStands, longestThatStands},
      {"the shortest drive path that does", shortestThatDoesNot, L"\\\\?\\" + shortestThatDoesNot},
      {"a long drive path", L"C:\\" + file, L"\\\\?\\C:\\" + file},
      {"a long drive path with slashes and ..", L"C:/x/../" + fileWithSlashes,
       L"\\\\?\\C:\\" + file},
      {"a long drive path with a dot and a space at the end", L"C:\\" + file + L". ",
       L"\\\\?\\C:\\" + file},
      {"a short UNC path", L"\\\\server\\share\\image.txt", L"\\\\server\\share\\image.txt"},
      {"a long UNC path", L"\\\\server\\share\\" + file, L"\\\\?\\UNC\\server\\share\\" + file},
      {"a long UNC path with slashes", L"//server/share/" + fileWithSlashes,
       L"\\\\?\\UNC\\server\\share\\" + file},
      {"a long relative path", file, L"\\\\?\\" + currentDirectory() + L"\\" + file},
      {"a long relative path through ..", L"x\\..\\" + file,
       L"\\\\?\\" + currentDirectory() + L"\\" + file},
      {"a long device path", L"\\\\.\\C:\\" + file, L"\\\\?\\C:\\" + file},
      {"a long path in the \\\\?\\ form, as typed", L"\\\\?\\C:/x/../" + fileWithSlashes,
       L"\\\\?\\C:/x/../" + fileWithSlashes},
      {"a long UNC path in the \\\\?\\ form", L"\\\\?\\UNC\\server\\share\\" + file,
       L"\\\\?\\UNC\\server\\share\\" + file},
      {"a short path in the \\\\?\\ form", L"\\\\?\\C:\\image.txt", L"\\\\?\\C:\\image.txt"},
  };
  for (const auto& [name, typed, openable] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(openableForm(typed), openable);
  }
}

}  // namespace
