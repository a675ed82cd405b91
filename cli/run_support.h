#pragma once
// What both forms of parcelock-encrypt share once the command line is
// understood: where the certificate comes from, what a target may be, and
// how messages reach stderr.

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

// The line that names a settings file which exists but was not read, and why.
std::string SkippedSettingsText(const SkippedSettingsFile& skipped);

// The certificate named on the command line, else the one the settings name
// (found as the window finds them), each settings file that was passed over
// named on stderr; empty means discovery in the current directory.
std::string NamedCertificate(const CommandLine& commandLine);

// Settles the batch's recipient before any work: found, read (a pipe once),
// decoded and checked once, then shared by every file. On false, message is
// the one line a run would print (the cancel message when stop was set).
bool ResolveCertificate(const std::string& named, const std::string& discoveryDirectory,
                        const std::atomic<bool>& stop, Recipient& out, std::string& message);
// Prints what is doubtful about the recipient (dates, key size), one line
// each, unless quiet; the run goes on.
void PrintCertificateWarnings(const Recipient& recipient, bool quiet);

// Why a target is not written, found before the run or by the engine's commit.
enum class TargetCheck {
    Free,
    Taken,      // the name is taken, and --force was not given
    Folder,     // the name leads to a folder
    NotRegular, // ... to a device, a FIFO or the like
    SameFile,   // the target is the source itself
    Appeared,   // with --force, the name was taken after the batch began
    Changed,    // with --force, the file there at the start was swapped meanwhile
};

// Whether a run may write target from source: SameFile when target is the
// source's own directory entry (any spelling; a symbolic link to the source or
// a second hard link may go, since the plain file survives); Folder or
// NotRegular when the name leads to a folder, or to a device, a FIFO or the
// like, which nothing replaces; Taken when something else is there and force
// is off; otherwise Free (a dangling link counts as nothing only with force).
TargetCheck CheckTarget(const std::string& source, const std::string& target, bool force);
// True when path names the file source names (after resolving both) by its
// own directory entry, or by its only one.
bool IsSourceItself(const std::string& source, const std::string& path);
// The one line for a target that CheckTarget refused.
std::string TargetRefusedText(const std::string& source, const std::string& target,
                              TargetCheck check);
// The exit status for it: the same file is a usage error; a name that is
// taken fails that file, in both forms alike.
int TargetRefusedStatus(TargetCheck check);
// The engine's status for a refusal, and back (Free for any status that is no
// refusal of the target's name).
Status StatusOf(TargetCheck check);
TargetCheck TargetCheckOf(Status status);

// The exit status for a run that ended without success, given the first stop
// signal received (0 when none): a signal wins, so an interrupted call that
// the engine reports as an error still ends with 128 + N.
int FailureStatus(int signalNumber);

} // namespace parcelock::cli
