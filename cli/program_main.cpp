#include "program_main.h"

#include <csignal>
#include <cstdio>

#include "batch_run.h"
#include "check_run.h"
#include "cli/command_line.h"
#include "encrypt_run.h"
#include "run_support.h"
#include "session/program_setup.h"
#include "test_points.h"

namespace parcelock::cli {

namespace {

// Help and version go to stdout; a failure to write them is an error.
int PrintToStdout(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitEncryptionFailed;
}

} // namespace

int ProgramMain(const std::vector<std::string>& arguments)
{
    // A reader of stdout that has gone away must not kill the run after its
    // commit, before the history is written: the write fails instead, and
    // the exit status says so.
    std::signal(SIGPIPE, SIG_IGN);
    CommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(arguments, commandLine, error)) {
        WriteError(UsageErrorText(error));
        return kExitUsage;
    }
    if (commandLine.showHelp) {
        return PrintToStdout(UsageText());
    }
    if (commandLine.showVersion) {
        return PrintToStdout(VersionText());
    }
    const session::ProgramSetup setup = session::OpenProgramSetup(session::Program::CommandLine);
    PrintDefaultsWarnings(setup, commandLine.quiet);
    if ((!commandLine.cipher && !CipherFromSettings(setup, commandLine.cipher, error)) ||
        (!commandLine.keyTransport &&
         !KeyTransportFromSettings(setup, commandLine.keyTransport, error))) {
        WriteError(UsageErrorText(error));
        return kExitUsage;
    }
    if (commandLine.check) {
        return RunCheck(commandLine, setup);
    }
    if (!EnforcementAllows(setup, commandLine)) {
        return kExitUsage;
    }
    const int status =
        commandLine.isBatch() ? RunBatch(commandLine, setup) : RunEncryption(commandLine, setup);
    test_point::Reach(test_point::beforeExit);
    return status;
}

} // namespace parcelock::cli
