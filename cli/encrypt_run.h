#pragma once
// One run of parcelock-encrypt after its command line is understood.

#include "cli/command_line.h"

namespace parcelock::cli {

// Encrypts as the command line says and gives the exit status. Writes only to
// stderr: the engine's message on failure, a progress line on a terminal.
int RunEncryption(const CommandLine& commandLine);

} // namespace parcelock::cli
