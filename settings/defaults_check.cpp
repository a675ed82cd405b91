/*
 * Reports the lines of the defaults files that have no effect, and changes nothing. Each file is
 * cut into outline lines; CheckText follows which section they stand in, and NotRead words the
 * warning from the kind of line and that place. Warnings come in the order of the files and,
 * within one, of the outline.
 */
#include "settings/defaults_check.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "ini_text.h"
#include "settings/enforcement.h"
#include "settings/settings_keys.h"
#include "settings_read.h"

namespace parcelock {
namespace {

using ini::EqualsIgnoringCase;
using ini::OutlineLine;

// A key missing from this list is reported as unknown even if other code reads it, so a new
// setting has to be added here. Numbered keys are matched by prefix in IsKnownKey.
constexpr std::array kKnownKeys{kKeyCertificateFile,
                                kKeyArchiveCertificate,
                                kKeyDontShowAddExtension,
                                kKeySaveLogAs,
                                kKeyHistory,
                                kKeyJournal,
                                kKeyContentCipher,
                                kKeyKeyTransport,
                                kKeyRecipientFingerprint,
                                kKeyAllowUserRecipient,
                                kKeyAllowedContentCiphers,
                                kKeyAllowedKeyTransports,
                                kKeyMinimumRsaBits};

// "InFile7": the prefix and a number.
bool IsNumbered(std::string_view key, std::string_view prefix)
{
    // The key must be longer than the prefix, so at least one digit is needed: with the prefix
    // "InFile", "InFile7" passes, while "InFile" and "InFile7a" do not.
    if (key.size() <= prefix.size() || !EqualsIgnoringCase(key.substr(0, prefix.size()), prefix)) {
        return false;
    }
    for (const char c : key.substr(prefix.size())) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

bool IsKnownKey(std::string_view key)
{
    for (const char* known : kKnownKeys) {
        if (EqualsIgnoringCase(key, known)) {
            return true;
        }
    }
    return IsNumbered(key, kKeyRecentSourcePrefix) || IsNumbered(key, kKeyRecentTargetPrefix);
}

// Where a line stands: outside any section, in the first [System], in
// another section, or in a second [System] (which is never read).
enum class Place { Outside, Known, Unknown, Repeated };

// What is not read of line, standing in place; empty when it is read.
std::string NotRead(const OutlineLine& line, Place place)
{
    const std::string name(line.name);
    switch (line.kind) {
    case OutlineLine::Kind::Section:
        if (place == Place::Unknown) {
            return "unknown section [" + name + "]";
        }
        return place == Place::Repeated ? "a second section [" + name + "], which is not read"
                                        : std::string();
    case OutlineLine::Kind::Other:
        return "not a key=value line: " + name;
    case OutlineLine::Kind::Key:
        break;
    }
    // Keys in an unknown or repeated section get no warning of their own, since the line that
    // opened the section has already had one.
    if (place == Place::Outside) {
        return "key " + name + " outside any section";
    }
    if (place == Place::Known && !IsKnownKey(line.name)) {
        return "unknown key " + name + " in section [" + kSettingsSection + "]";
    }
    return {};
}

// The warnings for one file's text.
void CheckText(const std::string& file, std::string_view content, std::vector<std::string>& out)
{
    Place place = Place::Outside;
    bool knownSeen = false;
    for (const OutlineLine& line : ini::Outline(content)) {
        // The place is set before NotRead is called, so a section line is judged by the section it
        // opens; the lines after it keep that place. The sections [System], [Other], [System] give
        // Known, Unknown, Repeated.
        if (line.kind == OutlineLine::Kind::Section) {
            const bool known = EqualsIgnoringCase(line.name, kSettingsSection);
            // Only the first section of a name is ever read.
            place = !known ? Place::Unknown : knownSeen ? Place::Repeated : Place::Known;
            // Set only after place is worked out, or the first [System] would already count as
            // repeated.
            knownSeen = knownSeen || known;
        }
        std::string what = NotRead(line, place);
        if (!what.empty()) {
            out.push_back(file + " line " + std::to_string(line.number) + ": " + std::move(what));
        }
    }
}

} // namespace

std::vector<std::string> UnknownDefaultsSettings(const std::vector<std::string>& defaultFiles)
{
    std::vector<std::string> warnings;
    for (const std::string& file : defaultFiles) {
        const std::optional<std::string> content = ReadDefaultsFileText(file);
        // A file whose text could not be had is passed over without a warning.
        if (content) {
            CheckText(file, *content, warnings);
        }
    }
    return warnings;
}

} // namespace parcelock
