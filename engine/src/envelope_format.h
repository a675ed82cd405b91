#pragma once
// The layout of an encrypted file: one DER ContentInfo of type envelopedData
// (DES-EDE3-CBC or AES-256-CBC content) or authEnvelopedData (AES-256-GCM,
// RFC 5083), with one recipient or more (issuer and serial number, both
// versions 0) and RSA key transport. The encrypted content is the last thing
// in the file but GCM's tag, whose size is fixed, so everything before it can
// be written first, the content streamed after and the tag put behind it.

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
    std::size_t blockSize;             // bytes
    std::size_t ivSize;                // bytes: CBC's IV (a block), GCM's nonce
    std::size_t tagSize;               // bytes of the authentication tag; 0 without one
    bool padded;                       // CBC pads the last block; GCM takes any length
    bool desParity;                    // every key byte has odd parity
    std::uint64_t largestPlain;        // bytes one message may hold
    std::span<const std::uint8_t> oid; // the whole DER OBJECT IDENTIFIER

    // An authenticated cipher's message is authEnvelopedData, with the tag at its end.
    constexpr bool authenticated() const { return tagSize != 0; }
};

const ContentAlgorithm& ContentAlgorithmOf(ContentCipherKind kind);

inline constexpr std::size_t kMaxContentKeySize = 32;
inline constexpr std::size_t kMaxContentBlockSize = 16;
inline constexpr std::size_t kMaxContentTagSize = 16;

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
// The same for any content cipher: GCM's ciphertext is as long as the plaintext.
constexpr std::uint64_t EncryptedContentLength(std::uint64_t plainLength,
                                               const ContentAlgorithm& content)
{
    return content.padded ? EncryptedContentLength(plainLength, content.blockSize) : plainLength;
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
// One RecipientInfo per recipient, in the order DER gives a SET OF. iv is
// CBC's IV or GCM's nonce; the lengths count the trailer of an authenticated
// cipher too. EnvelopedData with a KeyAgreeRecipientInfo among them is
// version 2, else 0 (RFC 5652 6.1); AuthEnvelopedData is always 0.
der::Bytes BuildEnvelopeHeader(std::span<const EnvelopeRecipient> recipients,
                               KeyTransport transport, const ContentAlgorithm& content,
                               std::span<const std::uint8_t> iv,
                               std::uint64_t encryptedContentLength);

// Everything of the file after the encrypted content: for an authenticated
// cipher its tag as the mac OCTET STRING (no attributes on either side of it);
// nothing for the others (an empty tag).
der::Bytes BuildEnvelopeTrailer(std::span<const std::uint8_t> tag);

// Finds the recipient fields in a DER certificate; false when it is not shaped
// like an X.509 certificate.
bool ExtractRecipientIdentity(std::span<const std::uint8_t> certificate, RecipientIdentity& out);

} // namespace parcelock
