#pragma once
// The ContentCipher setting in section System: the content cipher of a run
// when nothing else chooses it. Read alike by the window and the command line,
// an administrator's defaults included.

#include <optional>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "settings/profile.h"

namespace parcelock {

// The setting's value for each cipher, as an administrator writes it.
inline constexpr char kContentCipherAes256Cbc[] = "AES-256-CBC";
inline constexpr char kContentCipherAes256Gcm[] = "AES-256-GCM";
inline constexpr char kContentCipherTripleDesCbc[] = "DES-EDE3-CBC";

// The cipher a value names, letter case ignored; an empty value, like a
// missing key, means the default (Triple DES). Nothing for any other value:
// the caller reports it rather than fall back to another cipher unasked.
std::optional<ContentCipherKind> ContentCipherFromSetting(std::string_view value);

// The setting's value that names kind.
const char* ContentCipherSettingValue(ContentCipherKind kind);
// Every value, for a message: "AES-256-CBC, AES-256-GCM or DES-EDE3-CBC".
std::string ContentCipherSettingValues();

struct ContentCipherChoice {
    std::optional<ContentCipherKind> kind; // empty: value names no known cipher
    std::string value;                     // as read, for the message
};

// The setting as the profile gives it (the user's file, then the defaults).
ContentCipherChoice ReadContentCipherSetting(const Profile& profile);

// The English text for a value that names no known cipher, without a line break.
std::string UnknownContentCipherText(const ContentCipherChoice& choice);

} // namespace parcelock
