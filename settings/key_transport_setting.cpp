/*
 * Turns the key transport setting into a KeyTransport and back. ReadKeyTransportSetting keeps the
 * raw text beside the parsed kind, so that UnknownKeyTransportText can quote what was written when
 * the kind is empty.
 */
#include "settings/key_transport_setting.h"

#include "ini_text.h"
#include "settings/enforcement.h"
#include "settings/settings_keys.h"

namespace parcelock {

std::optional<KeyTransport> KeyTransportFromSetting(std::string_view value)
{
    // An empty setting means PKCS #1 v1.5. Other text must match a whole name, in any letter case,
    // and is not replaced by a default.
    if (value.empty() || ini::EqualsIgnoringCase(value, kKeyTransportPkcs1)) {
        return KeyTransport::RsaPkcs1v15;
    }
    if (ini::EqualsIgnoringCase(value, kKeyTransportOaep)) {
        return KeyTransport::RsaOaep;
    }
    return std::nullopt;
}

const char* KeyTransportSettingValue(KeyTransport transport)
{
    return transport == KeyTransport::RsaOaep ? kKeyTransportOaep : kKeyTransportPkcs1;
}

KeyTransportChoice ReadKeyTransportSetting(const Profile& profile)
{
    KeyTransportChoice choice;
    choice.value = profile.GetProfileString(kSettingsSection, kKeyKeyTransport);
    choice.kind = KeyTransportFromSetting(choice.value);
    return choice;
}

std::string UnknownKeyTransportText(const KeyTransportChoice& choice)
{
    return "unknown key transport '" + choice.value + "' for " + kKeyKeyTransport +
           " in the settings (" + kKeyTransportOaep + " or " + kKeyTransportPkcs1 + ")";
}

} // namespace parcelock
