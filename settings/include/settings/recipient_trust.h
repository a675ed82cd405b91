#pragma once
// Whether a run may use a recipient certificate without asking: the
// administrator's pin ("RecipientFingerprint" in a defaults file) decides for
// everyone; otherwise the certificate remembered for the source (see
// known_recipients.h). Standard library only, shared by both programs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/known_recipients.h"

namespace parcelock {

inline constexpr char kKeyRecipientFingerprint[] = "RecipientFingerprint";

// A SHA-256 fingerprint as written by a person: 64 hex digits in any case,
// with or without ':', ' ', '-' or tabs between them. Lower-case hex without
// separators, or nothing when text is not one.
std::optional<std::string> NormalizeFingerprint(std::string_view text);

// The first `groups` groups of four hex digits (all when 0), upper case,
// separated by blanks: "3F2A 91C0 7B11 ...".
std::string GroupedFingerprint(std::string_view fingerprint, std::size_t groups = 0);

// The administrator's pin, read only from the files of defaults: a user
// cannot pin, nor unpin, in the file the programs write.
struct RecipientPin {
    bool present = false;    // some defaults file holds the key, not empty
    std::string fingerprint; // normalised; empty when the value is not a fingerprint
    std::string file;        // the defaults file it came from
    std::string value;       // as written there

    bool valid() const { return !fingerprint.empty(); }
};

RecipientPin ReadRecipientPin(const std::vector<std::string>& defaultFiles);

enum class RecipientVerdict {
    FirstUse,  // nothing remembered for the source: run, then remember
    Same,      // as remembered: run
    Changed,   // another certificate was remembered: run only after a yes
    Pinned,    // the administrator's fingerprint: run
    NotPinned, // not the administrator's fingerprint (or the pin is not one): refuse
};

struct RecipientDecision {
    RecipientVerdict verdict = RecipientVerdict::FirstUse;
    KnownRecipient remembered; // Same and Changed
    RecipientPin pin;
    std::string storeProblem; // the known recipients file could not be read
    // True when the run may go ahead without a question.
    bool mayRun() const
    {
        return verdict != RecipientVerdict::Changed && verdict != RecipientVerdict::NotPinned;
    }
};

// The decision for the certificate with fingerprint from the source sourceKey.
RecipientDecision DecideRecipient(const KnownRecipients& store, const RecipientPin& pin,
                                  const std::string& sourceKey, const std::string& fingerprint);

} // namespace parcelock
