#pragma once
// What one program's runs read from its settings, opened once at its start:
// where the settings and the history are, the content cipher, the certificate
// the settings name, and the files that were passed over.

#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "history/history_file.h"
#include "settings/content_cipher_setting.h"
#include "settings/enforcement.h"
#include "settings/key_transport_setting.h"
#include "settings/profile.h"
#include "settings/settings_location.h"

namespace parcelock::session {

enum class Program { Window, CommandLine };

// The program's name in the history and the --json line.
const char* ProgramName(Program program);

struct ProgramSetup {
    Program program = Program::CommandLine;
    SettingsLocation location;
    HistoryPlace history;
    std::string currentDirectory;    // with a trailing slash: where discovery looks
    ContentCipherChoice cipher;      // cipher.kind empty: the setting names no cipher
    KeyTransportChoice keyTransport; // keyTransport.kind empty: the setting names none
    // CertificateFile as the settings give it; the administrator's alone when
    // the enforcement allows no recipient of the user's.
    std::string certificateSetting;
    // ArchiveCertificate, read the same way: a recipient added to every run;
    // empty: none.
    std::string archiveCertificate;
    // What the administrator's files of defaults enforce.
    Enforcement enforcement;
    // Settings files that are there but were not read, and the files of
    // defaults among them (which stop every run: they could pin).
    std::vector<SkippedSettingsFile> skippedFiles;
    std::vector<SkippedSettingsFile> unusableDefaults;
    // One line each for what the files of defaults hold that no program reads.
    std::vector<std::string> unknownDefaults;
};

// The setup of the running program, as LocateSettingsOfThisProgram finds it.
ProgramSetup OpenProgramSetup(Program program);
// The same for the settings at location (the window's), with the history and
// the system journal where and as they say: one place for both programs, so
// that neither records a run the other would not.
ProgramSetup OpenProgramSetup(Program program, const SettingsLocation& location,
                              std::string currentDirectory);
// The same for a given location and history (the window's history folder,
// a test's temporary folder); currentDirectory with its trailing slash.
ProgramSetup OpenProgramSetup(Program program, const SettingsLocation& location,
                              HistoryPlace history, std::string currentDirectory);

// The archive recipient every run adds, when the settings name one.
std::optional<RecipientSource> ArchiveSource(const ProgramSetup& setup);

// The current directory with a slash appended.
std::string CurrentDirectory();

} // namespace parcelock::session
