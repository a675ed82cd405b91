#pragma once
// Before any output: may the recipient certificate be used without a word? The
// administrator's pinned fingerprint decides first, else the certificate
// remembered for the same source; a changed one, or a source whose entry
// cannot be read, needs --accept-new-recipient. A file of defaults or of known
// recipients that is there but cannot be used refuses the run whatever the
// options say. After a run that wrote output, the certificate is remembered
// for its source.

#include <string>

#include "engine/engine.h"
#include "settings/recipient_trust.h"
#include "settings/settings_location.h"

namespace parcelock::cli {

class RecipientGuard {
public:
    // Reads the pin and what is remembered for the source once: a batch
    // checks once. currentDirectory: against which relative paths count.
    RecipientGuard(const SettingsLocation& location, const RecipientSource& source,
                   const Recipient& recipient, const std::string& currentDirectory);

    // Whether the run may go on. acceptNew: a known source's changed
    // certificate (or one whose entry cannot be read) is taken. On false,
    // refusal holds the message (lines with line feeds, without the program's
    // name).
    bool Allows(bool acceptNew, std::string& refusal) const;

    // Remembers the certificate for its source; false with warning when the
    // file could not be changed.
    bool Remember(std::string& warning) const;

private:
    std::string SourceText() const;

    // False for a certificate that no file names (a pipe): nothing to
    // compare it with, nothing to remember; the pin still holds.
    bool m_hasSource = false;
    std::string m_sourceKey;
    RecipientSource m_source;
    std::string m_path; // the file read
    CertificateIdentity m_identity;
    KnownRecipients m_store;
    RecipientDecision m_decision;
};

// Before the certificate is looked for: a file of defaults that is there but
// cannot be used could name another recipient, or a pin, so the run stops.
// The refusal is printed on stderr, quiet or not. False: the run must stop,
// with exit status 1; refusalText, when given, receives the refusal.
bool DefaultsMayBeUsed(const SettingsLocation& location, std::string* refusalText = nullptr);

// The run's side of the guard: checks the recipient before any output and
// prints the refusal on stderr, quiet or not. False: the run must stop, with
// exit status 1; refusalText, when given, receives the refusal for the run's
// record.
bool RecipientMayBeUsed(const RecipientGuard& guard, bool acceptNew, bool quiet,
                        std::string* refusalText = nullptr);
// The run's result when the guard refused the recipient: the certificate is
// sound but may not be used, which the engine's statuses count as unusable.
Result RecipientRefused(const std::string& refusal);
// After a run that wrote output: remembers the recipient, warning on stderr
// (unless quiet) when it cannot.
void RememberRecipient(const RecipientGuard& guard, bool quiet);

// The lines for a known source whose certificate changed.
std::string ChangedRecipientText(const std::string& sourceText, const KnownRecipient& remembered,
                                 const CertificateIdentity& now);
// The lines for a certificate that is not the administrator's.
std::string NotPinnedText(const std::string& path, const CertificateIdentity& now,
                          const RecipientPin& pin);
// The lines for a source whose entry in the known recipients file cannot be read.
std::string CannotCompareText(const std::string& sourceText, const RecipientDecision& decision,
                              const CertificateIdentity& now);
// The lines for files that cannot be used (decision.problem), and what then.
std::string UnusableText(const RecipientDecision& decision);

} // namespace parcelock::cli
