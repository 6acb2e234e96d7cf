// CreatePseudoConsole, which gives a test a console to type at, came with Windows 10 1809.
#define _WIN32_WINNT 0x0A00
#define NTDDI_VERSION 0x0A000006

#include "run_program_windows.h"

#include <gtest/gtest.h>

#include <vector>

#include "run_program.h"
#include "windows_files.h"

namespace {

// A pipe whose end the program gets is in no-wait mode, as a parent may hand it over: a read
// finds no data, or a write no room, and returns at once. The test's end waits as usual.
HANDLE noWaitPipe(bool programReads, HANDLE& testEnd) {
  static int pipesMade = 0;
  const std::string name = "\\\\.\\pipe\\blobcount-run-" + std::to_string(::GetCurrentProcessId()) +
                           "-" + std::to_string(++pipesMade);
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE programEnd = ::CreateNamedPipeA(
      name.c_str(), programReads ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT, 1, 4096, 4096, 0, &inheritable);
  testEnd = ::CreateFileA(name.c_str(), programReads ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  return programEnd;
}

// Ended by an exception (an access violation, a stack overflow): its code is the exit code.
bool endedByException(DWORD exitCode) { return exitCode >= 0xC0000000; }

// Starts the program on these streams, which it inherits, and on the console that `attributes`
// name, if any. Its process, or nullptr with a failure added.
HANDLE startProgram(const std::string& program, HANDLE input, HANDLE output, HANDLE error,
                    const std::string& workingDirectory,
                    LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr) {
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = attributes == nullptr ? sizeof(STARTUPINFOA) : sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = attributes;
  // Under Wine a Unix path such as the build's names the file on the test's current drive, Z:,
  // where the whole Unix tree is; the program's working directory does not change that.
  std::string commandLine = "\"" + program + "\"";
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        attributes == nullptr ? 0 : EXTENDED_STARTUPINFO_PRESENT, nullptr,
                        workingDirectory.c_str(), &startup.StartupInfo, &process)) {
    ADD_FAILURE() << "CreateProcess failed with error " << ::GetLastError() << " for " << program;
    return nullptr;
  }
  ::CloseHandle(process.hThread);
  return process.hProcess;
}

