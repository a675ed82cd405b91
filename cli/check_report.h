#pragma once
// What `parcelock-encrypt --check` finds without encrypting: the settings in
// force and where each came from, the recipient a run would use, the
// choices, the files, the enforcement, and why a run would not go on.

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "session/program_setup.h"

namespace parcelock::cli {

struct CheckedSetting {
    std::string key;
    std::string value;
    std::string origin; // "administrator's", "user's", "program folder" or "default"
    std::string file;   // empty for "default"
};

struct CheckedRecipientFacts {
    std::string source; // the file named, or the folder searched
    bool read = false;  // false: nothing below but problem
    std::string problem;
    std::string name;
    std::string issuer;
    std::string lastValidDay; // yyyy-mm-dd, UTC
    int keyBits = 0;
    std::string keyUsage; // "may encrypt" or "not for encryption ..."
    std::string fingerprint;
    std::string pin; // "first use", "remembered", "administrator's pin", ...
    std::vector<std::string> warnings;
    bool archive = false; // the settings' ArchiveCertificate
};

struct CheckReport {
    std::vector<CheckedSetting> settings;
    std::vector<std::string> skippedFiles; // "PATH: REASON"
    // Each recipient a run would encrypt for: those named (--cert, else the
    // settings or the current directory's only *.cer), then the archive copy.
    std::vector<CheckedRecipientFacts> recipients;
    std::string contentCipher;
    std::string keyTransport;
    std::string note; // the Triple DES note; empty for AES
    std::string history;
    bool historyOn = true;
    std::string log;
    std::string knownRecipients;
    std::vector<std::string> enforced; // "Key=value (FILE)"; empty: nothing
    std::vector<std::string> reasons;  // why a run would not go on; empty: it would
};

// The report for the command line (its cipher and key transport already
// completed from the settings). Reads, never writes.
CheckReport MakeCheckReport(const CommandLine& commandLine, const session::ProgramSetup& setup);

} // namespace parcelock::cli
