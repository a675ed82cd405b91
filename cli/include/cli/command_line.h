#pragma once
// The command line of parcelock-encrypt, in two forms:
//   [OPTIONS] SOURCE TARGET
//   [OPTIONS] [--jobs N] --output-dir DIR SOURCE...
// and the texts it prints on its own account.

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace parcelock::cli {

inline constexpr const char* kProgramName = "parcelock-encrypt";
// What the batch form appends to each source's name.
inline constexpr const char* kBatchExtension = ".encrypt";
inline constexpr unsigned kMaxJobs = 1024;

// Exit statuses; a run stopped by signal N exits with 128 + N.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitEncryptionFailed = 1;
inline constexpr int kExitUsage = 2;
// --json: a line could not be written to stdout (a full disk, a reader gone);
// the files are done or not as the history says.
inline constexpr int kExitJsonLost = 3;

struct CommandLine {
    bool showHelp = false;
    bool showVersion = false;
    bool quiet = false; // nothing but errors: no progress line, no warnings
    bool force = false;
    bool json = false;  // one JSON object per file on stdout, nothing else there
    bool check = false; // --check: report what a run would use, encrypt nothing
    // A known source's changed certificate is taken, and remembered.
    bool acceptNewRecipient = false;
    std::string certificateFile; // the first --cert; empty: from the settings, or else discovery
    // Every --cert in order (the first is certificateFile): each one a recipient.
    std::vector<std::string> certificateFiles;
    // --cipher; without it ContentCipher in the settings, else Triple DES.
    std::optional<ContentCipherKind> cipher;
    // --key-transport; without it KeyTransport in the settings, else RSAES-PKCS1-v1_5.
    std::optional<KeyTransport> keyTransport;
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
// "parcelock-encrypt <version>" and a line feed; the version is the project's.
std::string VersionText();
// What a usage error prints: what is wrong (control characters escaped), and
// where to read more.
std::string UsageErrorText(const std::string& error);

} // namespace parcelock::cli
