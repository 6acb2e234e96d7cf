#pragma once

// Runs a built program as a user would, and collects what it shows. One source starts it on
// POSIX systems, one on Windows; what Windows cannot give (a stack limit, another user, /dev/full,
// a pseudo-terminal) fails the test there, so such tests skip themselves on Windows.

#include <string>

enum class StandardInput {
  file,             // a regular file holding the input, so the bytes read can be told afterwards
  nonBlockingPipe,  // a pipe in non-blocking mode; the input is written after `inputDelayMs`
};

enum class StandardOutput {
  captured,         // a file that the run reads back
  closed,           // no standard output at all
  full,             // /dev/full: every write fails with "no space"
  nonBlockingPipe,  // a pipe in non-blocking mode, drained slowly so that it fills up
};

struct RunOptions {
  std::string workingDirectory = ".";
  StandardInput standardInput = StandardInput::file;
  int inputDelayMs = 0;
  StandardOutput standardOutput = StandardOutput::captured;
  long stackLimitBytes = 0;  // 0 keeps the inherited limit
  unsigned userId = 0;       // nonzero: drop to that user and its group before the program starts
};

struct ProgramRun {
  std::string output;           // everything written to standard output
  std::string errors;           // everything written to standard error
  bool exitedNormally = false;  // not ended by a signal, nor on Windows by an exception
  int exitStatus = -1;
  long inputConsumed = -1;  // bytes of standard input read; -1 from a pipe
};

// Runs the program with `input` on its standard input and collects what it writes. On POSIX
// systems, where BLOBCOUNT_TEST_WRAPPER is set, the program runs under the command it names
// (split at spaces), such as valgrind or qemu-user.
ProgramRun runProgram(const std::string& program, const std::string& input,
                      const RunOptions& options = {});

// Runs the program at a pseudo-terminal, waits for `prompt` to show, types `typed` and returns
// the screen's text (with the carriage returns of the terminal's line ends removed) once the
// program ends. The program runs under BLOBCOUNT_TEST_WRAPPER too.
ProgramRun runAtTerminal(const std::string& program, const std::string& prompt,
                         const std::string& typed, const std::string& workingDirectory);
