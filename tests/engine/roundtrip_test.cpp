// Encrypt, then decrypt with two independent readers, and read the layout back.

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/objects.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "chunk_pipeline.h"
#include "envelope_format.h"
#include "tests/engine/cipher_reference.h"
#include "tests/engine/content_sizes.h"
#include "openssl_util.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/envelope_layout.h"

namespace parcelock::test {
using namespace std::string_literals;
namespace {

// The constants from here to kVersionZero are whole DER elements, tag and length included: here
// 0x06 is the tag, 0x09 the length, and nine bytes of value follow. The tests compare them with
// the fields of ParseEnvelope as they stand, so a constant cut down to its value would match
// nothing.
const ByteVector kEnvelopedDataOid{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                   0xF7, 0x0D, 0x01, 0x07, 0x03};
const ByteVector kAuthEnvelopedDataOid{0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                       0x0D, 0x01, 0x09, 0x10, 0x01, 0x17};
const ByteVector kDataOid{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
const ByteVector kDesEde3CbcOid{0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x07};
const ByteVector kAes256CbcOid{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x2A};
const ByteVector kAes256GcmOid{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x2E};
// A complete AlgorithmIdentifier: the SEQUENCE length 0x0D is 13, made of 11 bytes for the OID
// element and 2 for the NULL parameter 05 00. Comparing the whole element means that a message
// that leaves out the NULL fails the test.
const ByteVector kRsaEncryptionAlgorithm{0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                         0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
const ByteVector kVersionZero{0x02, 0x01, 0x00};

// One field of the certificate, in its DER encoding.
template <class Encode>
ByteVector FieldOf(const std::string& derCertificate, Encode encode)
{
    // d2i_X509 moves the pointer it is given past the bytes it has read, so it gets a local copy
    // of the pointer.
    const auto* p = reinterpret_cast<const unsigned char*>(derCertificate.data());
    const ossl::X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(derCertificate.size())));
    unsigned char* out = nullptr;
    // With out null on entry, OpenSSL's i2d functions allocate the buffer themselves and return
    // its length, so encode must be an i2d call or behave like one.
    const int n = encode(cert.get(), &out);
    // The bytes are copied before the OpenSSL buffer is released, and that buffer has to go back
    // through OPENSSL_free.
    ByteVector bytes(out, out + n);
    OPENSSL_free(out);
    return bytes;
}

ByteVector IssuerOf(const std::string& derCertificate)
{
    // The name returned by X509_get_issuer_name still belongs to the certificate, so it is encoded
    // while FieldOf holds the certificate and is not freed here.
    return FieldOf(derCertificate, [](X509* cert, unsigned char** out) {
        return i2d_X509_NAME(X509_get_issuer_name(cert), out);
    });
}

ByteVector SerialOf(const std::string& derCertificate)
{
    // The INTEGER is encoded with its tag and length, the form in which the tests compare it with
    // serialNumber of the parsed envelope.
    return FieldOf(derCertificate, [](X509* cert, unsigned char** out) {
        return i2d_ASN1_INTEGER(X509_get0_serialNumber(cert), out);
    });
}

// Puts a carriage return before each line feed, so "a\nb" becomes "a\r\nb". The text must have
// bare line feeds: an existing "\r\n" would come out as "\r\r\n".
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Unwraps a content key with the recipient's private key, so that tests can look at the key
// itself. keyPem is the path of the PEM file, not its text. The padding is fixed to PKCS #1 v1.5,
// so a key wrapped with OAEP cannot be read this way. When decryption fails the result is empty,
// which callers see as a wrong key size.
ByteVector DecryptKey(const ByteVector& encryptedKey, const std::string& keyPem)
{
    FILE* file = std::fopen(keyPem.c_str(), "r");
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    // 512 bytes hold the output for an RSA modulus of up to 4096 bits.
    ByteVector out(512);
    // Goes in as the room in the buffer and comes back as the number of bytes written, which the
    // resize below depends on.
    std::size_t length = out.size();
    // The order matters: the padding can be set only after the context has been initialised for
    // decryption, and the chain stops at the first step that fails.
    const bool ok =
        EVP_PKEY_decrypt_init(ctx) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_decrypt(ctx, out.data(), &length, encryptedKey.data(), encryptedKey.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    out.resize(ok ? length : 0);
    return out;
}

// The SHA-256 of a file as the system's own tool reads it from disk.
std::string Sha256Sum(const std::string& path)
{
    // The tool prints the hash, then a space and the file name, so the text before the first space
    // is the hash. If the command fails, its output is returned instead, and the failed comparison
    // then shows it.
    const CommandResult run = RunShell("sha256sum " + ShellQuote(path));
    return run.status == 0 ? run.output.substr(0, run.output.find(' ')) : run.output;
}

// The cipher chosen; a table's rows write one target in turn. AES writes on
// a second thread, Triple DES on one.
EncryptOptions WithCipher(ContentCipherKind kind)
{
    // Replace::Always is needed because the tests loop over ciphers or key transports and write
    // the same target path each time.
    EncryptOptions options;
    options.cipher = kind;
    options.secondCore = SecondCore::Use;
    options.replace = Replace::Always();
    return options;
}

// The sizes that the independent readers see as well, with each cipher: empty, shorter than a
// block, one chunk and a byte, several chunks and a short tail. Every size is decrypted in the
// test process; the readers' own programs run in the build with the default cipher only.
constexpr std::size_t kExternalReaderSizes[] = {0, 17, kChunkSize + 1, 3 * kChunkSize + 5};

// Tells whether the readers that run as separate programs take part for this size. It looks for
// the exact size in the list, so a new size in the suite is left to the in-process reader until it
// is added there too.
bool ExternalReadersRead(std::size_t size)
{
#ifdef PARCELOCK_TEST_EXTERNAL_READERS
    return std::find(std::begin(kExternalReaderSizes), std::end(kExternalReaderSizes), size) !=
           std::end(kExternalReaderSizes);
#else
    (void)size;
    // Without the build switch no size qualifies, and ExpectReadersGetBack is left with
    // CMS_decrypt alone.
    return false;
#endif
}

// Every reader of the cipher's form gets the plain bytes back from the file:
// NSS and gpgsm 2.2 read no authenticated-enveloped-data, Bouncy Castle does.
void ExpectReadersGetBack(const std::string& encrypted, const TestCertificate& recipient,
                          const std::string& plain, ContentCipherKind kind)
{
    using Reader = Decrypted (*)(const std::string&, const TestCertificate&);
    // The in-process reader stands outside the condition below, so each call checks at least one
    // decryption whatever the size and the build.
    std::vector<std::pair<const char*, Reader>> readers{{"CMS_decrypt", DecryptInProcess}};
    if (ExternalReadersRead(plain.size())) {
        readers.emplace_back("openssl cms", DecryptWithOpenSsl);
        if (!ContentAlgorithmOf(kind).authenticated()) {
            readers.insert(readers.end(),
                           {{"NSS cmsutil", DecryptWithNss}, {"gpgsm", DecryptWithGpgsm}});
        }
    }
    // The names serve as trace text, so a failure says which reader it came from.
    for (const auto& [name, decrypt] : readers) {
        SCOPED_TRACE(name);
        const Decrypted back = decrypt(encrypted, recipient);
        // ASSERT_TRUE returns from this helper, not from the test that called it: the remaining
        // readers are skipped, but the caller carries on with its next checks.
        ASSERT_TRUE(back.ok) << back.error;
        // Compared as a bool so that a mismatch does not print the binary contents of both
        // strings.
        EXPECT_TRUE(back.bytes == plain) << name << " returned other bytes";
    }
}

// The parameter is a pair of cipher and plaintext size; the fixture itself, with its directory and
// recipient, comes from EngineTest.
class RoundTripTest
    : public EngineTest,
      public ::testing::WithParamInterface<std::tuple<ContentCipherKind, std::size_t>> {};

TEST_P(RoundTripTest, EveryReaderGetsTheSourceBack)
{
    const auto [kind, size] = GetParam();
    const std::string plain = PatternBytes(size, static_cast<unsigned>(size));
    WriteFile(m_dir / "plain.dat", plain);

    const EncryptResult result =
        EncryptForSuite(m_dir / "plain.dat", m_dir / "plain.encrypt", WithCipher(kind));
    ASSERT_TRUE(result.ok()) << result.message;
    // Success carries no message, so leftover text counts as a failure even when the status is
    // good.
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.sourceSize, size);
    // Hashed while written, yet the same as the file on disk: header and content.
    EXPECT_EQ(result.targetSha256, Sha256Sum(m_dir / "plain.encrypt"));
    ExpectReadersGetBack(m_dir / "plain.encrypt", Recipient(), plain, kind);

    const EnvelopeFields fields = ParseEnvelope(ReadFile(m_dir / "plain.encrypt"));
    ASSERT_TRUE(fields.parsed);
    const ContentAlgorithm& algorithm = ContentAlgorithmOf(kind);
    const std::size_t block = algorithm.blockSize;
    // Padding adds at least one byte, so a full block is added when the size is already a multiple
    // of the block. With 16-byte blocks, 0 gives 16, 16 gives 32 and 17 gives 16 * (1 + 1) = 32.
    // Without padding the encrypted content is as long as the source.
    EXPECT_EQ(fields.encryptedContent.size(), algorithm.padded ? block * (size / block + 1) : size);
    // Holds for the unauthenticated ciphers as well: they have a tag size of 0 and the parsed mac
    // is empty.
    EXPECT_EQ(fields.mac.size(), algorithm.tagSize);
}

// Runs each cipher with each size. The generator joins the cipher name and the size with an
// underscore; GoogleTest needs these names to be unique and made of letters, digits and
// underscores, so CipherName must keep to those characters.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTripTest,
                         ::testing::Combine(::testing::ValuesIn(kContentCiphers),
                                            ::testing::ValuesIn(kContentSizes)),
                         [](const auto& param) {
                             return std::string(CipherName(std::get<0>(param.param))) + "_" +
                                    std::to_string(std::get<1>(param.param));
                         });

// GCM's form: authEnvelopedData, GCMParameters with the nonce and a tag
// size of 16 written out (12 is the default), and the 16-byte mac at the end.
TEST_F(EngineTest, LayoutFollowsTheEnvelopedDataStructure)
{
    struct Row {
        ContentCipherKind kind;
        // The references point to the constants at namespace scope, which outlive the rows.
        const ByteVector& contentType;
        const ByteVector& algorithm;
        std::size_t ivSize;
        // The whole INTEGER element as written in the parameters, or empty for the CBC ciphers,
        // which have no such field.
        ByteVector tagLength;
        std::size_t contentSize; // of 11 plain bytes
        bool hasMac;
        std::size_t macSize;
    };
    // The content sizes follow from 11 plain bytes: blocks of 8 give 8 * (11 / 8 + 1) = 16, blocks
    // of 16 give 16 * (0 + 1) = 16, and GCM keeps 11.
    const std::vector<Row> rows{
        {ContentCipherKind::TripleDesCbc, kEnvelopedDataOid, kDesEde3CbcOid, 8, {}, 16, false, 0},
        {ContentCipherKind::Aes256Cbc, kEnvelopedDataOid, kAes256CbcOid, 16, {}, 16, false, 0},
        {ContentCipherKind::Aes256Gcm,
         kAuthEnvelopedDataOid,
         kAes256GcmOid,
         12,
         {0x02, 0x01, 0x10},
         11,
         true,
         16}};
    // The s suffix keeps the zero byte in the middle, so the file has 5 + 1 + 5 = 11 bytes. As a
    // plain C string it would end after "hello" and the sizes in the rows would be wrong.
    WriteFile(m_dir / "in", "hello\0world"s);
    for (const Row& row : rows) {
        SCOPED_TRACE(CipherName(row.kind));
        const EncryptResult result =
            EncryptForSuite(m_dir / "in", m_dir / "out", WithCipher(row.kind));
        ASSERT_TRUE(result.ok()) << result.message;

        const EnvelopeFields f = ParseEnvelope(ReadFile(m_dir / "out"));
        ASSERT_TRUE(f.parsed);
        EXPECT_FALSE(f.trailingBytes);
        EXPECT_EQ(f.contentType, row.contentType);
        EXPECT_EQ(f.envelopedVersion, kVersionZero);
        EXPECT_EQ(f.recipientCount, 1);
        // Version 0 is the form that names the recipient by issuer and serial number, which is why
        // the issuer is compared next.
        EXPECT_EQ(f.recipientVersion, kVersionZero);
        EXPECT_EQ(f.issuer, IssuerOf(ReadFile(Recipient().der)));
        EXPECT_EQ(f.keyAlgorithm, kRsaEncryptionAlgorithm);
        EXPECT_EQ(f.encryptedKey.size(), 256u); // the 2048-bit modulus
        EXPECT_EQ(f.dataType, kDataOid);
        EXPECT_EQ(f.contentAlgorithm, row.algorithm);
        EXPECT_EQ(f.iv.size(), row.ivSize);
        EXPECT_EQ(f.tagLength, row.tagLength);
        // 0x80 is context tag 0 in its primitive form: the encrypted content is one string of
        // definite length. Content split into several segments would carry the constructed tag
        // 0xA0.
        EXPECT_EQ(f.contentTag, 0x80);
        EXPECT_EQ(f.encryptedContent.size(), row.contentSize);
        EXPECT_EQ(f.hasMac, row.hasMac);
        EXPECT_EQ(f.mac.size(), row.macSize);
    }
}

// Unwraps the content key from the finished message, so the check covers the key that a recipient
// really gets and not a value reported by the engine.
TEST_F(EngineTest, ContentKeyHasTheCiphersSizeAndDesKeysHaveOddParity)
{
    WriteFile(m_dir / "in", "parity");
    for (const ContentCipherKind kind : kContentCiphers) {
        SCOPED_TRACE(CipherName(kind));
        const EncryptResult result = EncryptForSuite(m_dir / "in", m_dir / "out", WithCipher(kind));
        ASSERT_TRUE(result.ok()) << result.message;

        const EnvelopeFields f = ParseEnvelope(ReadFile(m_dir / "out"));
        const ByteVector key = DecryptKey(f.encryptedKey, Recipient().key);
        // Also catches a failed unwrapping, since DecryptKey then returns no bytes. It has to stop
        // the round here, because the parity loop would pass over an empty key without checking
        // anything.
        ASSERT_EQ(key.size(), ContentAlgorithmOf(kind).keySize);
        if (kind == ContentCipherKind::TripleDesCbc) {
            for (std::size_t i = 0; i < key.size(); ++i) {
                // DES uses the lowest bit of each key byte as parity, so the number of set bits
                // must be odd: 0x10 has one and passes, 0x11 has two and fails.
                EXPECT_EQ(__builtin_popcount(key[i]) % 2, 1) << "byte " << i;
            }
        }
    }
}

// A certificate may encode rsaEncryption without the NULL parameter; the
// message still names the key transport in the one form strict readers take.
TEST_F(EngineTest, KeyTransportIsWrittenCanonicallyWhateverTheCertificateSays)
{
    // The certificate is checked first and used afterwards. If it did carry the NULL parameter,
    // the comparison with kRsaEncryptionAlgorithm would pass even for an engine that copies the
    // algorithm from the certificate.
    const TestCertificate bare = MakeCertificateWithBareRsaAlgorithm(m_dir.path(), "bare");
    {
        // The certificate really lacks the parameter.
        const std::string der = ReadFile(bare.der);
        const auto* p = reinterpret_cast<const unsigned char*>(der.data());
        const ossl::X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
        ASSERT_NE(cert, nullptr);
        int parameterType = 0;
        // Filled with a pointer into the certificate, so it is not freed and is valid only while
        // cert lives.
        X509_ALGOR* algorithm = nullptr;
        ASSERT_EQ(X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &algorithm,
                                         X509_get_X509_PUBKEY(cert.get())),
                  1);
        X509_ALGOR_get0(nullptr, &parameterType, nullptr, algorithm);
        // An absent parameter is reported as V_ASN1_UNDEF; an explicit NULL would be V_ASN1_NULL.
        ASSERT_EQ(parameterType, V_ASN1_UNDEF);
    }
    const std::string plain = PatternBytes(5000);
    WriteFile(m_dir / "in", plain);
    for (const ContentCipherKind kind : kContentCiphers) {
        SCOPED_TRACE(CipherName(kind));
        const EncryptResult result =
            EncryptWith(m_dir / "in", m_dir / "out", bare.der, "", WithCipher(kind));
        ASSERT_TRUE(result.ok()) << result.message;
        // The expected bytes include the NULL that the certificate lacks, so the field cannot have
        // been copied from it.
        EXPECT_EQ(ParseEnvelope(ReadFile(m_dir / "out")).keyAlgorithm, kRsaEncryptionAlgorithm);
        ExpectReadersGetBack(m_dir / "out", bare, plain, kind);
    }
}

