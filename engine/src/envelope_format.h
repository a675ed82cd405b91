#pragma once
// The layout of an encrypted file: one DER ContentInfo of type envelopedData
// with one recipient (issuer and serial number, both versions 0) and
// DES-EDE3-CBC content. The encrypted content is the last thing in the file, so
// everything before it can be written first and the content streamed after.

#include <cstdint>
#include <span>

#include "der.h"

namespace parcelock {

// The recipient's fields, each the complete DER element copied from the certificate.
struct RecipientIdentity {
    der::Bytes issuer;
    der::Bytes serialNumber;
    der::Bytes keyAlgorithm; // the subject public key's AlgorithmIdentifier
};

inline constexpr std::size_t kDesEde3BlockSize = 8;
inline constexpr std::size_t kDesEde3KeySize = 24;

// Length of the padded ciphertext for a plaintext of plainLength bytes: padding
// always adds 1 to 8 bytes.
constexpr std::uint64_t EncryptedContentLength(std::uint64_t plainLength)
{
    return kDesEde3BlockSize * (plainLength / kDesEde3BlockSize + 1);
}

// Everything of the file that comes before the encrypted content bytes.
der::Bytes BuildEnvelopeHeader(const RecipientIdentity& recipient,
                               std::span<const std::uint8_t> encryptedKey,
                               std::span<const std::uint8_t> iv,
                               std::uint64_t encryptedContentLength);

// Finds the recipient fields in a DER certificate; false when it is not shaped
// like an X.509 certificate.
bool ExtractRecipientIdentity(std::span<const std::uint8_t> certificate, RecipientIdentity& out);

} // namespace parcelock
