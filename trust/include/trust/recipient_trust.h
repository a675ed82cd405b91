#pragma once
// Whether a run may use a recipient certificate without asking: the
// administrator's pin ("RecipientFingerprint" in a defaults file) decides for
// everyone; otherwise the certificate remembered for the source (see
// known_recipients.h). The check fails closed: a defaults file or a known
// recipients file that is there but cannot be used stops the run, and an entry
// for the source that cannot be read needs the user's yes, like a change.
// Standard library only, shared by both programs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile.h"
#include "trust/known_recipients.h"

namespace parcelock {

// A SHA-256 fingerprint as written by a person: 64 hex digits in any case,
// with or without ':', ' ', '-' or tabs between them. Lower-case hex without
// separators, or nothing when text is not one.
std::optional<std::string> NormalizeFingerprint(std::string_view text);

// The first `groups` groups of four hex digits (all when 0), upper case,
// separated by blanks: "3F2A 91C0 7B11 ...".
std::string GroupedFingerprint(std::string_view fingerprint, std::size_t groups = 0);

// The administrator's pin, read only from the files of defaults (which must
// be root's, see profile.h): a user cannot pin, nor unpin, in the file the
// programs write.
struct RecipientPin {
    bool present = false;    // some defaults file holds the key, not empty
    std::string fingerprint; // normalised; empty when the value is not a fingerprint
    std::string file;        // the defaults file it came from
    std::string value;       // as written there
    // Files of defaults that are there but cannot be used: whether they pin is
    // not known, so no run may go on.
    std::vector<SkippedSettingsFile> unusable;

    bool valid() const { return !fingerprint.empty(); }
};

RecipientPin ReadRecipientPin(const std::vector<std::string>& defaultFiles);

enum class RecipientVerdict {
    FirstUse,      // nothing remembered for the source: run, then remember
    Same,          // as remembered: run
    Changed,       // another certificate was remembered: run only after a yes
    CannotCompare, // the source's entry cannot be read: run only after a yes
    Pinned,        // the administrator's fingerprint: run
    NotPinned,     // not the administrator's fingerprint (or the pin is not one): refuse
    Unusable,      // a defaults or known recipients file cannot be used: refuse
};

struct RecipientDecision {
    RecipientVerdict verdict = RecipientVerdict::FirstUse;
    KnownRecipient remembered;       // Same and Changed
    UnreadableEntry unreadable;      // CannotCompare: the line as written and its number
    std::string knownRecipientsFile; // the file consulted (for CannotCompare's message)
    RecipientPin pin;
    // Unusable: each file that cannot be used and why, in English, one per
    // line ending in '\n', e.g. "the known recipients file PATH: is a symbolic
    // link" or "the administrator's settings file PATH cannot be used: larger
    // than 1 MiB".
    std::string problem;

    // True when the run may go ahead without a question.
    bool mayRun() const
    {
        return verdict == RecipientVerdict::FirstUse || verdict == RecipientVerdict::Same ||
               verdict == RecipientVerdict::Pinned;
    }
    // True when the user's yes lets the run go ahead (and the certificate is
    // then remembered for the source).
    bool needsYes() const
    {
        return verdict == RecipientVerdict::Changed || verdict == RecipientVerdict::CannotCompare;
    }
};

// The decision for the certificate with fingerprint from the source sourceKey.
// Unusable defaults come first, then a pin that refuses, then a known
// recipients file that cannot be used, then a pin that allows, then the
// source's entry. A store without a path (no settings folder, or a
// certificate that no file names) knows nothing and has no problem.
RecipientDecision DecideRecipient(const KnownRecipients& store, const RecipientPin& pin,
                                  const std::string& sourceKey, const std::string& fingerprint);

// The text of problem in RecipientDecision for files of defaults that cannot be used.
std::string UnusableDefaultsText(const std::vector<SkippedSettingsFile>& unusable);

} // namespace parcelock