// The OAEP key transport as RFC 4055 and RFC 5754 give it: SHA-256 for the
// hash and for MGF1, each with its parameters absent, and the default label
// left out; read back by OpenSSL's own decoder and decrypted by its CMS and by
// Bouncy Castle.
TEST_F(EngineTest, OaepKeyTransportIsNamedWithSha256AndReadersOpenIt)
{
    const std::string plain = PatternBytes(70000);
    WriteFile(m_dir / "in", plain);
    std::vector<std::string> files;
    for (const ContentCipherKind kind : kContentCiphers) {
        SCOPED_TRACE(CipherName(kind));
        EncryptOptions options = WithCipher(kind);
        options.keyTransport = KeyTransport::RsaOaep;
        // One file for each cipher, because Bouncy Castle reads them together after the loop; a
        // shared name would leave only the last one to read.
        const std::string out = m_dir / ("oaep-" + std::string(CipherName(kind)));
        const EncryptResult result = EncryptForSuite(m_dir / "in", out, options);
        ASSERT_TRUE(result.ok()) << result.message;

        const EnvelopeFields f = ParseEnvelope(ReadFile(out));
        ASSERT_TRUE(f.parsed);
        // Points into f.keyAlgorithm, and d2i moves it forward while decoding.
        const unsigned char* p = f.keyAlgorithm.data();
        const std::unique_ptr<X509_ALGOR, decltype(&X509_ALGOR_free)> algorithm(
            d2i_X509_ALGOR(nullptr, &p, static_cast<long>(f.keyAlgorithm.size())), X509_ALGOR_free);
        ASSERT_NE(algorithm, nullptr);
        const ASN1_OBJECT* oid = nullptr;
        int parameterType = 0;
        const void* parameter = nullptr;
        // The OID and the parameter remain part of algorithm, which therefore has to stay alive
        // through the checks below.
        X509_ALGOR_get0(&oid, &parameterType, &parameter, algorithm.get());
        ASSERT_EQ(OBJ_obj2nid(oid), NID_rsaesOaep);
        ASSERT_EQ(parameterType, V_ASN1_SEQUENCE);
        // For a SEQUENCE parameter OpenSSL hands back the still encoded bytes in an ASN1_STRING,
        // so the OAEP parameters need a second decoding step.
        const auto* sequence = static_cast<const ASN1_STRING*>(parameter);
        const unsigned char* q = ASN1_STRING_get0_data(sequence);
        const std::unique_ptr<RSA_OAEP_PARAMS, decltype(&RSA_OAEP_PARAMS_free)> params(
            d2i_RSA_OAEP_PARAMS(nullptr, &q, ASN1_STRING_length(sequence)), RSA_OAEP_PARAMS_free);
        ASSERT_NE(params, nullptr);
        // A missing hash would stand for the default, SHA-1, so the field must be present before
        // its OID is read. The same goes for the mask generation function below.
        ASSERT_NE(params->hashFunc, nullptr);
        X509_ALGOR_get0(&oid, &parameterType, nullptr, params->hashFunc);
        EXPECT_EQ(OBJ_obj2nid(oid), NID_sha256);
        EXPECT_EQ(parameterType, V_ASN1_UNDEF);
        ASSERT_NE(params->maskGenFunc, nullptr);
        // MGF1 has its own hash as parameter, one more AlgorithmIdentifier nested inside. It is
        // decoded separately because it can differ from the hash above, and a reader needs both to
        // match.
        X509_ALGOR_get0(&oid, &parameterType, &parameter, params->maskGenFunc);
        EXPECT_EQ(OBJ_obj2nid(oid), NID_mgf1);
        ASSERT_EQ(parameterType, V_ASN1_SEQUENCE);
        const auto* maskHash = static_cast<const ASN1_STRING*>(parameter);
        const unsigned char* r = ASN1_STRING_get0_data(maskHash);
        const std::unique_ptr<X509_ALGOR, decltype(&X509_ALGOR_free)> mgfHash(
            d2i_X509_ALGOR(nullptr, &r, ASN1_STRING_length(maskHash)), X509_ALGOR_free);
        ASSERT_NE(mgfHash, nullptr);
        X509_ALGOR_get0(&oid, &parameterType, nullptr, mgfHash.get());
        EXPECT_EQ(OBJ_obj2nid(oid), NID_sha256);
        EXPECT_EQ(parameterType, V_ASN1_UNDEF);
        // Null means that the field was left out, which stands for the empty label.
        EXPECT_EQ(params->pSourceFunc, nullptr);

        const Decrypted back = DecryptWithOpenSsl(out, Recipient());
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_TRUE(back.bytes == plain);
        files.push_back(out);
    }
    // Where Bouncy Castle is not installed this part is passed over without failing the test; the
    // OpenSSL decryption in the loop has run by then.
    if (BouncyCastleInstalled()) {
        const std::vector<Decrypted> read = DecryptWithBouncyCastle(files, Recipient());
        // The results are matched to the files by position, so read must keep the order of files.
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE("Bouncy Castle: " + files[i]);
            ASSERT_TRUE(read[i].ok) << read[i].error;
            EXPECT_TRUE(read[i].bytes == plain);
        }
    }
}

