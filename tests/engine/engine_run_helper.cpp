// Runs one encryption and reports each step on standard output, so a test can
// kill the process at a chosen moment: "start", "progress DONE TOTAL", "result STATUS".
// With --hold-mid-run the run stops at its first report short of the end and waits there to be
// killed, so a test's kill lands mid-run however fast the machine is.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"

int main(int argc, char** argv)
{
    const bool holdMidRun = argc == 5 && std::strcmp(argv[4], "--hold-mid-run") == 0;
    if (argc != 4 && !holdMidRun) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION CERTIFICATE [--hold-mid-run]\n",
                     argv[0]);
        return 2;
    }
    std::printf("start\n");
    std::fflush(stdout);
    parcelock::EncryptOptions options;
    options.replace = parcelock::ReplacePolicy::Always;
    options.progress = [holdMidRun](std::uint64_t done, std::uint64_t total) {
        std::printf("progress %llu %llu\n", static_cast<unsigned long long>(done),
                    static_cast<unsigned long long>(total));
        std::fflush(stdout);
        // The engine's run waits inside its own progress report until the test kills it.
        while (holdMidRun && done < total) {
            pause();
        }
    };
    const parcelock::EncryptResult result = parcelock::EncryptFileForRecipient(
        parcelock::SourceFile{argv[1]}, parcelock::TargetFile{argv[2]},
        parcelock::RecipientSource{argv[3], ""}, options);
    std::printf("result %s %s", parcelock::StatusName(result.status), result.message.c_str());
    std::fflush(stdout);
    return result.ok() ? 0 : 1;
}
