// Names as Windows users give them: beyond ASCII, typed at a console or sent in UTF-8 or in the
// ANSI code page through a file or a pipe, and longer than MAX_PATH.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "line_ends.h"
#include "run_program.h"
#include "run_program_windows.h"
#include "scratch_directory.h"
#include "windows_files.h"

namespace {

const std::string prompt = "Enter input filename: ";
const std::string oneObject = prompt + "Second Pass:\n1 \n\n1 objects found.\n";
const std::string failed = prompt + "Failed to open input file.\n";

// The characters written in the code page; nothing where it has no bytes for one of them.
std::optional<std::string> encoded(const std::wstring& characters, UINT codePage) {
  BOOL defaultUsed = FALSE;
  BOOL* const askDefaultUsed = codePage == CP_UTF8 ? nullptr : &defaultUsed;  // UTF-8 has all
  const int length = static_cast<int>(characters.size());
  const int needed = ::WideCharToMultiByte(codePage, 0, characters.data(), length, nullptr, 0,
                                           nullptr, askDefaultUsed);
  std::string bytes(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(codePage, 0, characters.data(), length, bytes.data(), needed, nullptr,
                        askDefaultUsed);
  return defaultUsed ? std::nullopt : std::optional(bytes);
}

// An ASCII path as a wide one with Windows' separators, which the \\?\ form needs.
std::wstring widePath(const std::string& ascii) {
  std::wstring path;
  for (const char byte : ascii) {
    path += byte == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(byte));
  }
  return path;
}

// blobcount with `reply` in `directory`, once from a file and once from a pipe.
void expectOutput(const std::string& reply, const std::string& output,
                  const ScratchDirectory& directory) {
  for (const StandardInput standardInput : {StandardInput::file, StandardInput::nonBlockingPipe}) {
    SCOPED_TRACE(standardInput == StandardInput::file ? "reply from a file" : "reply from a pipe");
    RunOptions options;
    options.workingDirectory = directory.path();
    options.standardInput = standardInput;
    const ProgramRun run = runProgram(BLOBCOUNT_PATH, reply, options);
    EXPECT_EQ(run.output, withLineEnds(output));
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitStatus, 0);
  }
}

void expectNameOpens(const std::wstring& file, const std::string& reply) {
  const ScratchDirectory directory;
  ASSERT_TRUE(writeFileNamed(widePath(directory.path()) + L"\\" + file, "1\n"));
  expectOutput(reply + "\n", oneObject, directory);
}

// blobcount with `typed` and Enter at a console of the code page opens `file`.
void expectOpensWhenTyped(const std::wstring& file, const std::string& typed, UINT codePage) {
  const ScratchDirectory directory;
  ASSERT_TRUE(writeFileNamed(widePath(directory.path()) + L"\\" + file, "1\n"));
  const ProgramRun run = runTypedAtConsole(BLOBCOUNT_PATH, typed, codePage, directory.path());
  EXPECT_EQ(run.output, withLineEnds(oneObject));
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exitStatus, 0);
}

// The console's code page decides the bytes that a read of the console gives: 437, the default,
// has é and Ω but no 日; at 65001 a read of one byte keeps only part of a character.
TEST(WindowsNames, NamesTypedAtAConsoleOpenAtEveryCodePage) {
  const std::pair<UINT, std::wstring> cases[] = {
      {437, L"plain.txt"},          {437, L"caf\u00e9.txt"},  {437, L"\u65e5\u672c.txt"},
      {437, L"\U0001F600.txt"},     {1252, L"caf\u00e9.txt"}, {65001, L"caf\u00e9.txt"},
      {65001, L"\u65e5\u672c.txt"},
  };
  for (const auto& [codePage, file] : cases) {
    const std::string typed = *encoded(file, CP_UTF8);
    SCOPED_TRACE(testing::Message() << "code page " << codePage << ": " << typed);
    expectOpensWhenTyped(file, typed, codePage);
  }
}

