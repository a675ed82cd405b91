#include "cli/command_line.h"

#include <string_view>

namespace parcelock::cli {

bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                      std::string& error)
{
    commandLine = CommandLine{};
    error.clear();
    std::vector<std::string> paths;
    bool certificateGiven = false;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            paths.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            commandLine = CommandLine{};
            commandLine.showHelp = true;
            return true;
        } else if (argument == "--force") {
            commandLine.force = true;
        } else if (argument == "--cert" || argument.rfind("--cert=", 0) == 0) {
            std::string file;
            if (argument == "--cert") {
                if (i + 1 == arguments.size()) {
                    error = "--cert needs a certificate file";
                    return false;
                }
                file = arguments[++i];
            } else {
                file = argument.substr(std::string_view("--cert=").size());
            }
            if (file.empty()) {
                error = "--cert needs a certificate file";
                return false;
            }
            if (certificateGiven) {
                error = "--cert given more than once";
                return false;
            }
            certificateGiven = true;
            commandLine.certificateFile = file;
        } else {
            error = "unknown option " + argument;
            return false;
        }
    }

    if (paths.size() != 2) {
        error = paths.size() < 2 ? "SOURCE and TARGET are needed" : "too many arguments";
        return false;
    }
    if (paths[0].empty() || paths[1].empty()) {
        error = "SOURCE and TARGET must not be empty";
        return false;
    }
    commandLine.source = paths[0];
    commandLine.target = paths[1];
    return true;
}

const char* UsageText()
{
    return "Usage: parcelock-encrypt [--cert FILE] [--force] SOURCE TARGET\n"
           "\n"
           "Encrypts SOURCE for one recipient certificate and writes TARGET, a\n"
           "DER-encoded PKCS #7 enveloped-data message (DES-EDE3-CBC).\n"
           "\n"
           "  --cert FILE  the recipient certificate (DER-encoded X.509). Without it:\n"
           "               \"CertificateFile\" in section \"System\" of the\n"
           "               Parcelock.INI beside this program, or else the single\n"
           "               *.cer file of the current directory.\n"
           "  --force      replace TARGET when it exists\n"
           "  -h, --help   show this text\n"
           "\n"
           "Exit status: 0 done, 1 encryption failed, 2 bad usage or TARGET exists,\n"
           "128+N stopped by signal N (130 Ctrl+C, 143 SIGTERM).\n";
}

} // namespace parcelock::cli
