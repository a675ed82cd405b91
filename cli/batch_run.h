#pragma once
// The batch form of parcelock-encrypt: many sources into one output folder.

#include "cli/command_line.h"
#include "session/program_setup.h"

namespace parcelock::cli {

// Encrypts each source of the command line to its output in the output
// folder, up to the given number at once, and gives the exit status. A file
// that fails is named on stderr with its message and the others go on.
int RunBatch(const CommandLine& commandLine, const session::ProgramSetup& setup);

} // namespace parcelock::cli
