#include "settings/defaults_check.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "ini_text.h"
#include "settings/recipient_trust.h"
#include "settings/settings_keys.h"
#include "settings_read.h"

namespace parcelock {
namespace {

using ini::EqualsIgnoringCase;
using ini::OutlineLine;

constexpr std::array kKnownKeys{kKeyCertificateFile, kKeyDontShowAddExtension,
                                kKeySaveLogAs,       kKeyHistory,
                                kKeyContentCipher,   kKeyRecipientFingerprint};

// "InFile7": the prefix and a number.
bool IsNumbered(std::string_view key, std::string_view prefix)
{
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

// The warnings for one file's text.
void CheckText(const std::string& file, std::string_view content, std::vector<std::string>& out)
{
    enum class Place { Outside, Known, Unknown, Repeated };
    Place place = Place::Outside;
    bool knownSeen = false;
    for (const OutlineLine& line : ini::Outline(content)) {
        const std::string where = file + " line " + std::to_string(line.number) + ": ";
        const std::string name(line.name);
        if (line.kind == OutlineLine::Kind::Section) {
            const bool known = EqualsIgnoringCase(line.name, kSettingsSection);
            // Only the first section of a name is ever read.
            place = !known ? Place::Unknown : knownSeen ? Place::Repeated : Place::Known;
            knownSeen = knownSeen || known;
            if (place == Place::Unknown) {
                out.push_back(where + "unknown section [" + name + "]");
            } else if (place == Place::Repeated) {
                out.push_back(where + "a second section [" + name + "], which is not read");
            }
        } else if (line.kind == OutlineLine::Kind::Other) {
            out.push_back(where + "not a key=value line: " + name);
        } else if (place == Place::Outside) {
            out.push_back(where + "key " + name + " outside any section");
        } else if (place == Place::Known && !IsKnownKey(line.name)) {
            out.push_back(where + "unknown key " + name + " in section [" + kSettingsSection + "]");
        }
    }
}

} // namespace

std::vector<std::string> UnknownDefaultsSettings(const std::vector<std::string>& defaultFiles)
{
    std::vector<std::string> warnings;
    for (const std::string& file : defaultFiles) {
        const std::optional<std::string> content = ReadDefaultsFileText(file);
        if (content) {
            CheckText(file, *content, warnings);
        }
    }
    return warnings;
}

} // namespace parcelock
