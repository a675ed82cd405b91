#pragma once
// What both forms of parcelock-encrypt share once the command line is
// understood: the session's setup and checks as the options answer them,
// and how messages reach stderr.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "engine/engine.h"
#include "session/checked_recipient.h"
#include "session/program_setup.h"
#include "session/session.h"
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
// Each line of text on a line of its own, with the program's name: a name in
// it cannot break a line or rewrite the screen.
void PrintLines(const std::string& text);

// The content cipher that ContentCipher in the settings chooses, Triple DES
// without it. False with error naming a value that names no cipher: never a
// silent fallback.
bool CipherFromSettings(const session::ProgramSetup& setup,
                        std::optional<ContentCipherKind>& cipher, std::string& error);

// The key transport that KeyTransport in the settings chooses, RSAES-PKCS1-v1_5
// without it. False with error naming a value that names no transport.
bool KeyTransportFromSettings(const session::ProgramSetup& setup,
                              std::optional<KeyTransport>& transport, std::string& error);

// What the administrator's enforcement refuses before anything is read or
// written: a value of it that cannot be read, --cert where only the
// administrator's recipient may be used, a content cipher or key transport
// outside the allowed. Prints why and returns false (exit status 2).
bool EnforcementAllows(const session::ProgramSetup& setup, const CommandLine& commandLine);

// The run's choices as the command line (completed from the settings) makes them.
session::RunControl ChoicesOf(const CommandLine& commandLine);

// Unless quiet, one warning line for each thing the administrator's files of
// defaults hold that neither program reads (a misspelt key or section).
void PrintDefaultsWarnings(const session::ProgramSetup& setup, bool quiet);

// The line that names a settings file which exists but was not read, and why.
std::string SkippedSettingsText(const SkippedSettingsFile& skipped);

// The answers the options give: --force replaces (any = the one-file form's
// "whatever is there at the commit"), --accept-new-recipient takes a changed
// recipient. A certificate's dates are only warned about.
session::Answers AnswersOf(const CommandLine& commandLine, session::ReplaceAnswer force);

// Before the certificate is looked for: a file of defaults that is there but
// cannot be used could name another recipient, or a pin, so the run stops;
// the refusal is printed on stderr, quiet or not, and every job recorded.
// False: the run must stop, with exit status 1.
bool DefaultsMayBeUsed(session::Session& session, const std::vector<session::Job>& jobs,
                       KeyTransport transport);

// The recipients a run is made for, in order: each --cert, else the settings'
// CertificateFile (empty: the current directory's only *.cer), then the
// settings' archive copy.
std::vector<RecipientSource> RecipientSources(const CommandLine& commandLine,
                                              const session::ProgramSetup& setup);

// Loads and judges each recipient the command line (else the settings, each
// settings file passed over named on stderr unless quiet; else discovery in
// the current directory) names, each for its own source; prints their
// warnings unless quiet.
std::vector<session::CheckedRecipient> CheckRecipients(const session::Session& session,
                                                       const CommandLine& commandLine,
                                                       const std::atomic<bool>& stop);

// After a run that wrote output: the warning when the recipient could not be
// remembered, unless quiet.
void ReportRemembered(const session::RunSummary& summary, bool quiet);

// The exit status for a run that ended without success, given the first stop
// signal received (0 when none): a signal wins, so an interrupted call that
// the engine reports as an error still ends with 128 + N.
int FailureStatus(int signalNumber);

} // namespace parcelock::cli
