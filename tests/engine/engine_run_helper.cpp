// Runs one encryption and reports each step on standard output, so a test can
// kill the process at a chosen moment: "start", "progress DONE TOTAL", "held
// POINT", "result STATUS".
//   engine_run_helper SOURCE DESTINATION CERTIFICATE [OPTION...]
// --hold-at-first-report: the run stops at its first report (after the first
// chunk) and waits there to be killed. Every report comes before the file is
// named, so that kill lands before the commit however fast or loaded the
// machine is.
// --hold-at-placeholder, --hold-after-exchange: the run stops inside its
// commit, once the placeholder is made (exfat, vfat) or once the names are
// exchanged (an agreed replacement), and says "held placeholder" or "held exchanged".
// --never: nothing is replaced (the default replaces); --agreed: only the
// file at DESTINATION when the run starts, held open from then on;
// --swap-at-the-commit: just before that file is replaced, another program
// puts its own file under the name.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/agreed_target.h"
#include "base/atomic_file.h"
#include "engine/engine.h"

namespace {

void Hold(const char* point)
{
    std::printf("held %s\n", point);
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}

void SwapInAnotherFile(const std::string& destination)
{
    const std::string side = destination + ".side";
    if (FILE* file = std::fopen(side.c_str(), "w")) {
        std::fputs("another program's file", file);
        std::fclose(file);
        std::rename(side.c_str(), destination.c_str());
    }
}

bool Has(int argc, char** argv, const char* option)
{
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace parcelock;
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION CERTIFICATE [OPTION...]\n", argv[0]);
        return 2;
    }
    const bool hold = Has(argc, argv, "--hold-at-first-report");
    if (Has(argc, argv, "--hold-at-placeholder")) {
        test_point::afterPlaceholder = [](const std::string&) { Hold("placeholder"); };
    }
    if (Has(argc, argv, "--hold-after-exchange")) {
        test_point::afterExchange = [](const std::string&) { Hold("exchanged"); };
    }
    if (Has(argc, argv, "--swap-at-the-commit")) {
        test_point::beforeReplacingExpected = SwapInAnotherFile;
    }
    std::printf("start\n");
    std::fflush(stdout);
    EncryptOptions options;
    options.replace = Has(argc, argv, "--never") ? Replace::Never() : Replace::Always();
    AgreedTarget agreed;
    if (Has(argc, argv, "--agreed")) {
        agreed = AgreedTarget(argv[2]);
        options.replace = Replace::Only(agreed.id());
    }
    options.progress = [hold](std::uint64_t done, std::uint64_t total) {
        std::printf("progress %llu %llu\n", static_cast<unsigned long long>(done),
                    static_cast<unsigned long long>(total));
        std::fflush(stdout);
        // The engine's run waits inside its own progress report until the test kills it.
        while (hold) {
            pause();
        }
    };
    const EncryptResult result = EncryptFileForRecipient(SourceFile{argv[1]}, TargetFile{argv[2]},
                                                         RecipientSource{argv[3], ""}, options);
    std::printf("result %s %s", StatusName(result.status), result.message.c_str());
    std::fflush(stdout);
    return result.ok() ? 0 : 1;
}
