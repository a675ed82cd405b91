#pragma once
// One run of parcelock-encrypt after its command line is understood: the
// one-file form, a session's run of one job.

#include "cli/command_line.h"
#include "session/session.h"

namespace parcelock::cli {

// Encrypts as the command line says and gives the exit status. Writes only to
// stderr: the engine's message on failure, a progress line on a terminal.
int RunEncryption(const CommandLine& commandLine, const session::ProgramSetup& setup);

} // namespace parcelock::cli
