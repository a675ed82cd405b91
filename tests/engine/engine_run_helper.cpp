// Runs one encryption and reports each step on standard output, so a test can
// kill the process at a chosen moment: "start", "progress DONE TOTAL", "result STATUS".

#include <cstdio>
#include <string>

#include "engine/engine.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION CERTIFICATE\n", argv[0]);
        return 2;
    }
    std::printf("start\n");
    std::fflush(stdout);
    parcelock::EncryptOptions options;
    options.replace = parcelock::ReplacePolicy::Always;
    options.progress = [](std::uint64_t done, std::uint64_t total) {
        std::printf("progress %llu %llu\n", static_cast<unsigned long long>(done),
                    static_cast<unsigned long long>(total));
        std::fflush(stdout);
    };
    const parcelock::EncryptResult result = parcelock::EncryptFileForRecipient(
        parcelock::SourceFile{argv[1]}, parcelock::TargetFile{argv[2]},
        parcelock::RecipientSource{argv[3], ""}, options);
    std::printf("result %s %s", parcelock::StatusName(result.status), result.message.c_str());
    std::fflush(stdout);
    return result.ok() ? 0 : 1;
}
