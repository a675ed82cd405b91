// Runs one encryption and reports each step on standard output, so a test can
// kill the process at a chosen moment: "start", "progress DONE TOTAL", "result STATUS".
// With --hold-at-first-report the run stops at its first report (after the first chunk) and
// waits there to be killed. Every report comes before the file is named, so that kill lands
// before the commit however fast or loaded the machine is.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"

int main(int argc, char** argv)
{
    const bool hold = argc == 5 && std::strcmp(argv[4], "--hold-at-first-report") == 0;
    if (argc != 4 && !hold) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION CERTIFICATE [--hold-at-first-report]\n",
                     argv[0]);
        return 2;
    }
    std::printf("start\n");
    std::fflush(stdout);
    parcelock::EncryptOptions options;
    options.replace = parcelock::ReplacePolicy::Always;
    options.progress = [hold](std::uint64_t done, std::uint64_t total) {
        std::printf("progress %llu %llu\n", static_cast<unsigned long long>(done),
                    static_cast<unsigned long long>(total));
        std::fflush(stdout);
        // The engine's run waits inside its own progress report until the test kills it.
        while (hold) {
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
