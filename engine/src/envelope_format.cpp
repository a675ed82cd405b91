/*
 * Encodes the bytes that go before and after the encrypted content as nested DER, and reads a
 * recipient's issuer and serial number out of a certificate. BuildEnvelopeHeader encodes the inner
 * parts first and then computes the lengths of the wrappers around them, because DER puts a length
 * ahead of its content and the ciphertext is not there yet. The caller must therefore pass the
 * exact ciphertext length, write that many bytes after the header, and then append what
 * BuildEnvelopeTrailer returns. The ContentAlgorithm row from ContentAlgorithmOf decides the
 * message type, the cipher parameters and whether there is a trailer.
 */
#include "envelope_format.h"

#include <algorithm>
#include <array>
#include <limits>

namespace parcelock {

namespace {

using der::Bytes;

// 1.2.840.113549.1.7.3
constexpr std::array<std::uint8_t, 11> kOidEnvelopedData{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                         0xF7, 0x0D, 0x01, 0x07, 0x03};
// 1.2.840.113549.1.9.16.1.23 (RFC 5083)
constexpr std::array<std::uint8_t, 13> kOidAuthEnvelopedData{
    0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x10, 0x01, 0x17};
// 1.2.840.113549.1.7.1
constexpr std::array<std::uint8_t, 11> kOidData{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                0xF7, 0x0D, 0x01, 0x07, 0x01};
// 1.2.840.113549.3.7
constexpr std::array<std::uint8_t, 10> kOidDesEde3Cbc{0x06, 0x08, 0x2A, 0x86, 0x48,
                                                      0x86, 0xF7, 0x0D, 0x03, 0x07};
// 2.16.840.1.101.3.4.1.42
constexpr std::array<std::uint8_t, 11> kOidAes256Cbc{0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                     0x65, 0x03, 0x04, 0x01, 0x2A};
// 2.16.840.1.101.3.4.1.46 (RFC 5084)
constexpr std::array<std::uint8_t, 11> kOidAes256Gcm{0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                     0x65, 0x03, 0x04, 0x01, 0x2E};
// rsaEncryption (1.2.840.113549.1.1.1) with NULL parameters
constexpr std::array<std::uint8_t, 15> kRsaEncryptionAlgorithm{
    0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
// id-RSAES-OAEP (1.2.840.113549.1.1.7) with RSAES-OAEP-params: hashFunc
// SHA-256 and maskGenFunc MGF1 with SHA-256, each hash with its parameters
// absent (RFC 5754); pSourceFunc, the empty label, is the default and so
// left out (RFC 4055).
constexpr std::array<std::uint8_t, 58> kRsaOaepSha256Algorithm{
    0x30, 0x38,                                                       // AlgorithmIdentifier
    0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x07, // id-RSAES-OAEP
    0x30, 0x2B,                                                       // RSAES-OAEP-params
    0xA0, 0x0D, 0x30, 0x0B, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02,
    0x01, // [0] sha256
    0xA1, 0x1A, 0x30, 0x18, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01,
    0x08,                                                                          // [1] id-mgf1
    0x30, 0x0B, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}; // sha256
// Both versions are whole INTEGER elements, so they are appended as they stand. Zero serves the
// key transport RecipientInfo as well as the outer structure.
constexpr std::array<std::uint8_t, 3> kVersionZero{der::kInteger, 0x01, 0x00};
constexpr std::array<std::uint8_t, 3> kVersionTwo{der::kInteger, 0x01, 0x02};

// Encodes one key transport recipient. The fields of a SEQUENCE are known by their position, so
// the order of the appends below is part of the format.
Bytes RecipientInfo(const RecipientIdentity& recipient, KeyTransport transport,
                    std::span<const std::uint8_t> encryptedKey)
{
    // Issuer and serial number are complete elements already and only need the SEQUENCE around
    // them.
    Bytes issuerAndSerial;
    der::Append(issuerAndSerial, recipient.issuer);
    der::Append(issuerAndSerial, recipient.serialNumber);

    Bytes info;
    der::Append(info, kVersionZero);
    der::AppendElement(info, der::kSequence, issuerAndSerial);
    // The algorithm written here must be the one encryptedKey was made with, because the recipient
    // picks its decryption padding from it.
    if (transport == KeyTransport::RsaOaep) {
        der::Append(info, kRsaOaepSha256Algorithm);
    } else {
        der::Append(info, kRsaEncryptionAlgorithm);
    }
    der::AppendElement(info, der::kOctetString, encryptedKey);

    Bytes recipientInfo;
    der::AppendElement(recipientInfo, der::kSequence, info);
    return recipientInfo;
}

// DER orders a SET OF by its elements' encodings, compared as octet strings
// with the shorter padded by zeros at the end (X.690 11.6).
bool DerSetOrder(const Bytes& a, const Bytes& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    const auto [atA, atB] =
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
    // The first differing byte decides, so 30 03 sorts before 30 05 whatever follows.
    if (atA != a.begin() + static_cast<std::ptrdiff_t>(common)) {
        return *atA < *atB;
    }
    const Bytes& longer = a.size() > b.size() ? a : b;
    // One encoding is a prefix of the other here. The shorter sorts first unless the rest of the
    // longer is all zeros: {01} comes before {01 02}, but {01} and {01 00} are equal. For two
    // identical encodings the range is empty, all_of gives true and the result is false, as
    // std::sort demands of a strict ordering.
    const bool paddingOnly = std::all_of(longer.begin() + static_cast<std::ptrdiff_t>(common),
                                         longer.end(), [](std::uint8_t byte) { return byte == 0; });
    return !paddingOnly && b.size() > a.size();
}

// Joins the recipients' encodings into one SET. An entry with a non-empty agreement is copied
// unchanged and its identity is not read; any other entry needs a non-null identity.
Bytes RecipientInfos(std::span<const EnvelopeRecipient> recipients, KeyTransport transport)
{
    std::vector<Bytes> infos;
    for (const EnvelopeRecipient& recipient : recipients) {
        infos.push_back(
            !recipient.agreement.empty()
                ? Bytes(recipient.agreement.begin(), recipient.agreement.end())
                : RecipientInfo(*recipient.identity, transport, recipient.encryptedKey));
    }
    // Sorting works on the finished encodings, so the caller's order is lost. Key transport
    // entries start with the SEQUENCE tag 0x30 and key agreement ones with 0xA1, which puts RSA
    // recipients first.
    std::sort(infos.begin(), infos.end(), DerSetOrder);
    Bytes all;
    for (const Bytes& info : infos) {
        der::Append(all, info);
    }
    Bytes set;
    der::AppendElement(set, der::kSet, all);
    return set;
}

// The content cipher's parameters: CBC's IV as an OCTET STRING (RFC 3370,
// RFC 3565); GCM's GCMParameters, the nonce and the tag's size, which is
// written since it is not the default of 12 (RFC 5084).
Bytes ContentAlgorithmIdentifier(const ContentAlgorithm& content, std::span<const std::uint8_t> iv)
{
    Bytes algorithm;
    der::Append(algorithm, content.oid);
    if (!content.authenticated()) {
        der::AppendElement(algorithm, der::kOctetString, iv);
    } else {
        Bytes parameters;
        der::AppendElement(parameters, der::kOctetString, iv);
        // A single content byte is enough for an INTEGER up to 127; from 128 on it would read as
        // negative. A tag size of 16 becomes 02 01 10.
        const std::array<std::uint8_t, 1> tagSize{static_cast<std::uint8_t>(content.tagSize)};
        der::AppendElement(parameters, der::kInteger, tagSize);
        der::AppendElement(algorithm, der::kSequence, parameters);
    }
    Bytes out;
    der::AppendElement(out, der::kSequence, algorithm);
    return out;
}

// encryptedContentInfo up to and including the header of encryptedContent.
Bytes EncryptedContentInfoStart(const ContentAlgorithm& content, std::span<const std::uint8_t> iv,
                                std::uint64_t contentLength)
{
    Bytes body;
    der::Append(body, kOidData);
    der::Append(body, ContentAlgorithmIdentifier(content, iv));
    // Only the header is written, with the ciphertext's length in it. The implicit [0] tag stands
    // in place of the OCTET STRING tag.
    der::AppendHeader(body, der::kContextPrimitive0, contentLength);

    Bytes out;
    // This length counts ciphertext that is not in the returned bytes. The tag is left out of it,
    // since the mac element follows this SEQUENCE and is not inside it.
    der::AppendHeader(out, der::kSequence, body.size() + contentLength);
    der::Append(out, body);
    return out;
}

// The mac element behind the content: OCTET STRING header and the tag.
constexpr std::uint64_t TrailerLength(const ContentAlgorithm& content)
{
    // The 2 is one tag byte and one length byte, which holds for tags up to 127 bytes. A 16-byte
    // tag gives 18, and this must match the size of what BuildEnvelopeTrailer returns.
    return content.authenticated() ? 2 + content.tagSize : 0;
}

// For ciphers without a bound of their own: no 64-bit length is greater than this.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
// GCM's counter runs out after 2^32 - 2 blocks of one nonce (NIST SP 800-38D).
constexpr std::uint64_t kLargestGcmPlain = (std::uint64_t{1} << 36) - 32;

// The 24 key bytes are three 8-byte DES keys with their parity bits included, hence desParity. A
// tagSize of 0 makes authenticated() false, which selects envelopedData, a bare IV as parameter
// and no trailer.
constexpr ContentAlgorithm kTripleDesCbc{.kind = ContentCipherKind::TripleDesCbc,
                                         .name = "DES-EDE3-CBC",
                                         .keySize = 24,
                                         .blockSize = 8,
                                         .ivSize = 8,
                                         .tagSize = 0,
                                         .padded = true,
                                         .desParity = true,
                                         .largestPlain = kNoLimit,
                                         .oid = kOidDesEde3Cbc};
// With padding and 16-byte blocks, 32 plain bytes become 48 encrypted ones, as a full block of
// padding is added.
constexpr ContentAlgorithm kAes256Cbc{.kind = ContentCipherKind::Aes256Cbc,
                                      .name = "AES-256-CBC",
                                      .keySize = 32,
                                      .blockSize = 16,
                                      .ivSize = 16,
                                      .tagSize = 0,
                                      .padded = true,
                                      .desParity = false,
                                      .largestPlain = kNoLimit,
                                      .oid = kOidAes256Cbc};
// A 12-byte nonce, as RFC 5084 recommends, and the full 16-byte tag.
constexpr ContentAlgorithm kAes256Gcm{.kind = ContentCipherKind::Aes256Gcm,
                                      .name = "AES-256-GCM",
                                      .keySize = 32,
                                      .blockSize = 16,
                                      .ivSize = 12,
                                      .tagSize = 16,
                                      .padded = false,
                                      .desParity = false,
                                      .largestPlain = kLargestGcmPlain,
                                      .oid = kOidAes256Gcm};

} // namespace

// Returns a reference to a constant with static lifetime, so callers may keep it. The return after
// the switch serves TripleDesCbc and also a value outside the enum.
const ContentAlgorithm& ContentAlgorithmOf(ContentCipherKind kind)
{
    switch (kind) {
    case ContentCipherKind::Aes256Cbc:
        return kAes256Cbc;
    case ContentCipherKind::Aes256Gcm:
        return kAes256Gcm;
    case ContentCipherKind::TripleDesCbc:
        break;
    }
    return kTripleDesCbc;
}

// Encodes everything up to the first ciphertext byte. The iv must have the size that content
// names, and encryptedContentLength is the length after padding.
Bytes BuildEnvelopeHeader(std::span<const EnvelopeRecipient> recipients, KeyTransport transport,
                          const ContentAlgorithm& content, std::span<const std::uint8_t> iv,
                          std::uint64_t encryptedContentLength)
{
    // authEnvelopedData's version is 0 whatever its recipients (RFC 5083),
    // without originatorInfo; envelopedData's is 2 with a key agreement.
    const bool agreement =
        !content.authenticated() &&
        std::any_of(recipients.begin(), recipients.end(),
                    [](const EnvelopeRecipient& r) { return !r.agreement.empty(); });
    Bytes envelopedStart;
    der::Append(envelopedStart, agreement ? std::span<const std::uint8_t>(kVersionTwo)
                                          : std::span<const std::uint8_t>(kVersionZero));
    der::Append(envelopedStart, RecipientInfos(recipients, transport));
    der::Append(envelopedStart, EncryptedContentInfoStart(content, iv, encryptedContentLength));

    // The lengths are summed from the inside out, since the size of each header depends on the
    // length it states. With 300 bytes of envelopedStart, 1000 of GCM ciphertext and an 18-byte
    // trailer, envelopedLength is 1318. Its header takes 4 bytes, so explicitLength is 1322, and
    // with the 13-byte type and another 4-byte header contentInfoLength is 1339.
    const std::uint64_t envelopedLength =
        envelopedStart.size() + encryptedContentLength + TrailerLength(content);
    const std::uint64_t explicitLength = der::HeaderSize(envelopedLength) + envelopedLength;
    const std::span<const std::uint8_t> contentType =
        content.authenticated() ? std::span<const std::uint8_t>(kOidAuthEnvelopedData)
                                : std::span<const std::uint8_t>(kOidEnvelopedData);
    const std::uint64_t contentInfoLength =
        contentType.size() + der::HeaderSize(explicitLength) + explicitLength;

    // Now the wrappers are written from the outside in, with the lengths found above. These
    // headers already count the ciphertext and the trailer, so a file cut short of either is not
    // valid DER.
    Bytes out;
    der::AppendHeader(out, der::kSequence, contentInfoLength);
    der::Append(out, contentType);
    der::AppendHeader(out, der::kContextConstructed0, explicitLength);
    der::AppendHeader(out, der::kSequence, envelopedLength);
    der::Append(out, envelopedStart);
    return out;
}

// The tag must be as long as the tagSize the header was built with, because the outer lengths
// already include it.
Bytes BuildEnvelopeTrailer(std::span<const std::uint8_t> tag)
{
    Bytes out;
    if (!tag.empty()) {
        der::AppendElement(out, der::kOctetString, tag);
    }
    return out;
}

// Walks the certificate by position and checks only its shape, not its signature or dates. out is
// written after the last check, so it keeps its old value when the result is false.
bool ExtractRecipientIdentity(std::span<const std::uint8_t> certificate, RecipientIdentity& out)
{
    const auto cert = der::ReadElement(certificate);
    if (!cert || cert->tag != der::kSequence) {
        return false;
    }
    der::Cursor certFields(cert->content);
    const auto tbs = certFields.Next();
    if (!tbs || tbs->tag != der::kSequence) {
        return false;
    }
    der::Cursor fields(tbs->content);
    // The version is optional and absent in a version 1 certificate. Skipping it blindly would
    // take the serial number for it and shift every later field.
    if (fields.PeekTag() == der::kContextConstructed0) {
        fields.Next(); // version
    }
    // Each Next moves to the following field, so the unused ones must be read too, in this order.
    // Their results are checked together below.
    const auto serial = fields.Next();
    const auto signature = fields.Next();
    const auto issuer = fields.Next();
    const auto validity = fields.Next();
    const auto subject = fields.Next();
    const auto publicKeyInfo = fields.Next();
    if (!serial || serial->tag != der::kInteger || !signature || !issuer ||
        issuer->tag != der::kSequence || !validity || !subject || !publicKeyInfo ||
        publicKeyInfo->tag != der::kSequence) {
        return false;
    }
    // A public key info starts with the SEQUENCE that names the key's algorithm.
    const auto keyAlgorithm = der::Cursor(publicKeyInfo->content).Next();
    if (!keyAlgorithm || keyAlgorithm->tag != der::kSequence) {
        return false;
    }
    // whole includes tag and length, so RecipientInfo can append these bytes unchanged. Keeping
    // the certificate's own encoding matters, as a recipient may compare the issuer byte by byte.
    // The copies do not depend on the certificate's buffer.
    out.issuer.assign(issuer->whole.begin(), issuer->whole.end());
    out.serialNumber.assign(serial->whole.begin(), serial->whole.end());
    return true;
}

} // namespace parcelock