// Several recipients share one content key, each with its own RecipientInfo,
// in the order DER gives a SET OF; each one's own key opens the file.
TEST_F(EngineTest, EveryRecipientOfSeveralOpensTheFile)
{
    const TestCertificate archive =
        MakeCertificate(m_dir.path(), "archive", KeyKind::Rsa, "/O=Eget arkiv/CN=Arkiv");
    const TestCertificate other = MakeCertificate(m_dir.path(), "other", KeyKind::Rsa, "/CN=A");
    // Inside the fixture Recipient is the function that returns the suite's certificate, so the
    // engine's type has to be written with its namespace.
    std::vector<parcelock::Recipient> recipients;
    for (const std::string& der : {Recipient().der, archive.der, other.der}) {
        const RecipientLoad load = LoadRecipient({der, "", false});
        ASSERT_TRUE(load.result.ok()) << load.result.message;
        recipients.push_back(load.recipient);
    }
    const std::string plain = PatternBytes(20000);
    WriteFile(m_dir / "in", plain);
    // Both transports write to the same target; the second run relies on the replace option set by
    // WithCipher.
    for (const KeyTransport transport : {KeyTransport::RsaPkcs1v15, KeyTransport::RsaOaep}) {
        EncryptOptions options = WithCipher(ContentCipherKind::Aes256Cbc);
        options.keyTransport = transport;
        const EncryptResult result =
            Encrypt(SourceFile{m_dir / "in"}, TargetFile{m_dir / "out"},
                    std::span<const parcelock::Recipient>(recipients), options);
        ASSERT_TRUE(result.ok()) << result.message;
        const EnvelopeFields f = ParseEnvelope(ReadFile(m_dir / "out"));
        ASSERT_TRUE(f.parsed);
        ASSERT_EQ(f.recipientCount, 3);
        // The order is that of the encoded entries, not the order in which the recipients were
        // passed, so no entry may be assumed to belong to a given certificate.
        EXPECT_TRUE(std::is_sorted(f.recipientInfos.begin(), f.recipientInfos.end()));
        // is_sorted accepts equal neighbours, so this also rules out the first entry being written
        // twice.
        EXPECT_NE(f.recipientInfos[0], f.recipientInfos[1]);
        for (const TestCertificate* each : {&Recipient(), &archive, &other}) {
            SCOPED_TRACE(each->der);
            const Decrypted back = DecryptWithOpenSsl(m_dir / "out", *each);
            ASSERT_TRUE(back.ok) << back.error;
            EXPECT_TRUE(back.bytes == plain);
        }
    }
    // One recipient that cannot be used fails the run: nobody is left out silently.
    const TestCertificate ec = MakeCertificate(m_dir.path(), "ed25519", KeyKind::Ed25519);
    // Takes the recipient without looking at the load result: the point is that Encrypt itself
    // refuses, although the three recipients before this one are usable.
    recipients.push_back(LoadRecipient({ec.der, "", false}).recipient);
    // The last successful run left this file behind. It has to go, or the check that the refused
    // run leaves no target would fail on the old one.
    fs::remove(m_dir / "out");
    const EncryptResult refused = Encrypt(SourceFile{m_dir / "in"}, TargetFile{m_dir / "out"},
                                          std::span<const parcelock::Recipient>(recipients));
    EXPECT_EQ(refused.status, Status::CertificateNotRsa);
    EXPECT_FALSE(fs::exists(m_dir / "out"));
    // An empty list is refused as well, since nobody could open the result.
    EXPECT_EQ(Encrypt(SourceFile{m_dir / "in"}, TargetFile{m_dir / "out"},
                      std::span<const parcelock::Recipient>())
                  .status,
              Status::CertificateInvalid);
}

