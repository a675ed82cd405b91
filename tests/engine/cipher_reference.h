#pragma once
// What the content cipher must produce, computed with OpenSSL's EVP interface
// and its own padding, independent of the engine's padding and library.

#include <cstdint>
#include <string>
#include <utility>

#include "content_cipher.h"

namespace parcelock::test {

// The content cipher of kind over plain, padding included unless padded is
// false (then the size must be a whole number of blocks); GCM never pads and
// gives its ciphertext without the tag.
std::string ReferenceEncrypt(const std::string& plain, const ContentKeyBytes& key,
                             const ContentIv& iv, bool padded = true,
                             ContentCipherKind kind = ContentCipherKind::TripleDesCbc);
// AES-256-GCM's 16-byte tag over plain (no additional data).
std::string ReferenceGcmTag(const std::string& plain, const ContentKeyBytes& key,
                            const ContentIv& nonce);

// A fixed key (for DES: odd parity, not weak) and IV (GCM: nonce) of kind's
// sizes for known-answer checks.
ContentKeyBytes SampleKey(std::uint8_t seed = 1,
                          ContentCipherKind kind = ContentCipherKind::TripleDesCbc);
ContentIv SampleIv(std::uint8_t seed = 1, ContentCipherKind kind = ContentCipherKind::TripleDesCbc);

// Every content cipher, for tables of cases and test names.
inline constexpr ContentCipherKind kContentCiphers[] = {
    ContentCipherKind::TripleDesCbc, ContentCipherKind::Aes256Cbc, ContentCipherKind::Aes256Gcm};
const char* CipherName(ContentCipherKind kind);

// What a run says when the library lacks the chosen cipher.
inline constexpr std::pair<ContentCipherKind, const char*> kCipherUnavailableMessages[] = {
    {ContentCipherKind::TripleDesCbc,
     "Your computer does not support High Encryption. To resolve this problem Microsoft High "
     "Encryption Pack should be installed."},
    {ContentCipherKind::Aes256Cbc,
     "The content cipher AES-256-CBC is not available in this build.\n"},
    {ContentCipherKind::Aes256Gcm,
     "The content cipher AES-256-GCM is not available in this build.\n"},
};

} // namespace parcelock::test
