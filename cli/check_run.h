#pragma once
// parcelock-encrypt --check: what a run would use, and whether it would go on.

#include "cli/command_line.h"
#include "session/program_setup.h"

namespace parcelock::cli {

// Prints the report on stdout (text, or one JSON object with --json) and the
// reasons a run would not go on on stderr. 0: a run would go on; 1: not.
int RunCheck(const CommandLine& commandLine, const session::ProgramSetup& setup);

} // namespace parcelock::cli
