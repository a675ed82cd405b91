// parcelock-encrypt: encrypts files for one recipient certificate.

#include <cstdio>
#include <string>
#include <vector>

#include "base/printable.h"
#include "cli/batch_run.h"
#include "cli/command_line.h"
#include "cli/encrypt_run.h"

int main(int argc, char** argv)
{
    using namespace parcelock::cli;

    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    CommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(arguments, commandLine, error)) {
        // The error may quote an argument, which may hold control characters.
        std::fprintf(stderr, "%s: %s\n%s", kProgramName,
                     parcelock::EscapeControlCharacters(error).c_str(), UsageText());
        return kExitUsage;
    }
    if (commandLine.showHelp) {
        std::fputs(UsageText(), stdout);
        return std::fflush(stdout) == 0 ? kExitSuccess : kExitEncryptionFailed;
    }
    return commandLine.isBatch() ? RunBatch(commandLine) : RunEncryption(commandLine);
}
