/*
 * Scans the arguments for a help or version request and returns the text to print, so that main
 * can exit before it creates the QApplication.
 */
#include "app/start_options.h"

#include <string_view>

namespace parcelock {
namespace {

std::string HelpText()
{
    return "Usage: parcelock [FILE]\n"
           "Opens the Parcelock 2025 window (in Norwegian), which encrypts a data file\n"
           "for the holder of one recipient certificate's private key.\n"
           "\n"
           "  FILE           open the window with FILE as the source\n"
           "  -V, --version  show the version and exit\n"
           "  -h, --help     show this text and exit\n"
           "\n"
           "For scripts and batch jobs: parcelock-encrypt --help.\n";
}

} // namespace

std::optional<std::string> AnswerWithoutWindow(int argc, const char* const* argv)
{
    // Asked for before any display is opened, so they work without one.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // What follows is a file name: `-- --help` gives nothing here, and the window opens with
        // --help as its source.
        if (argument == "--") {
            break;
        }
        if (argument == "-h" || argument == "--help") {
            return HelpText();
        }
        if (argument == "-V" || argument == "--version") {
            return std::string("parcelock ") + PARCELOCK_VERSION + "\n";
        }
    }
    // Unknown options are passed over rather than refused, so `-x` alone still opens the window.
    return std::nullopt;
}

} // namespace parcelock
