/*
 * Turns an administrator's enforcement keys into an Enforcement value, then answers whether a
 * run's content cipher, key transport or RSA key size fits it. ReadEnforcement passes one Reader
 * and one Enforcement through four steps, one per key; a step whose key is absent leaves its rule
 * as the struct's default, so nothing is enforced for it. Values that cannot be read add a line to
 * problems rather than stop the reading. The three Allowed functions work on the finished value
 * alone and open no files.
 */
#include "settings/enforcement.h"

#include <algorithm>
#include <charconv>

#include "settings/content_cipher_setting.h"
#include "settings/key_transport_setting.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"

namespace parcelock {
namespace {

// The message in ReadMinimumBits spells this number out, so the two must change together.
constexpr int kLargestRsaBits = 16384;

// The result is a view into text, so it is valid only while the caller's string lives. Text of
// blanks alone gives an empty view.
std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits at commas, trims each piece and drops empty ones: "a, ,b," gives "a" and "b". Dropping
// them matters to the callers, because the setting readers take an empty name as the default
// cipher or transport, so a stray comma would otherwise allow that default.
std::vector<std::string> CommaSeparated(std::string_view text)
{
    std::vector<std::string> items;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = Trimmed(text.substr(0, comma));
        if (!item.empty()) {
            items.emplace_back(item);
        }
        // Must come before the prefix is removed: npos + 1 wraps to 0, which would remove nothing
        // and loop for ever.
        if (comma == std::string_view::npos) {
            return items;
        }
        text.remove_prefix(comma + 1);
    }
}

// Where the administrator wrote key: the first defaults file holding it.
std::string FileOf(const std::vector<std::string>& defaultFiles, const char* key)
{
    for (const std::string& file : defaultFiles) {
        // A Profile over this one file, with no user file, tells whether the key is here; asking
        // over the whole list would give the value but not its place.
        if (Profile(std::string(), {file}).GetDefaultString(kSettingsSection, key)) {
            return file;
        }
    }
    return std::string();
}

// Reads with an empty user path, so that only the defaults count. It keeps a reference to the list
// of files, which must therefore outlive it.
class Reader {
public:
    explicit Reader(const std::vector<std::string>& defaultFiles)
        : m_files(defaultFiles), m_defaults(std::string(), defaultFiles)
    {}

    std::optional<std::string> Value(const char* key, Enforcement& enforcement) const
    {
        std::optional<std::string> value = m_defaults.GetDefaultString(kSettingsSection, key);
        if (value && enforcement.file.empty()) {
            enforcement.file = FileOf(m_files, key);
        }
        return value;
    }

