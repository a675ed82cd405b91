/*
 * Reduces an administrator's pinned fingerprint and the store of known recipients to one verdict
 * on an offered recipient. ReadRecipientPin takes the pin from the default settings files, and
 * DecideRecipient compares it with the offered fingerprint before it asks the store. Both
 * fingerprints pass through NormalizeFingerprint, so case and separators make no difference.
 * Unusable settings files outrank everything else, then a pin that does not match, then a problem
 * in the store.
 */
#include "trust/recipient_trust.h"

#include "settings/profile.h"
#include "settings/settings_keys.h"

#include <cctype>

namespace parcelock {
namespace {

constexpr std::size_t kFingerprintDigits = 64;

bool IsSeparator(char c)
{
    return c == ':' || c == ' ' || c == '-' || c == '\t';
}

} // namespace

// Separators are skipped wherever they stand, so "AB:cd" contributes "abcd". Any other character
// that is not a hex digit, or a total other than 64 digits, gives nullopt.
std::optional<std::string> NormalizeFingerprint(std::string_view text)
{
    std::string digits;
    for (const char c : text) {
        if (IsSeparator(c)) {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (digits.size() != kFingerprintDigits) {
        return std::nullopt;
    }
    return digits;
}

// Zero groups means all of them. With groups = 2, "abcdef0123" stops at i = 8, before the space is
// added, and gives "ABCD EF01".
std::string GroupedFingerprint(std::string_view fingerprint, std::size_t groups)
{
    std::string out;
    for (std::size_t i = 0; i < fingerprint.size(); ++i) {
        if (i % 4 == 0 && i != 0) {
            if (groups != 0 && i / 4 == groups) {
                break;
            }
            out += ' ';
        }
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(fingerprint[i])));
    }
    return out;
}

RecipientPin ReadRecipientPin(const std::vector<std::string>& defaultFiles)
{
    RecipientPin pin;
    // Read as every default is: the first file holding the key decides, and
    // only a file of root's alone counts.
    const Profile defaults(std::string(), defaultFiles);
    pin.unusable = defaults.SkippedDefaultFiles();
    std::optional<std::string> value =
        defaults.GetDefaultString(kSettingsSection, kKeyRecipientFingerprint);
    if (!value || value->empty()) {
        return pin; // an empty value: explicitly no pin
    }
    pin.present = true;
    // The lookup above tells the value but not its source, so each file is read alone, in the same
    // order, until one holds the key.
    for (const std::string& file : defaultFiles) {
        if (Profile(std::string(), {file})
                .GetDefaultString(kSettingsSection, kKeyRecipientFingerprint)) {
            pin.file = file;
            break;
        }
    }
    // A malformed value leaves the fingerprint empty while present stays true, so it still counts
    // as a pin. This must come before the move below empties the value.
    pin.fingerprint = NormalizeFingerprint(*value).value_or(std::string());
    pin.value = std::move(*value);
    return pin;
}

std::string UnusableDefaultsText(const std::vector<SkippedSettingsFile>& unusable)
{
    std::string text;
    for (const SkippedSettingsFile& file : unusable) {
        text += "the administrator's settings file " + file.path +
                " cannot be used: " + SkipReasonText(file) + "\n";
    }
    return text;
}

RecipientDecision DecideRecipient(const KnownRecipients& store, const RecipientPin& pin,
                                  const std::string& sourceKey, const std::string& fingerprint)
{
    RecipientDecision decision;
    decision.pin = pin;
    decision.knownRecipientsFile = store.path();
    if (!pin.unusable.empty()) {
        decision.verdict = RecipientVerdict::Unusable;
        decision.problem = UnusableDefaultsText(pin.unusable);
        return decision;
    }
    // A malformed fingerprint becomes an empty string. A malformed pin is empty too, so equality
    // alone would match the two; pin.valid() is asked first.
    const std::string offered = NormalizeFingerprint(fingerprint).value_or(std::string());
    if (pin.present && !(pin.valid() && pin.fingerprint == offered)) {
        // The administrator has decided for everyone: nothing to ask, nothing
        // the user's own file could change.
        decision.verdict = RecipientVerdict::NotPinned;
        return decision;
    }
    // The store is checked even when the pin matches, so its problem is reported before Pinned can
    // be given.
    RecipientCheckResult check = store.Check(sourceKey, offered);
    if (!check.problem.empty()) {
        decision.verdict = RecipientVerdict::Unusable;
        decision.problem = "the known recipients file " + check.problem + "\n";
        return decision;
    }
    if (pin.present) {
        decision.verdict = RecipientVerdict::Pinned;
        return decision;
    }
    decision.remembered = std::move(check.remembered);
    decision.unreadable = std::move(check.unreadable);
    switch (check.check) {
    case RecipientCheck::Unknown:
        decision.verdict = RecipientVerdict::FirstUse;
        break;
    case RecipientCheck::Same:
        decision.verdict = RecipientVerdict::Same;
        break;
    case RecipientCheck::Changed:
        decision.verdict = RecipientVerdict::Changed;
        break;
    case RecipientCheck::Unreadable:
        decision.verdict = RecipientVerdict::CannotCompare;
        break;
    }
    return decision;
}

} // namespace parcelock
