#include <gtest/gtest.h>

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

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputEnd;
  startup.hStdOutput = outputEnd;
  startup.hStdError = errorFile;
  // Under Wine a Unix path such as the build's names the file on the test's current drive, Z:,
  // where the whole Unix tree is; the program's working directory does not change that.
  std::string commandLine = "\"" + program + "\"";
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        options.workingDirectory.c_str(), &startup, &process)) {
    ADD_FAILURE() << "CreateProcess failed with error " << ::GetLastError() << " for " << program;
  } else {
    ::CloseHandle(process.hThread);
  }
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
  if (process.hProcess != nullptr) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hProcess);
    run.exitedNormally = !endedByException(exitCode);
    run.exitStatus = run.exitedNormally ? static_cast<int>(exitCode) : -1;
  }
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
