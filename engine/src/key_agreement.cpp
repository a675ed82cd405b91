/*
 * Encrypts a content key for the holder of an elliptic-curve key and encodes the result as a
 * KeyAgreeRecipientInfo. AgreeContentKey runs the chain: the recipient's curve selects a row of
 * kCurves, a new key pair is made on that curve, and its agreement with the recipient's key gives
 * a secret. From that secret a key-encryption key is derived, which wraps the content key. The
 * ephemeral public key travels in the element, because the recipient needs it to reach the same
 * secret. A step that fails ends the chain with false.
 */
#include "key_agreement.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <array>
#include <vector>

#include "openssl_util.h"

namespace parcelock {

namespace {

using der::Bytes;

// id-ecPublicKey (1.2.840.10045.2.1), its parameters absent: the
// originator's key is on the recipient's curve.
constexpr std::array<std::uint8_t, 11> kEcPublicKeyAlgorithm{0x30, 0x09, 0x06, 0x07, 0x2A, 0x86,
                                                             0x48, 0xCE, 0x3D, 0x02, 0x01};
// dhSinglePass-stdDH-sha256kdf-scheme (1.3.132.1.11.1) and -sha384kdf- (1.3.132.1.11.2)
constexpr std::array<std::uint8_t, 8> kStdDhSha256Kdf{0x06, 0x06, 0x2B, 0x81,
                                                      0x04, 0x01, 0x0B, 0x01};
constexpr std::array<std::uint8_t, 8> kStdDhSha384Kdf{0x06, 0x06, 0x2B, 0x81,
                                                      0x04, 0x01, 0x0B, 0x02};
// id-aes128-wrap (2.16.840.1.101.3.4.1.5) and id-aes256-wrap (2.16.840.1.101.3.4.1.45)
constexpr std::array<std::uint8_t, 11> kAes128Wrap{0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                   0x65, 0x03, 0x04, 0x01, 0x05};
constexpr std::array<std::uint8_t, 11> kAes256Wrap{0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                   0x65, 0x03, 0x04, 0x01, 0x2D};
// The version RFC 5652 fixes for a KeyAgreeRecipientInfo, as a whole INTEGER element.
constexpr std::array<std::uint8_t, 3> kVersionThree{der::kInteger, 0x01, 0x03};

// The entries of a row belong together: the digest must be the one its scheme identifier names,
// and the wrap name, key size and identifier must describe one cipher. The recipient learns the
// algorithms from the identifiers alone, so a mismatch would give it a different key.
const AgreementCurve kCurves[] = {
    {"P-256", "prime256v1", "SHA256", kStdDhSha256Kdf, "AES-128-WRAP", 16, kAes128Wrap},
    {"P-384", "secp384r1", "SHA384", kStdDhSha384Kdf, "AES-256-WRAP", 32, kAes256Wrap},
    {"P-521", "secp521r1", "SHA384", kStdDhSha384Kdf, "AES-256-WRAP", 32, kAes256Wrap},
};

// Key material wiped when it goes.
struct Secret {
    std::vector<std::uint8_t> bytes;
    // Wipes size() bytes of the current buffer. Give the vector its full size before secret bytes
    // go in, since growing it later would leave a copy in freed memory.
    ~Secret() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// The agreed secret Z of the ephemeral key and the recipient's.
bool AgreeSecret(OSSL_LIB_CTX* libraryContext, EVP_PKEY* ephemeral, EVP_PKEY* recipientKey,
                 Secret& out)
{
    const ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(libraryContext, ephemeral, nullptr));
    std::size_t length = 0;
    // The derive call with a null buffer only reports the size needed. Setting the peer fails when
    // its key does not fit the ephemeral one, for example on another curve.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), recipientKey) != 1 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &length) != 1) {
        return false;
    }
    // length goes in as the buffer's size and comes back as the bytes written, so the vector is
    // trimmed to it. For P-256 the secret is 32 bytes.
    out.bytes.resize(length);
    if (EVP_PKEY_derive(ctx.get(), out.bytes.data(), &length) != 1) {
        return false;
    }
    out.bytes.resize(length);
    return true;
}

// ECC-CMS-SharedInfo (RFC 5753 7.2): the wrap algorithm and the size of the
// key it takes, in bits; no ukm.
Bytes SharedInfo(const AgreementCurve& curve)
{
    // The recipient builds these bytes again for its own derivation, so a single different byte
    // here would make the unwrapping fail.
    Bytes keyInfo;
    der::AppendElement(keyInfo, der::kSequence, curve.wrapOid);
    // The size is four bytes, most significant first: a 16-byte key is 128 bits, 00 00 00 80, and
    // a 32-byte key is 256 bits, 00 00 01 00.
    const auto bits = static_cast<std::uint32_t>(curve.wrapKeySize * 8);
    const std::array<std::uint8_t, 4> size{
        static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
        static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    Bytes suppPubInfo;
    der::AppendElement(suppPubInfo, der::kOctetString, size);
    der::AppendElement(keyInfo, der::kContextConstructed2, suppPubInfo);
    Bytes out;
    der::AppendElement(out, der::kSequence, keyInfo);
    return out;
}

// The key-encryption key: the X9.63 KDF of Z and the shared info.
bool DeriveKek(OSSL_LIB_CTX* libraryContext, const AgreementCurve& curve, Secret& z, Secret& kek)
{
    const ossl::KdfPtr kdf(EVP_KDF_fetch(libraryContext, "X963KDF", nullptr));
    const ossl::KdfCtxPtr ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!ctx) {
        return false;
    }
    // The parameters below hold only pointers, so info and digest must live until the derivation
    // is done. The digest is copied because the constructor takes a non-const pointer.
    Bytes info = SharedInfo(curve);
    std::string digest = curve.digest;
    const std::array params{
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest.data(), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, z.bytes.data(), z.bytes.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end()};
    // The KDF fills the buffer it is given, so this size decides the key's length: 16 bytes for
    // P-256, 32 for the other curves.
    kek.bytes.resize(curve.wrapKeySize);
    return EVP_KDF_derive(ctx.get(), kek.bytes.data(), kek.bytes.size(), params.data()) == 1;
}

// RFC 3394 key wrap of the content key.
bool WrapKey(OSSL_LIB_CTX* libraryContext, const AgreementCurve& curve, const Secret& kek,
             std::span<const std::uint8_t> contentKey, Bytes& out)
{
    const ossl::CipherPtr cipher(EVP_CIPHER_fetch(libraryContext, curve.wrap, nullptr));
    const ossl::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx) {
        return false;
    }
    // OpenSSL asks for this flag before a wrap cipher is initialised.
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // Key wrap adds 8 bytes, so a 32-byte key becomes 40. The buffer has room to spare and is cut
    // to the real length below. The content key must be a multiple of 8 bytes.
    out.resize(contentKey.size() + 16);
    int written = 0;
    int last = 0;
    if (EVP_EncryptInit_ex2(ctx.get(), cipher.get(), kek.bytes.data(), nullptr, nullptr) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &written, contentKey.data(),
                          static_cast<int>(contentKey.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        return false;
    }
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return true;
}

// The ephemeral public key as OriginatorPublicKey, in its [0] and [1] tags.
bool OriginatorField(EVP_PKEY* ephemeral, Bytes& out)
{
    // OpenSSL allocates the encoded point, which is ours to free once copied.
    unsigned char* point = nullptr;
    const std::size_t length = EVP_PKEY_get1_encoded_public_key(ephemeral, &point);
    if (length == 0 || point == nullptr) {
        return false;
    }
    Bytes bits{0x00}; // no unused bits
    bits.insert(bits.end(), point, point + length);
    OPENSSL_free(point);
    Bytes key;
    der::Append(key, kEcPublicKeyAlgorithm);
    der::AppendElement(key, der::kBitString, bits);
    Bytes originator;
    // [1] replaces the SEQUENCE tag of the public key, while [0] wraps the whole originator as an
    // outer layer.
    der::AppendElement(originator, der::kContextConstructed1, key);
    der::AppendElement(out, der::kContextConstructed0, originator);
    return true;
}

// Puts the parts in the order the format fixes: version, originator, key encryption algorithm,
// encrypted keys.
Bytes KariElement(const Bytes& originator, const AgreementCurve& curve,
                  const RecipientIdentity& recipient, const Bytes& wrapped)
{
    Bytes wrapAlgorithm;
    der::AppendElement(wrapAlgorithm, der::kSequence, curve.wrapOid);
    Bytes scheme;
    der::Append(scheme, curve.scheme);
    // The wrap algorithm is the parameter of the agreement scheme, so it goes inside the same
    // SEQUENCE.
    der::Append(scheme, wrapAlgorithm);

    Bytes issuerAndSerial;
    der::Append(issuerAndSerial, recipient.issuer);
    der::Append(issuerAndSerial, recipient.serialNumber);
    Bytes encryptedKey;
    der::AppendElement(encryptedKey, der::kSequence, issuerAndSerial);
    der::AppendElement(encryptedKey, der::kOctetString, wrapped);
    Bytes encryptedKeys;
    // The format allows a list of recipients here; this one has a single entry.
    der::AppendElement(encryptedKeys, der::kSequence, encryptedKey);

    Bytes body;
    der::Append(body, kVersionThree);
    der::Append(body, originator);
    der::AppendElement(body, der::kSequence, scheme);
    der::AppendElement(body, der::kSequence, encryptedKeys);
    Bytes out;
    der::AppendElement(out, der::kContextConstructed1, body);
    return out;
}

} // namespace

