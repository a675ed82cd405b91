// The certificate path of an encryption run, fed arbitrary bytes: decoding, the
// recipient's identity and the message header, DER and PEM alike. Whatever the engine accepts as a
// certificate must come out as a CMS enveloped-data message addressed to exactly
// that certificate, by key transport and, for an elliptic-curve key the
// engine accepts, by key agreement too.

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "certificate_reader.h"
#include "envelope_format.h"
#include "fuzz_check.h"
#include "key_agreement.h"
#include "openssl_util.h"

namespace {

using parcelock::der::Bytes;

struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;

// The length of the RSA-encrypted content key: the modulus size for RSA keys,
// so the header's lengths are the real ones.
std::size_t EncryptedKeyLength(X509* certificate)
{
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    const int size = key != nullptr ? EVP_PKEY_get_size(key) : 0;
    ERR_clear_error();
    return size > 0 && size <= 2048 ? static_cast<std::size_t>(size) : 256;
}

// The message as the engine writes it: header, then the encrypted content.
Bytes BuildMessage(const parcelock::RecipientIdentity& recipient, std::size_t keyLength,
                   std::uint64_t plainLength, std::span<const std::uint8_t> agreement = {})
{
    const Bytes encryptedKey(keyLength, 0xA5);
    const parcelock::ContentAlgorithm& content =
        parcelock::ContentAlgorithmOf(parcelock::ContentCipherKind::TripleDesCbc);
    const std::array<std::uint8_t, 8> iv{1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint64_t contentLength =
        parcelock::EncryptedContentLength(plainLength, content.blockSize);
    const std::array recipients{parcelock::EnvelopeRecipient{&recipient, encryptedKey, agreement}};
    Bytes message = parcelock::BuildEnvelopeHeader(recipients, parcelock::KeyTransport::RsaPkcs1v15,
                                                   content, iv, contentLength);
    message.resize(message.size() + contentLength, 0x5A);
    return message;
}

void CheckMessageNamesRecipient(const Bytes& message, X509* certificate,
                                std::uint64_t contentLength)
{
    const unsigned char* cursor = message.data();
    const CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(message.size())));
    FUZZ_REQUIRE(cms != nullptr);
    FUZZ_REQUIRE(cursor == message.data() + message.size());
    FUZZ_REQUIRE(OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_enveloped);

    STACK_OF(CMS_RecipientInfo)* recipients = CMS_get0_RecipientInfos(cms.get());
    FUZZ_REQUIRE(recipients != nullptr && sk_CMS_RecipientInfo_num(recipients) == 1);
    CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(recipients, 0);
    FUZZ_REQUIRE(CMS_RecipientInfo_type(info) == CMS_RECIPINFO_TRANS);
    // Issuer and serial number name this certificate.
    FUZZ_REQUIRE(CMS_RecipientInfo_ktri_cert_cmp(info, certificate) == 0);

    // The key transport is named rsaEncryption with NULL parameters, whatever
    // the certificate's own encoding of its key algorithm.
    X509_ALGOR* keyAlgorithm = nullptr;
    FUZZ_REQUIRE(CMS_RecipientInfo_ktri_get0_algs(info, nullptr, nullptr, &keyAlgorithm) == 1);
    const ASN1_OBJECT* oid = nullptr;
    int parameterType = 0;
    X509_ALGOR_get0(&oid, &parameterType, nullptr, keyAlgorithm);
    FUZZ_REQUIRE(OBJ_obj2nid(oid) == NID_rsaEncryption);
    FUZZ_REQUIRE(parameterType == V_ASN1_NULL);

    ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
    FUZZ_REQUIRE(content != nullptr && *content != nullptr);
    FUZZ_REQUIRE(static_cast<std::uint64_t>(ASN1_STRING_length(*content)) == contentLength);
}

// An elliptic-curve certificate the engine accepts gets a KeyAgreeRecipientInfo
// that names it. The agreement may still fail on a point the library rejects:
// the engine then reports a failure, which is no fault.
void CheckKeyAgreement(const parcelock::RecipientCertificate& certificate,
                       std::uint64_t plainLength)
{
    EVP_PKEY* key = X509_get0_pubkey(certificate.x509.get());
    if (parcelock::KeyTypeOf(key) != parcelock::KeyType::Ec) {
        return;
    }
    const std::array<std::uint8_t, 24> contentKey{};
    Bytes agreement;
    if (!parcelock::AgreeContentKey(nullptr, key, certificate.identity, contentKey, agreement)) {
        return;
    }
    const Bytes message = BuildMessage(certificate.identity, 0, plainLength, agreement);
    const unsigned char* cursor = message.data();
    const CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(message.size())));
    FUZZ_REQUIRE(cms != nullptr);
    STACK_OF(CMS_RecipientInfo)* recipients = CMS_get0_RecipientInfos(cms.get());
    FUZZ_REQUIRE(recipients != nullptr && sk_CMS_RecipientInfo_num(recipients) == 1);
    CMS_RecipientInfo* info = sk_CMS_RecipientInfo_value(recipients, 0);
    FUZZ_REQUIRE(CMS_RecipientInfo_type(info) == CMS_RECIPINFO_AGREE);
    STACK_OF(CMS_RecipientEncryptedKey)* keys = CMS_RecipientInfo_kari_get0_reks(info);
    FUZZ_REQUIRE(keys != nullptr && sk_CMS_RecipientEncryptedKey_num(keys) == 1);
    FUZZ_REQUIRE(CMS_RecipientEncryptedKey_cert_cmp(sk_CMS_RecipientEncryptedKey_value(keys, 0),
                                                    certificate.x509.get()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Decoded as the engine decodes the certificate file's bytes: DER, or the
    // first certificate of a PEM file.
    parcelock::RecipientCertificate certificate;
    std::string reason;
    if (!parcelock::DecodeCertificate(nullptr, std::span<const std::uint8_t>(data, size),
                                      certificate, reason)) {
        ERR_clear_error();
        return 0;
    }

    // A few content lengths around the padding's block boundary.
    const std::uint64_t plainLength = size % 17;
    const Bytes message =
        BuildMessage(certificate.identity, EncryptedKeyLength(certificate.x509.get()), plainLength);
    CheckMessageNamesRecipient(message, certificate.x509.get(),
                               parcelock::EncryptedContentLength(plainLength, 8));
    // The key's kind, curve and usage decide; only a usable EC key goes on.
    if (parcelock::CheckRecipientKey(certificate).ok()) {
        CheckKeyAgreement(certificate, plainLength);
    }
    ERR_clear_error();
    return 0;
}
