#pragma once
// The layout of an encrypted file: one DER ContentInfo of type envelopedData
// with one recipient or more (issuer and serial number, both versions 0), RSA key
// transport, and DES-EDE3-CBC or AES-256-CBC content. The encrypted content is
// the last thing in the file, so everything before it can be written first
// and the content streamed after.

#include <cstdint>
#include <span>

#include "der.h"
#include "engine/engine.h"

namespace parcelock {

// What the message format fixes for a content cipher.
struct ContentAlgorithm {
    ContentCipherKind kind;
    const char* name;                  // as OpenSSL names it
    std::size_t keySize;               // bytes
    std::size_t blockSize;             // bytes; the IV has the same size
    bool desParity;                    // every key byte has odd parity
    std::span<const std::uint8_t> oid; // the whole DER OBJECT IDENTIFIER
};

const ContentAlgorithm& ContentAlgorithmOf(ContentCipherKind kind);

inline constexpr std::size_t kMaxContentKeySize = 32;
inline constexpr std::size_t kMaxContentBlockSize = 16;

// The recipient's fields, each the complete DER element copied from the certificate.
struct RecipientIdentity {
    der::Bytes issuer;
    der::Bytes serialNumber;
};

// Length of the padded ciphertext for a plaintext of plainLength bytes: padding
// always adds 1 to blockSize bytes.
constexpr std::uint64_t EncryptedContentLength(std::uint64_t plainLength, std::size_t blockSize)
{
    return blockSize * (plainLength / blockSize + 1);
}

// Everything of the file that comes before the encrypted content bytes.
// PKCS #1 v1.5 key transport is always named as rsaEncryption with NULL
// parameters, the form RFC 3370 requires, whatever the certificate's own
// encoding; OAEP as RFC 4055 gives it for SHA-256.
struct EnvelopeRecipient {
    const RecipientIdentity* identity;
    std::span<const std::uint8_t> encryptedKey;
    // An elliptic-curve recipient's whole KeyAgreeRecipientInfo, written as
    // it is in place of a key transport one; empty for RSA.
    std::span<const std::uint8_t> agreement = {};
};
// One RecipientInfo per recipient, in the order DER gives a SET OF. With a
// KeyAgreeRecipientInfo among them the version is 2, else 0 (RFC 5652 6.1).
der::Bytes BuildEnvelopeHeader(std::span<const EnvelopeRecipient> recipients,
                               KeyTransport transport, const ContentAlgorithm& content,
                               std::span<const std::uint8_t> iv,
                               std::uint64_t encryptedContentLength);

// Finds the recipient fields in a DER certificate; false when it is not shaped
// like an X.509 certificate.
bool ExtractRecipientIdentity(std::span<const std::uint8_t> certificate, RecipientIdentity& out);

} // namespace parcelock
