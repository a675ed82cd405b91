/*
 * Translates between the text of the content cipher setting and its kind. Reading keeps the text
 * beside the kind, so that for an unknown value, where kind is empty, the message can still quote
 * what was written.
 */
#include "settings/content_cipher_setting.h"

#include <cctype>

#include "settings/settings_keys.h"

namespace parcelock {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts are needed because tolower is undefined for negative values, which a plain
        // char can hold.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<ContentCipherKind> ContentCipherFromSetting(std::string_view value)
{
    // An empty value chooses triple DES, but an unknown one gives nullopt, so that a misspelt
    // cipher is not quietly replaced by another.
    if (value.empty() || EqualsIgnoringCase(value, kContentCipherTripleDesCbc)) {
        return ContentCipherKind::TripleDesCbc;
    }
    if (EqualsIgnoringCase(value, kContentCipherAes256Cbc)) {
        return ContentCipherKind::Aes256Cbc;
    }
    if (EqualsIgnoringCase(value, kContentCipherAes256Gcm)) {
        return ContentCipherKind::Aes256Gcm;
    }
    return std::nullopt;
}

const char* ContentCipherSettingValue(ContentCipherKind kind)
{
    switch (kind) {
    case ContentCipherKind::Aes256Cbc:
        return kContentCipherAes256Cbc;
    case ContentCipherKind::Aes256Gcm:
        return kContentCipherAes256Gcm;
    case ContentCipherKind::TripleDesCbc:
        break;
    }
    return kContentCipherTripleDesCbc;
}

std::string ContentCipherSettingValues()
{
    // The first name is made a std::string because two C strings cannot be joined with +.
    return std::string(kContentCipherAes256Cbc) + ", " + kContentCipherAes256Gcm + " or " +
           kContentCipherTripleDesCbc;
}

ContentCipherChoice ReadContentCipherSetting(const Profile& profile)
{
    ContentCipherChoice choice;
    choice.value = profile.GetProfileString(kSettingsSection, kKeyContentCipher);
    choice.kind = ContentCipherFromSetting(choice.value);
    return choice;
}

std::string UnknownContentCipherText(const ContentCipherChoice& choice)
{
    return "unknown cipher '" + choice.value + "' for " + kKeyContentCipher + " in the settings (" +
           ContentCipherSettingValues() + ")";
}

} // namespace parcelock
