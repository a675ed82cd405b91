#pragma once
// What both forms of parcelock-encrypt share once the command line is
// understood: where the certificate comes from, what a target may be, and
// how messages reach stderr.

#include <atomic>
#include <string>

#include "cli/command_line.h"
#include "engine/engine.h"
#include "settings/profile.h"

namespace parcelock::cli {

// Writes text to stderr at once, its control characters escaped but for a
// final line feed.
void WriteError(const std::string& text);
// text with exactly one line feed at its end ("Encryption failed." when empty).
std::string AsLine(std::string text);

// The current directory with a slash appended, where discovery looks.
std::string CurrentDirectory();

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

enum class TargetCheck { Free, Taken, NotRegular };

// Whether a run may write target: Free when nothing is there (a dangling link
// counts as nothing only with force), Taken when something is and force is
// off, NotRegular when force is on and the name leads to a device, a FIFO, a
// folder or the like, which is never replaced.
TargetCheck CheckTarget(const std::string& target, bool force);
// The one line for a target that CheckTarget refused.
std::string TargetRefusedText(const std::string& target, TargetCheck check);

// The exit status for a run that ended without success, given the first stop
// signal received (0 when none): a signal wins, so an interrupted call that
// the engine reports as an error still ends with 128 + N.
int FailureStatus(int signalNumber);

} // namespace parcelock::cli
