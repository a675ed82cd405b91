#pragma once
// The command line of parcelock-encrypt, in two forms:
//   [--cert FILE] [--force] SOURCE TARGET
//   [--cert FILE] [--force] [--jobs N] --output-dir DIR SOURCE...

#include <string>
#include <vector>

namespace parcelock::cli {

inline constexpr const char* kProgramName = "parcelock-encrypt";
// What the batch form appends to each source's name.
inline constexpr const char* kBatchExtension = ".encrypt";
inline constexpr unsigned kMaxJobs = 1024;

// Exit statuses; a run stopped by signal N exits with 128 + N.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitEncryptionFailed = 1;
inline constexpr int kExitUsage = 2;

struct CommandLine {
    bool showHelp = false;
    bool force = false;
    // A known source's changed certificate is taken, and remembered.
    bool acceptNewRecipient = false;
    std::string certificateFile; // empty: from the settings, or else discovery
    // The one-file form.
    std::string source;
    std::string target;
    // The batch form, chosen by a non-empty outputDirectory.
    std::string outputDirectory;
    std::vector<std::string> sources;
    unsigned jobs = 0; // 0: one per core

    bool isBatch() const { return !outputDirectory.empty(); }
};

// Parses the arguments after the program's name. On false, error says what is
// wrong in one line without a line break.
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                      std::string& error);

// The last part of source's path (trailing slashes ignored); empty for "/".
std::string BaseName(const std::string& source);
// The batch form's output name for source: its base name plus the extension.
std::string BatchOutputName(const std::string& source);

// The usage text, ending in a line feed.
const char* UsageText();

} // namespace parcelock::cli