// Sorts a key by its base type; a null key and an RSA-PSS key, which has a type of its own, count
// as Other.
KeyType KeyTypeOf(const EVP_PKEY* key)
{
    if (key == nullptr) {
        return KeyType::Other;
    }
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
        return KeyType::Rsa;
    case EVP_PKEY_EC:
        return KeyType::Ec;
    default:
        return KeyType::Other;
    }
}

// Gives OpenSSL's group name, such as prime256v1, or an empty string for a null key or one whose
// group name cannot be read.
std::string CurveOf(const EVP_PKEY* key)
{
    std::array<char, 80> name{};
    std::size_t length = 0;
    if (key == nullptr || EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME,
                                                         name.data(), name.size(), &length) != 1) {
        return {};
    }
    return std::string(name.data(), length);
}

// Accepts either name of a curve, so P-256 and prime256v1 find the same row; the comparison is
// exact, case included. The pointer leads into the static table and must not be freed. Any other
// name gives null.
const AgreementCurve* AgreementCurveOf(const std::string& name)
{
    for (const AgreementCurve& curve : kCurves) {
        if (name == curve.groupName || name == curve.name) {
            return &curve;
        }
    }
    return nullptr;
}

bool AgreeContentKey(OSSL_LIB_CTX* libraryContext, EVP_PKEY* recipientKey,
                     const RecipientIdentity& recipient, std::span<const std::uint8_t> contentKey,
                     Bytes& out)
{
    const AgreementCurve* curve = AgreementCurveOf(CurveOf(recipientKey));
    if (curve == nullptr) {
        return false;
    }
    // A new pair for every call means that no two recipients share a key-encryption key, even on
    // the same curve.
    const ossl::PkeyPtr ephemeral(
        EVP_PKEY_Q_keygen(libraryContext, nullptr, "EC", curve->groupName));
    // Declared out here so that their destructors wipe both on every way out, failures included.
    Secret z;
    Secret kek;
    Bytes wrapped;
    Bytes originator;
    // The order matters, as each step uses what the one before it produced, and || stops at the
    // first failure. out is still untouched then.
    if (!ephemeral || !AgreeSecret(libraryContext, ephemeral.get(), recipientKey, z) ||
        !DeriveKek(libraryContext, *curve, z, kek) ||
        !WrapKey(libraryContext, *curve, kek, contentKey, wrapped) ||
        !OriginatorField(ephemeral.get(), originator)) {
        return false;
    }
    out = KariElement(originator, *curve, recipient, wrapped);
    return true;
}

} // namespace parcelock
