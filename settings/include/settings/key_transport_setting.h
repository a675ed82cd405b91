#pragma once
// The KeyTransport setting in section System: how a run sends the content key
// when nothing else chooses it. Read as ContentCipher is: the user's file,
// then the administrator's defaults.

#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "settings/profile.h"

namespace parcelock {

// The transport a value names (RSAES-PKCS1-v1_5 or RSAES-OAEP), letter case
// ignored; an empty value, like a missing key, means RSAES-PKCS1-v1_5.
// Nothing for any other value: the caller reports it, never a fallback.
std::optional<KeyTransport> KeyTransportFromSetting(std::string_view value);

// The setting's value that names transport (the enforcement's names too).
const char* KeyTransportSettingValue(KeyTransport transport);

struct KeyTransportChoice {
    std::optional<KeyTransport> kind; // empty: the value names no known transport
    std::string value;                // as read, for the message
};

KeyTransportChoice ReadKeyTransportSetting(const Profile& profile);

// The English text for a value that names no transport, without a line break.
std::string UnknownKeyTransportText(const KeyTransportChoice& choice);

} // namespace parcelock