// The same source and recipient give a fresh key and IV each time. The lengths still agree,
// because they depend on the sizes of the parts and not on their values.
TEST_F(EngineTest, TwoEncryptionsDifferInKeyIvAndContentButNotLength)
{
    WriteFile(m_dir / "in", PatternBytes(1000));
    const EncryptResult a = EncryptForSuite(m_dir / "in", m_dir / "a");
    ASSERT_TRUE(a.ok()) << a.message;
    const EncryptResult b = EncryptForSuite(m_dir / "in", m_dir / "b");
    ASSERT_TRUE(b.ok()) << b.message;
    EXPECT_NE(a.targetSha256, b.targetSha256);

    const std::string bytesA = ReadFile(m_dir / "a");
    const std::string bytesB = ReadFile(m_dir / "b");
    EXPECT_EQ(bytesA.size(), bytesB.size());
    const EnvelopeFields fa = ParseEnvelope(bytesA);
    const EnvelopeFields fb = ParseEnvelope(bytesB);
    // Two failed unwrappings would both be empty and therefore equal, so this check cannot pass on
    // them.
    EXPECT_NE(DecryptKey(fa.encryptedKey, Recipient().key),
              DecryptKey(fb.encryptedKey, Recipient().key));
    EXPECT_NE(fa.iv, fb.iv);
    EXPECT_NE(fa.encryptedContent, fb.encryptedContent);
    // Issuer and serial number come from the certificate, so they are the fields that must not
    // change between runs.
    EXPECT_EQ(fa.issuer, fb.issuer);
    EXPECT_EQ(fa.serialNumber, fb.serialNumber);
}

