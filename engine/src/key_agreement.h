#pragma once
// Elliptic-curve recipients (RFC 5753): ephemeral-static ECDH on the
// recipient's curve, the ANSI X9.63 KDF over the agreed secret, and the
// content key wrapped with AES key wrap, written as one KeyAgreeRecipientInfo.

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "der.h"
#include "engine/engine.h"
#include "envelope_format.h"

namespace parcelock {

// What a curve we encrypt for fixes: the KDF's hash and the key wrap match
// its strength (SHA-256 and AES-128 for P-256; SHA-384 and AES-256 above).
struct AgreementCurve {
    const char* name;                      // "P-256"
    const char* groupName;                 // OpenSSL's name: "prime256v1"
    const char* digest;                    // the KDF's hash
    std::span<const std::uint8_t> scheme;  // dhSinglePass-stdDH-sha*kdf-scheme, the OID element
    const char* wrap;                      // the key-wrap cipher, as OpenSSL names it
    std::size_t wrapKeySize;               // bytes
    std::span<const std::uint8_t> wrapOid; // id-aes*-wrap, the OID element
};

KeyType KeyTypeOf(const EVP_PKEY* key);
// The key's curve as OpenSSL names it; empty when it has none.
std::string CurveOf(const EVP_PKEY* key);
// The curve of that name (OpenSSL's or NIST's), or nullptr: not one we encrypt for.
const AgreementCurve* AgreementCurveOf(const std::string& name);

// The whole KeyAgreeRecipientInfo ([1]) that gives contentKey to the holder of
// recipientKey. false on a library failure (its error queue says why).
bool AgreeContentKey(OSSL_LIB_CTX* libraryContext, EVP_PKEY* recipientKey,
                     const RecipientIdentity& recipient, std::span<const std::uint8_t> contentKey,
                     der::Bytes& out);

} // namespace parcelock
