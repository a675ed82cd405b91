// Runs one encryption and reports each step on standard output, so a test can
// kill the process at a chosen moment: "start", "progress DONE TOTAL", "result N".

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
    options.progress = [](std::uint64_t done, std::uint64_t total) {
        std::printf("progress %llu %llu\n", static_cast<unsigned long long>(done),
                    static_cast<unsigned long long>(total));
        std::fflush(stdout);
    };
    std::string message;
    const int result =
        parcelock::EncryptFileForRecipient(argv[1], argv[2], argv[3], message, "", options);
    std::printf("result %d %s", result, message.c_str());
    std::fflush(stdout);
    return result == 1 ? 0 : 1;
}