    void Problem(Enforcement& enforcement, const char* key, const std::string& value,
                 const char* what) const
    {
        enforcement.problems.push_back(std::string(key) + " in " + FileOf(m_files, key) + ": '" +
                                       value + "' " + what);
    }

private:
    const std::vector<std::string>& m_files;
    const Profile m_defaults;
};

void ReadUserRecipient(const Reader& reader, Enforcement& enforcement)
{
    const std::optional<std::string> value = reader.Value(kKeyAllowUserRecipient, enforcement);
    if (!value) {
        return;
    }
    const std::string_view text = Trimmed(*value);
    // Only "1" allows it. Anything else, an empty value included, forbids the user's recipient,
    // and what is not "0" is reported as well.
    enforcement.allowUserRecipient = text == "1";
    if (text != "0" && text != "1") {
        reader.Problem(enforcement, kKeyAllowUserRecipient, *value, "is neither 0 nor 1");
    }
}

void ReadCiphers(const Reader& reader, Enforcement& enforcement)
{
    const std::optional<std::string> value = reader.Value(kKeyAllowedContentCiphers, enforcement);
    if (!value) {
        return;
    }
    // The list exists from here on, even if no name below is understood. With "AES-256-GCM, foo"
    // only AES-256-GCM is allowed and foo is reported; with "foo" alone the list stays empty and
    // no cipher is allowed.
    enforcement.contentCiphers.emplace();
    for (const std::string& name : CommaSeparated(*value)) {
        const std::optional<ContentCipherKind> kind = ContentCipherFromSetting(name);
        if (kind) {
            enforcement.contentCiphers->push_back(*kind);
        } else {
            const std::string what =
                "names no content cipher (" + ContentCipherSettingValues() + ")";
            reader.Problem(enforcement, kKeyAllowedContentCiphers, name, what.c_str());
        }
    }
}

void ReadTransports(const Reader& reader, Enforcement& enforcement)
{
    const std::optional<std::string> value = reader.Value(kKeyAllowedKeyTransports, enforcement);
    if (!value) {
        return;
    }
    enforcement.keyTransports.emplace();
    for (const std::string& name : CommaSeparated(*value)) {
        const std::optional<KeyTransport> transport = KeyTransportFromSetting(name);
        if (transport) {
            // Stores the canonical spelling rather than the administrator's, since names match in
            // any letter case here but KeyTransportAllowed compares exactly: "rsaes-oaep" is kept
            // as "RSAES-OAEP".
            enforcement.keyTransports->emplace_back(KeyTransportSettingValue(*transport));
        } else {
            reader.Problem(enforcement, kKeyAllowedKeyTransports, name,
                           "names no key transport (RSAES-PKCS1-v1_5 or RSAES-OAEP)");
        }
    }
}

void ReadMinimumBits(const Reader& reader, Enforcement& enforcement)
{
    const std::optional<std::string> value = reader.Value(kKeyMinimumRsaBits, enforcement);
    if (!value) {
        return;
    }
    const std::string_view text = Trimmed(*value);
    int bits = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits);
    // from_chars stops at the first character that is not a digit without an error, so "2048 bits"
    // is caught only by the check on end. A number too large for int comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || bits < 0 ||
        bits > kLargestRsaBits) {
        reader.Problem(enforcement, kKeyMinimumRsaBits, *value,
                       "is not a number of bits from 0 to 16384");
        return;
    }
    enforcement.minimumRsaBits = bits;
}

} // namespace

Enforcement ReadEnforcement(const std::vector<std::string>& defaultFiles)
{
    Enforcement enforcement;
    const Reader reader(defaultFiles);
    // The order of these calls is the order of the lines in problems.
    ReadUserRecipient(reader, enforcement);
    ReadCiphers(reader, enforcement);
    ReadTransports(reader, enforcement);
    ReadMinimumBits(reader, enforcement);
    return enforcement;
}

bool ContentCipherAllowed(const Enforcement& enforcement, ContentCipherKind kind,
                          std::string& refusal)
{
    const auto& allowed = enforcement.contentCiphers;
    // No list allows any cipher; an empty list finds nothing and refuses every one. The text in
    // refusal is written only on false.
    if (!allowed || std::find(allowed->begin(), allowed->end(), kind) != allowed->end()) {
        return true;
    }
    refusal = std::string("the content cipher ") + ContentCipherSettingValue(kind) +
              " is not allowed by " + kKeyAllowedContentCiphers + " in " + enforcement.file;
    return false;
}

// transport must be the canonical name, as KeyTransportSettingValue gives it; another letter case
// is refused whenever a list is present.
bool KeyTransportAllowed(const Enforcement& enforcement, std::string_view transport,
                         std::string& refusal)
{
    const auto& allowed = enforcement.keyTransports;
    if (!allowed || std::find(allowed->begin(), allowed->end(), transport) != allowed->end()) {
        return true;
    }
    refusal = "the key transport " + std::string(transport) + " is not allowed by " +
              kKeyAllowedKeyTransports + " in " + enforcement.file;
    return false;
}

bool RsaKeySizeAllowed(const Enforcement& enforcement, int bits, std::string& refusal)
{
    // The minimum itself passes: with 2048, a key of 2048 bits is allowed and one of 2047 is not.
    if (!enforcement.minimumRsaBits || bits >= *enforcement.minimumRsaBits) {
        return true;
    }
    refusal = "the recipient's RSA key has " + std::to_string(bits) + " bits, fewer than " +
              kKeyMinimumRsaBits + "=" + std::to_string(*enforcement.minimumRsaBits) + " in " +
              enforcement.file;
    return false;
}

} // namespace parcelock