// The plus sign in the subject puts O and OU into one multi-valued name component, and the letters
// go beyond ASCII. Building the name anew could change a string type or the order of the values,
// so the issuer must match the certificate's own encoding.
TEST_F(EngineTest, NonAsciiMultiValuedIssuerIsCopiedByteForByte)
{
    const TestCertificate cert =
        MakeCertificate(m_dir.path(), "nordic", KeyKind::Rsa,
                        "/C=NO/O=Blåbær Økonomi AS+OU=Ærlig avdeling/CN=Test");
    WriteFile(m_dir / "in", "bytes for an authority");
    const EncryptResult result = EncryptWith(m_dir / "in", m_dir / "out", cert.der);
    ASSERT_TRUE(result.ok()) << result.message;

    EXPECT_EQ(ParseEnvelope(ReadFile(m_dir / "out")).issuer, IssuerOf(ReadFile(cert.der)));
    // A reader finds its recipient entry by issuer and serial number, so decryption also shows
    // that a program other than OpenSSL recognises the copied name.
    const Decrypted viaNss = DecryptWithNss(m_dir / "out", cert);
    ASSERT_TRUE(viaNss.ok) << viaNss.error;
    EXPECT_EQ(viaNss.bytes, "bytes for an authority");
    const Decrypted viaOpenSsl = DecryptWithOpenSsl(m_dir / "out", cert);
    ASSERT_TRUE(viaOpenSsl.ok) << viaOpenSsl.error;
}

