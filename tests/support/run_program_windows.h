#pragma once

// Windows alone: a run with a console as standard input, as when a user types at cmd.

#include <windows.h>

#include <string>

#include "run_program.h"

// Runs the program with a console as its standard input, the console's input code page set to
// `codePage`, types `typed` (UTF-8) and Enter at it, and collects what the program writes to
// standard output and standard error, both files here.
ProgramRun runTypedAtConsole(const std::string& program, const std::string& typed, UINT codePage,
                             const std::string& workingDirectory);
