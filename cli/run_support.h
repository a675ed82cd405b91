#pragma once
// What both forms of parcelock-encrypt share once the command line is
// understood: where the certificate and the cipher come from, and how
// messages reach stderr.

#include <atomic>
#include <optional>
#include <string>

#include "cli/command_line.h"
#include "engine/engine.h"
#include "settings/profile.h"

namespace parcelock::cli {

// Writes text to stderr as it is, at once: lines made with Prefixed, or
// others made printable likewise.
void WriteError(const std::string& text);
// text with exactly one line feed at its end ("Encryption failed." when empty).
std::string AsLine(std::string text);
// text as one line of stderr: the program's name and ": " first, so a script
// that collects several programs' errors can tell them apart, and control
// characters escaped (line breaks too, but for the last).
std::string Prefixed(const std::string& text);
// Writes Prefixed(text) to stderr.
void PrintError(const std::string& text);

// The current directory with a slash appended, where discovery looks.
std::string CurrentDirectory();

// The content cipher that ContentCipher in the settings (found as the window
// finds them) chooses, Triple DES without it. False with error naming a value
// that names no cipher: never a silent fallback.
bool CipherFromSettings(std::optional<ContentCipherKind>& cipher, std::string& error);

// Unless quiet, one warning line for each thing the administrator's files of
// defaults hold that neither program reads (a misspelt key or section).
void PrintDefaultsWarnings(bool quiet);

// The line that names a settings file which exists but was not read, and why.
std::string SkippedSettingsText(const SkippedSettingsFile& skipped);

// The certificate named on the command line, else the one the settings name
// (found as the window finds them), each settings file that was passed over
// named on stderr; empty means discovery in the current directory.
std::string NamedCertificate(const CommandLine& commandLine);

// Settles the batch's recipient before any work: found, read (a pipe once),
// decoded and checked once, then shared by every file. On a failure the
// result's message is the one line a run would print (the cancel message when
// stop was set), and out describes as much of the certificate as was read.
Result ResolveCertificate(const std::string& named, const std::string& discoveryDirectory,
                          const std::atomic<bool>& stop, Recipient& out);
// Prints what is doubtful about the recipient (dates, key size), one line
// each, unless quiet; the run goes on.
void PrintCertificateWarnings(const Recipient& recipient, bool quiet);

// The exit status for a run that ended without success, given the first stop
// signal received (0 when none): a signal wins, so an interrupted call that
// the engine reports as an error still ends with 128 + N.
int FailureStatus(int signalNumber);

} // namespace parcelock::cli
