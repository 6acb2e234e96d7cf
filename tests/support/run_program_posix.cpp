#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "posix_files.h"
#include "run_program.h"

namespace {

void recordExit(pid_t child, ProgramRun& run) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitedNormally = WIFEXITED(status);
  run.exitStatus = run.exitedNormally ? WEXITSTATUS(status) : -1;
}

// The program's command line: BLOBCOUNT_TEST_WRAPPER, when set, names a command (such as
// valgrind with its options, split at spaces) that the program runs under.
std::vector<std::string> commandLine(const std::string& program) {
  std::vector<std::string> words;
  if (const char* wrapper = std::getenv("BLOBCOUNT_TEST_WRAPPER")) {
    std::istringstream split(wrapper);
    for (std::string word; split >> word;) {
      words.push_back(word);
    }
  }
  words.push_back(program);
  return words;
}

// In the child, between fork and exec: only async-signal-safe calls, on data made before.
[[noreturn]] void startProgram(const std::vector<char*>& command, const RunOptions& options) {
  if (::chdir(options.workingDirectory.c_str()) != 0) {
    ::_exit(127);
  }
  if (options.stackLimitBytes > 0) {
    const rlimit limit{static_cast<rlim_t>(options.stackLimitBytes),
                       static_cast<rlim_t>(options.stackLimitBytes)};
    ::setrlimit(RLIMIT_STACK, &limit);
  }
  if (options.userId != 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(options.userId)) != 0 ||
        ::setuid(static_cast<uid_t>(options.userId)) != 0) {
      ::_exit(127);
    }
  }
  ::execvp(command[0], command.data());
  ::_exit(127);
}

std::vector<char*> argumentsOf(std::vector<std::string>& words) {
  std::vector<char*> arguments;
  for (auto& word : words) {
    arguments.push_back(word.data());
  }
  arguments.push_back(nullptr);
  return arguments;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::string& input,
                      const RunOptions& options) {
  const bool inputPiped = options.standardInput == StandardInput::nonBlockingPipe;
  const bool outputPiped = options.standardOutput == StandardOutput::nonBlockingPipe;
  int inputPipe[2] = {-1, -1};
  int outputPipe[2] = {-1, -1};
  int inputFile = -1;
  if (inputPiped) {
    ::pipe2(inputPipe, O_CLOEXEC);
    // The mode belongs to the open pipe, so the program's descriptor shares it.
    ::fcntl(inputPipe[0], F_SETFL, O_NONBLOCK);
  } else {
    inputFile = anonymousFile("input");
    writeAll(inputFile, input);
    ::lseek(inputFile, 0, SEEK_SET);
  }
  if (outputPiped) {
    ::pipe2(outputPipe, O_CLOEXEC);
    ::fcntl(outputPipe[1], F_SETFL, O_NONBLOCK);
  }
  const int outputFile = anonymousFile("output");
  const int errorFile = anonymousFile("errors");

  std::vector<std::string> words = commandLine(program);
  const std::vector<char*> command = argumentsOf(words);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(inputPiped ? inputPipe[0] : inputFile, STDIN_FILENO);
    ::dup2(errorFile, STDERR_FILENO);
    switch (options.standardOutput) {
      case StandardOutput::captured:
        ::dup2(outputFile, STDOUT_FILENO);
        break;
      case StandardOutput::closed:
        ::close(STDOUT_FILENO);
        break;
      case StandardOutput::full:
        ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO);
        break;
      case StandardOutput::nonBlockingPipe:
        ::dup2(outputPipe[1], STDOUT_FILENO);
        break;
    }
    startProgram(command, options);
  }
  ProgramRun run;
  if (inputPiped) {
    ::close(inputPipe[0]);
    ::usleep(static_cast<useconds_t>(options.inputDelayMs) * 1000);
    // A program that has stopped reading must fail the test, not end the test process.
    const auto previousAction = ::signal(SIGPIPE, SIG_IGN);
    writeAll(inputPipe[1], input);
    ::signal(SIGPIPE, previousAction);
    ::close(inputPipe[1]);
  }
  if (outputPiped) {
    ::close(outputPipe[1]);
    run.output = readAllFrom(outputPipe[0], 4096, 500);
    ::close(outputPipe[0]);
  }
  recordExit(child, run);
  if (!inputPiped) {
    run.inputConsumed = static_cast<long>(::lseek(inputFile, 0, SEEK_CUR));
    ::close(inputFile);
  }
  if (!outputPiped) {
    run.output = contentsOf(outputFile);
  }
  run.errors = contentsOf(errorFile);
  ::close(outputFile);
  ::close(errorFile);
  return run;
}

ProgramRun runAtTerminal(const std::string& program, const std::string& prompt,
                         const std::string& typed, const std::string& workingDirectory) {
  std::vector<std::string> words = commandLine(program);
  const std::vector<char*> command = argumentsOf(words);
  RunOptions options;
  options.workingDirectory = workingDirectory;
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    startProgram(command, options);
  }
  std::string screen;
  char block[4096];
  bool typedYet = false;
  for (;;) {
    // Type only once the prompt shows, so the echo lands after it as it would for a person.
    if (!typedYet && screen.find(prompt) != std::string::npos) {
      writeAll(terminal, typed);
      typedYet = true;
    }
    const ssize_t got = ::read(terminal, block, sizeof block);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;  // EIO once the program has ended and the terminal has no other user
    }
    screen.append(block, static_cast<std::size_t>(got));
  }
  // Closing the terminal hangs it up, which would end a program still on its way out (the
  // WebAssembly build closes its streams before it exits): the terminal stays until it has.
  ProgramRun run;
  recordExit(child, run);
  ::close(terminal);
  for (const char byte : screen) {
    if (byte != '\r') {
      run.output.push_back(byte);
    }
  }
  return run;
}
