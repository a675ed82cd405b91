#include "settings/recipient_trust.h"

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
    for (const std::string& file : defaultFiles) {
        // The first file holding the key decides, as for every default.
        const std::string missing(1, '\n'); // no value can hold a line break
        const std::string value =
            GetProfileString(file, kSettingsSection, kKeyRecipientFingerprint, missing);
        if (value == missing) {
            continue;
        }
        if (value.empty()) {
            return pin; // an empty value: explicitly no pin
        }
        pin.present = true;
        pin.file = file;
        pin.value = value;
        pin.fingerprint = NormalizeFingerprint(value).value_or(std::string());
        return pin;
    }
    return pin;
}

RecipientDecision DecideRecipient(const KnownRecipients& store, const RecipientPin& pin,
                                  const std::string& sourceKey, const std::string& fingerprint)
{
    RecipientDecision decision;
    decision.pin = pin;
    if (pin.present) {
        // The administrator has decided for everyone: nothing to ask, nothing
        // the user's own file could change.
        decision.verdict = pin.valid() && pin.fingerprint == fingerprint
                               ? RecipientVerdict::Pinned
                               : RecipientVerdict::NotPinned;
        return decision;
    }
    RecipientCheckResult check = store.Check(sourceKey, fingerprint);
    decision.storeProblem = std::move(check.problem);
    decision.remembered = std::move(check.remembered);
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
    }
    return decision;
}

} // namespace parcelock
