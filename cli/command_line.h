#pragma once
// The command line of parcelock-encrypt: [--cert FILE] [--force] SOURCE TARGET.

#include <string>
#include <vector>

namespace parcelock::cli {

inline constexpr const char* kProgramName = "parcelock-encrypt";

// Exit statuses; a run stopped by signal N exits with 128 + N.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitEncryptionFailed = 1;
inline constexpr int kExitUsage = 2;

struct CommandLine {
    bool showHelp = false;
    bool force = false;
    std::string certificateFile; // empty: from the settings, or else discovery
    std::string source;
    std::string target;
};

// Parses the arguments after the program's name. On false, error says what is
// wrong in one line without a line break.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                      std::string& error);

// The usage text, ending in a line feed.
const char* UsageText();

} // namespace parcelock::cli