TEST_F(EngineTest, PemCertificatesWorkAsTheirDer)
{
    const TestCertificate nordic =
        MakeCertificate(m_dir.path(), "nordic", KeyKind::Rsa,
                        "/C=NO/O=Blåbær Økonomi AS+OU=Ærlig avdeling/CN=Test");
    // Made with RsaOwnKey because its key must fail to open the files below, as in
    // WrongRecipientCannotDecrypt.
    const TestCertificate other =
        MakeCertificate(m_dir.path(), "other", KeyKind::RsaOwnKey, "/CN=Other");
    const std::string pem = ReadFile(nordic.pem);
    struct Row {
        const char* name;
        std::string certificateBytes;
    };
    // The rows give the same certificate as DER, as plain PEM, with text before the BEGIN line,
    // with CRLF line ends, and with a second certificate after it. In the last row the first
    // certificate has to win.
    const std::vector<Row> rows{
        {"Der", ReadFile(nordic.der)},
        {"Pem", pem},
        {"PemAfterText", "Certificate:\n    Subject: C=NO, CN=Test\n" + pem},
        {"PemWithCrLf", WithCrLf(pem)},
        {"FirstOfTwoPem", pem + ReadFile(other.pem)},
    };
    WriteFile(m_dir / "in", "bytes for a PEM recipient");
    EncryptOptions replace;
    replace.replace = Replace::Always();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row overwrites the same file name, so the name gives no hint of the encoding and
        // the contents have to decide.
        WriteFile(m_dir / "recipient.crt", row.certificateBytes);
        const EncryptResult result =
            EncryptWith(m_dir / "in", m_dir / "out", m_dir / "recipient.crt", "", replace);
        ASSERT_TRUE(result.ok()) << result.message;

        // The recipient is named with the bytes of the certificate's own DER.
        const EnvelopeFields fields = ParseEnvelope(ReadFile(m_dir / "out"));
        ASSERT_TRUE(fields.parsed);
        EXPECT_EQ(fields.issuer, IssuerOf(ReadFile(nordic.der)));
        EXPECT_EQ(fields.serialNumber, SerialOf(ReadFile(nordic.der)));
        const Decrypted back = DecryptWithOpenSsl(m_dir / "out", nordic);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.bytes, "bytes for a PEM recipient");
        // Matters most for FirstOfTwoPem: the second certificate in the file must not become a
        // recipient, or its key would open the message.
        EXPECT_FALSE(DecryptWithOpenSsl(m_dir / "out", other).ok);
    }
}

// The counterpart of the round trips: a valid certificate and key that the message was not
// encrypted for must not give the content back.
TEST_F(EngineTest, WrongRecipientCannotDecrypt)
{
    const TestCertificate other = MakeCertificate(m_dir.path(), "other", KeyKind::RsaOwnKey);
    WriteFile(m_dir / "in", "secret");
    const EncryptResult result = EncryptForSuite(m_dir / "in", m_dir / "out");
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_FALSE(DecryptWithOpenSsl(m_dir / "out", other).ok);
}

} // namespace
} // namespace parcelock::test