// Ctrl-Z ends what is typed at a console, as it ends a console's input for ReadFile: the name
// is what comes before it, and what follows on the line is not read.
TEST(WindowsNames, CtrlZEndsANameTypedAtAConsole) {
  const std::string ctrlZ = "\x1a";
  for (const std::string& typed : {"plain.txt" + ctrlZ, "plain.txt" + ctrlZ + "more.txt"}) {
    SCOPED_TRACE(typed);
    expectOpensWhenTyped(L"plain.txt", typed, 437);
  }
}

TEST(WindowsNames, NamesBeyondAsciiOpenInUtf8) {
  const std::pair<const char*, std::wstring> cases[] = {
      {"e acute", L"caf\u00e9.txt"},
      {"Greek, beyond the ANSI code page", L"\u03a9mega.txt"},
      {"Japanese", L"\u65e5\u672c.txt"},
      {"beyond 16 bits, a surrogate pair in UTF-16", L"\U0001F600.txt"},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    expectNameOpens(file, *encoded(file, CP_UTF8));
  }
}

// What older tools send: 1252's é is the byte 0xE9, which in UTF-8 would need two bytes of 0x80
// or more after it, not ".t", so the name cannot be taken for UTF-8.
TEST(WindowsNames, NameBeyondAsciiOpensInTheAnsiCodePage) {
  const std::wstring file = L"caf\u00e9.txt";
  const std::optional<std::string> reply = encoded(file, CP_ACP);
  if (!reply) {
    GTEST_SKIP() << "the ANSI code page " << ::GetACP() << " has no e acute";
  }
  expectNameOpens(file, *reply);
}

// Removes the tree at the end of the test, which the scratch directory may not reach: past
// MAX_PATH only the \\?\ form does.
struct RemovedAtEnd {
  std::wstring path;
  ~RemovedAtEnd() { removeTree(path); }
};

TEST(WindowsNames, PathsLongerThanMaxPathOpenByTheUsualRules) {
  const ScratchDirectory directory;
  // Two folders of this length make any path of a file in them longer than MAX_PATH, and each
  // is within the 255 characters a folder's name may have.
  const std::string first(MAX_PATH / 2, 'a');
  const std::string second(MAX_PATH / 2, 'b');
  const std::string folder = first + "\\" + second;
  const std::wstring root = L"\\\\?\\" + widePath(directory.path());
  const RemovedAtEnd tree{root + L"\\" + widePath(first)};
  ASSERT_TRUE(makeFolder(tree.path));
  ASSERT_TRUE(makeFolder(root + L"\\" + widePath(folder)));
  ASSERT_TRUE(writeFileNamed(root + L"\\" + widePath(folder) + L"\\image.txt", "1\n"));
  std::string absolute = directory.path() + "\\" + folder;
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  std::string withSlashes = absolute;
  std::replace(withSlashes.begin(), withSlashes.end(), '\\', '/');

  struct LongCase {
    const char* name;
    std::string reply;
    const std::string& output;
  };
  const LongCase cases[] = {
      {"absolute", absolute + "\\image.txt", oneObject},
      {"absolute, with slashes", withSlashes + "/image.txt", oneObject},
      {"relative to the working directory", folder + "\\image.txt", oneObject},
      {"through ..", first + "\\..\\" + folder + "\\image.txt", oneObject},
      {"in the \\\\?\\ form", "\\\\?\\" + absolute + "\\image.txt", oneObject},
      {"in other letter case", folder + "\\IMAGE.TXT", oneObject},
      {"a dot and a space at the end, which Windows drops", folder + "\\image.txt. ", oneObject},
      {"the folder itself", absolute, failed},
      {"a missing file", absolute + "\\missing.txt", failed},
  };
  for (const auto& [name, reply, output] : cases) {
    SCOPED_TRACE(name);
    expectOutput(reply + "\n", output, directory);
  }
}

}  // namespace
