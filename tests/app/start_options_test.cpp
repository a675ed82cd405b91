// The window program answers --help and --version without opening a window,
// so they work where there is no display at all.

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace parcelock::test {
namespace {

// Runs the built program through a shell with each spelling of the two options and checks the exit
// status and how the output begins. The display variables are removed from its environment, so an
// attempt to open a window would show up as a failure.
TEST(StartOptionsTest, HelpAndVersionPrintAndExitWithoutADisplay)
{
    const struct {
        const char* arguments;
        std::string begins;
    } cases[] = {
        {"--help", "Usage: parcelock [FILE]\n"},
        {"-h", "Usage: parcelock [FILE]\n"},
        {"--version", std::string("parcelock ") + PARCELOCK_VERSION + "\n"},
        {"-V", std::string("parcelock ") + PARCELOCK_VERSION + "\n"},
        {"report.dat --version", std::string("parcelock ") + PARCELOCK_VERSION + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult run =
            RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                     ShellQuote(PARCELOCK_WINDOW_PROGRAM) + " " + c.arguments + " 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(run.output.rfind(c.begins, 0), 0u) << run.output;
    }
    // Compares the entire output, so extra lines that the prefix test lets through fail here.
    const CommandResult version = RunShell(ShellQuote(PARCELOCK_WINDOW_PROGRAM) + " --version");
    EXPECT_EQ(version.output, std::string("parcelock ") + PARCELOCK_VERSION + "\n");
}

} // namespace
} // namespace parcelock::test
