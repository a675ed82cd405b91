#pragma once
// What an administrator enforces rather than suggests. Read from the
// administrator's files only (the defaults, never the user's settings); with
// none of these keys nothing is enforced. A value that cannot be read
// enforces the strictest reading and says why, so a typo never means
// "anything goes".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace parcelock {

inline constexpr char kKeyAllowUserRecipient[] = "AllowUserRecipient";
inline constexpr char kKeyAllowedContentCiphers[] = "AllowedContentCiphers";
inline constexpr char kKeyAllowedKeyTransports[] = "AllowedKeyTransports";
inline constexpr char kKeyMinimumRsaBits[] = "MinimumRsaBits";

// The key transports by the names the settings use.
inline constexpr char kKeyTransportPkcs1[] = "RSAES-PKCS1-v1_5";
inline constexpr char kKeyTransportOaep[] = "RSAES-OAEP";

struct Enforcement {
    // False: the user's own CertificateFile, --cert and the chooser are not used.
    bool allowUserRecipient = true;
    // Empty optional: any. Otherwise only these (an empty list allows none).
    std::optional<std::vector<ContentCipherKind>> contentCiphers;
    std::optional<std::vector<std::string>> keyTransports; // canonical names
    std::optional<int> minimumRsaBits;
    // The administrator's file each key came from, for messages.
    std::string file;
    // Values that could not be read, one English line each ("MinimumRsaBits
    // in /etc/parcelock/Parcelock.INI: 'abc' is not a number of bits").
    std::vector<std::string> problems;
};

Enforcement ReadEnforcement(const std::vector<std::string>& defaultFiles);

// Whether a run with this choice is allowed; on false, why (English, one line).
bool ContentCipherAllowed(const Enforcement& enforcement, ContentCipherKind kind,
                          std::string& refusal);
bool KeyTransportAllowed(const Enforcement& enforcement, std::string_view transport,
                         std::string& refusal);
bool RsaKeySizeAllowed(const Enforcement& enforcement, int bits, std::string& refusal);

} // namespace parcelock