void waitForEnd(HANDLE process, ProgramRun& run) {
  if (process == nullptr) {
    return;
  }
  ::WaitForSingleObject(process, INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(process, &exitCode);
  ::CloseHandle(process);
  run.exitedNormally = !endedByException(exitCode);
  run.exitStatus = run.exitedNormally ? static_cast<int>(exitCode) : -1;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::string& input,
                      const RunOptions& options) {
  ProgramRun run;
  if (options.stackLimitBytes != 0 || options.userId != 0 ||
      options.standardOutput == StandardOutput::full) {
    ADD_FAILURE() << "Windows sets no stack limit at start, switches no user and has no /dev/full";
    return run;
  }
  const bool inputPiped = options.standardInput == StandardInput::nonBlockingPipe;
  const bool outputPiped = options.standardOutput == StandardOutput::nonBlockingPipe;
  HANDLE inputWriter = INVALID_HANDLE_VALUE;
  HANDLE outputReader = INVALID_HANDLE_VALUE;
  const HANDLE inputEnd = inputPiped ? noWaitPipe(true, inputWriter) : temporaryFile();
  if (!inputPiped) {
    writeAll(inputEnd, input);
    moveToStart(inputEnd);
  }
  const HANDLE outputFile = temporaryFile();
  const HANDLE errorFile = temporaryFile();
  HANDLE outputEnd = outputFile;
  if (options.standardOutput == StandardOutput::closed) {
    outputEnd = nullptr;
  } else if (outputPiped) {
    outputEnd = noWaitPipe(false, outputReader);
  }

  const HANDLE process =
      startProgram(program, inputEnd, outputEnd, errorFile, options.workingDirectory);
  // Only the program may hold the write ends, so that the test's reads see the ends of them.
  if (inputPiped) {
    ::CloseHandle(inputEnd);
    ::Sleep(static_cast<DWORD>(options.inputDelayMs));
    writeAll(inputWriter, input);
    ::CloseHandle(inputWriter);
  }
  if (outputPiped) {
    ::CloseHandle(outputEnd);
    run.output = readAllFrom(outputReader, 4096, 1);
    ::CloseHandle(outputReader);
  }
  waitForEnd(process, run);
  if (!inputPiped) {
    run.inputConsumed = positionOf(inputEnd);
    ::CloseHandle(inputEnd);
  }
  if (!outputPiped) {
    run.output = contentsOf(outputFile);
  }
  run.errors = contentsOf(errorFile);
  ::CloseHandle(outputFile);
  ::CloseHandle(errorFile);
  return run;
}

ProgramRun runAtTerminal(const std::string&, const std::string&, const std::string&,
                         const std::string&) {
  ADD_FAILURE() << "no pseudo-terminal on Windows";
  return {};
}

namespace {

// Joins the test to the console of `console`: only a process on a console opens the way to it.
// The program itself is started there and held at its prompt by a pipe that is closed, with no
// reply, once the test has joined.
bool joinConsole(HPCON console, const std::string& program, const std::string& workingDirectory) {
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> memory(size);
  const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory.data());
  ::InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console,
                              sizeof console, nullptr, nullptr);
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE holdRead = nullptr;
  HANDLE holdWrite = nullptr;
  ::CreatePipe(&holdRead, &holdWrite, &inheritable, 0);
  ::SetHandleInformation(holdWrite, HANDLE_FLAG_INHERIT, 0);
  const HANDLE discarded = temporaryFile();
  const HANDLE holder =
      startProgram(program, holdRead, discarded, discarded, workingDirectory, attributes);
  ::DeleteProcThreadAttributeList(attributes);
  ::FreeConsole();
  bool joined = false;
  // The holder is on the console once it has started, which takes a moment.
  for (int tries = 0; holder != nullptr && !joined && tries < 500; ++tries) {
    joined = ::AttachConsole(::GetProcessId(holder));
    if (!joined) {
      ::Sleep(10);
    }
  }
  ::CloseHandle(holdWrite);
  ProgramRun ignored;
  waitForEnd(holder, ignored);
  ::CloseHandle(holdRead);
  ::CloseHandle(discarded);
  return joined;
}

}  // namespace

ProgramRun runTypedAtConsole(const std::string& program, const std::string& typed, UINT codePage,
                             const std::string& workingDirectory) {
  ProgramRun run;
  HANDLE keysRead = nullptr;
  HANDLE keysWrite = nullptr;
  HANDLE screenRead = nullptr;
  HANDLE screenWrite = nullptr;
  ::CreatePipe(&keysRead, &keysWrite, nullptr, 0);
  ::CreatePipe(&screenRead, &screenWrite, nullptr, 0);
  HPCON console = nullptr;
  if (FAILED(::CreatePseudoConsole(COORD{80, 25}, keysRead, screenWrite, 0, &console))) {
    ADD_FAILURE() << "no pseudo console";
  } else if (!joinConsole(console, program, workingDirectory)) {
    ADD_FAILURE() << "could not join the pseudo console, error " << ::GetLastError();
  } else {
    ::SetConsoleCP(codePage);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE input =
        ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inheritable, OPEN_EXISTING, 0, nullptr);
    const HANDLE outputFile = temporaryFile();
    const HANDLE errorFile = temporaryFile();
    const HANDLE process = startProgram(program, input, outputFile, errorFile, workingDirectory);
    writeAll(keysWrite, typed + "\r");  // Enter is a CR at a console's keyboard
    waitForEnd(process, run);
    run.output = contentsOf(outputFile);
    run.errors = contentsOf(errorFile);
    ::CloseHandle(outputFile);
    ::CloseHandle(errorFile);
    ::CloseHandle(input);
    ::FreeConsole();
  }
  // The echo on the console's screen is not read: with its reader gone it cannot fill the pipe
  // and hold the console up as it closes.
  ::CloseHandle(screenRead);
  if (console != nullptr) {
    ::ClosePseudoConsole(console);
  }
  ::CloseHandle(keysRead);
  ::CloseHandle(keysWrite);
  ::CloseHandle(screenWrite);
  return run;
}
