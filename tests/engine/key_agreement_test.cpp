// Elliptic-curve recipients: a P-256, P-384 or P-521 certificate gets a
// KeyAgreeRecipientInfo (ephemeral-static ECDH, the X9.63 KDF, AES key wrap)
// that OpenSSL opens, alone or beside an RSA recipient, in canonical DER; a
// key whose usage lacks keyAgreement, or another curve, is refused.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "envelope_layout.h"
#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
namespace {

// dhSinglePass-stdDH-sha256kdf-scheme and -sha384kdf-, id-aes128-wrap and id-aes256-wrap.
const ByteVector kSha256Kdf{0x06, 0x06, 0x2B, 0x81, 0x04, 0x01, 0x0B, 0x01};
// Differs from the SHA-256 identifier only in the last byte, so a search for one cannot be met by
// the other.
const ByteVector kSha384Kdf{0x06, 0x06, 0x2B, 0x81, 0x04, 0x01, 0x0B, 0x02};
const ByteVector kAes128Wrap{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x05};
const ByteVector kAes256Wrap{0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x2D};
// id-ecPublicKey with its parameters absent.
const ByteVector kEcPublicKey{0x30, 0x09, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};

// Looks for the bytes as one unbroken run at any offset. It proves that an encoded value is
// present, not that it stands in the right field.
bool Holds(const ByteVector& whole, const ByteVector& part)
{
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// The name does triple duty as certificate file name, subject and the text expected from curve().
// The pointers refer to the constants above.
struct Curve {
    const char* name;
    KeyKind kind;
    int bits;
    const ByteVector* kdf;
    const ByteVector* wrap;
};

// P-521 shares its KDF and key wrap with P-384, so these two rows differ only in key kind, name
// and size. The size is the exact 521 bits, not rounded up to whole bytes.
const Curve kCurves[] = {
    {"P-256", KeyKind::Ec, 256, &kSha256Kdf, &kAes128Wrap},
    {"P-384", KeyKind::EcP384, 384, &kSha384Kdf, &kAes256Wrap},
    {"P-521", KeyKind::EcP521, 521, &kSha384Kdf, &kAes256Wrap},
};

class KeyAgreement : public EngineTest {
protected:
    // The return type is qualified because the fixture's own Recipient() hides the class name. A
    // failed load is only noted with EXPECT, as a fatal assertion cannot be used in a function
    // that returns a value.
    parcelock::Recipient Loaded(const std::string& der)
    {
        const RecipientLoad load = LoadRecipient({der, "", false});
        EXPECT_TRUE(load.result.ok()) << load.result.message;
        return load.recipient;
    }
};

// Every curve × every content cipher × alone or beside an RSA recipient: each
// recipient's key opens the file with the openssl command and in process, and
// with Bouncy Castle where this build has it.
TEST_F(KeyAgreement, EveryCurveOpensAloneAndBesideRsa)
{
    // 70001 is one more than a multiple of both 8 and 16, so the last block is partial for 3DES
    // and AES alike and the CBC runs have to pad.
    const std::string plain = PatternBytes(70001, 5);
    WriteFile(m_dir / "in", plain);
    std::vector<TestCertificate> curves;
    // Per key, the files it must open with the second reader: one Java start each.
    std::vector<std::pair<const TestCertificate*, std::vector<std::string>>> forSecondReader;
    std::vector<std::string> rsaFiles;
    // Pointers and references to these elements are kept until the end of the test. Growing past
    // the reserved capacity would move the certificates and leave them dangling.
    curves.reserve(std::size(kCurves));
    for (const Curve& curve : kCurves) {
        const TestCertificate& ec = curves.emplace_back(MakeCertificate(
            m_dir.path(), curve.name, curve.kind, std::string("/CN=") + curve.name));
        // Refers into the vector, so it holds only until the next emplace_back. That comes with
        // the next curve, or after the loops for the RSA key, when this name is no longer used.
        auto& ecFiles = forSecondReader.emplace_back(&ec, std::vector<std::string>{}).second;
        const parcelock::Recipient loaded = Loaded(ec.der);
        EXPECT_EQ(loaded.keyType(), parcelock::KeyType::Ec);
        EXPECT_EQ(loaded.curve(), curve.name);
        EXPECT_EQ(loaded.keyBits(), curve.bits);
        EXPECT_FALSE(loaded.weakKey()) << "a curve is not measured as a modulus";
        for (const ContentCipherKind cipher :
             {ContentCipherKind::TripleDesCbc, ContentCipherKind::Aes256Cbc,
              ContentCipherKind::Aes256Gcm}) {
            // Three curves, three ciphers and two recipient lists make 18 files. Each curve's key
            // has to open six of them and the RSA key nine.
            for (const bool withRsa : {false, true}) {
                SCOPED_TRACE(std::string(curve.name) + (withRsa ? " with RSA" : " alone") +
                             (cipher == ContentCipherKind::TripleDesCbc ? ", 3DES"
                              : cipher == ContentCipherKind::Aes256Cbc  ? ", AES-CBC"
                                                                        : ", AES-GCM"));
                std::vector<parcelock::Recipient> recipients{loaded};
                if (withRsa) {
                    recipients.push_back(Loaded(Recipient().der));
                }
                EncryptOptions options;
                options.cipher = cipher;
                options.replace = Replace::Always();
                // Curve, cipher number and suffix keep the names apart, since the second reader
                // opens the files only after the loops have finished.
                const std::string out =
                    m_dir / (std::string(curve.name) + std::to_string(static_cast<int>(cipher)) +
                             (withRsa ? "rsa" : "") + ".encrypt");
                const EncryptResult result =
                    Encrypt(SourceFile{m_dir / "in"}, TargetFile{out},
                            std::span<const parcelock::Recipient>(recipients), options);
                ASSERT_TRUE(result.ok()) << result.message;

                const EnvelopeFields f = ParseEnvelope(ReadFile(out));
                ASSERT_TRUE(f.parsed);
                // envelopedData is version 2 with a key agreement; authEnvelopedData always 0.
                const std::uint8_t version = cipher == ContentCipherKind::Aes256Gcm ? 0 : 2;
                EXPECT_EQ(f.envelopedVersion, (ByteVector{0x02, 0x01, version}));
                ASSERT_EQ(f.recipientInfos.size(), recipients.size());
                // Found by its tag, 0xA1, and not by position: DER sorts the members of a SET OF
                // by their encoding, so the order need not be that of the recipients.
                const auto kari = std::find_if(
                    f.recipientInfos.begin(), f.recipientInfos.end(),
                    [](const ByteVector& info) { return !info.empty() && info[0] == 0xA1; });
                ASSERT_NE(kari, f.recipientInfos.end());
                // Skips the tag and the length. A length byte below 0x80 stands alone, giving 2;
                // otherwise its low seven bits count the bytes that follow, so 0x81 gives 3 and
                // 0x82 gives 4. The version INTEGER starts right after.
                const std::size_t header = ((*kari)[1] & 0x80) == 0 ? 2 : 2 + ((*kari)[1] & 0x7F);
                EXPECT_EQ((ByteVector(kari->begin() + static_cast<std::ptrdiff_t>(header),
                                      kari->begin() + static_cast<std::ptrdiff_t>(header) + 3)),
                          (ByteVector{0x02, 0x01, 0x03}))
                    << "version 3";
                EXPECT_TRUE(Holds(*kari, *curve.kdf));
                EXPECT_TRUE(Holds(*kari, *curve.wrap));
                // The sequence length 0x09 covers the object identifier and nothing more, so a
                // match also shows that no curve parameters were written.
                EXPECT_TRUE(Holds(*kari, kEcPublicKey));
                EXPECT_TRUE(ReencodesToItself(out)) << "not canonical DER";

                // With RSA beside it, each private key must open the same file alone, through the
                // command and in process.
                std::vector<const TestCertificate*> keys{&ec};
                if (withRsa) {
                    keys.push_back(&Recipient());
                }
                for (const TestCertificate* key : keys) {
                    const Decrypted command = DecryptWithOpenSsl(out, *key);
                    ASSERT_TRUE(command.ok) << command.error;
                    EXPECT_TRUE(command.bytes == plain);
                    const Decrypted inProcess = DecryptInProcess(out, *key);
                    ASSERT_TRUE(inProcess.ok) << inProcess.error;
                    EXPECT_TRUE(inProcess.bytes == plain);
                }
                ecFiles.push_back(out);
                if (withRsa) {
                    rsaFiles.push_back(out);
                }
            }
        }
    }
    if (!BouncyCastleInstalled()) {
        return;
    }
    // Added only now, when the list of RSA files is complete, because emplace_back copies it.
    forSecondReader.emplace_back(&Recipient(), rsaFiles);
    for (const auto& [key, files] : forSecondReader) {
        // One call takes the whole list for a key, and its results are matched to the files by
        // index.
        const std::vector<Decrypted> read = DecryptWithBouncyCastle(files, *key);
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE("Bouncy Castle: " + files[i] + " for " + key->pem);
            ASSERT_TRUE(read[i].ok) << read[i].error;
            EXPECT_TRUE(read[i].bytes == plain);
        }
    }
}

// An EC key must be allowed keyAgreement; keyEncipherment is RSA's bit and
// does not do. Other curves and other key types are refused with their own status.
TEST_F(KeyAgreement, KeyUsageAndCurveDecide)
{
    // The same EC kind appears with four usages, so those rows differ only in the extension. The
    // last two rows carry none, so key usage cannot be what refuses them.
    const struct {
        const char* name;
        KeyKind kind;
        const char* extension; // openssl req -addext; empty: none
        Status status;
        const char* message; // a part of it; "" when usable
    } cases[] = {
        {"no key usage", KeyKind::Ec, "", Status::Ok, ""},
        {"keyAgreement", KeyKind::Ec, "keyUsage=critical,keyAgreement", Status::Ok, ""},
        {"signing only", KeyKind::Ec, "keyUsage=critical,digitalSignature",
         Status::CertificateNotForEncryption, "its key usage lacks keyAgreement"},
        {"RSA's bit", KeyKind::Ec, "keyUsage=keyEncipherment", Status::CertificateNotForEncryption,
         "its key usage lacks keyAgreement"},
        {"secp256k1", KeyKind::EcSecp256k1, "", Status::CertificateCurveUnsupported,
         "on the curve secp256k1; only P-256, P-384 and P-521"},
        {"Ed25519", KeyKind::Ed25519, "", Status::CertificateNotRsa, "not an RSA key"},
    };
    WriteFile(m_dir / "in", "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty entry must add no option at all, so that the certificate really has no key
        // usage from this table.
        const std::string extra =
            *c.extension == 0 ? std::string() : "-addext " + ShellQuote(c.extension);
        const TestCertificate cert =
            MakeCertificate(m_dir.path(), c.name, c.kind, "/CN=Kurve", extra);
        // The certificate is loaded alone first and then used for a whole run; both ways must end
        // in the same status.
        const RecipientLoad load = LoadRecipient({cert.der, "", false});
        EXPECT_EQ(load.result.status, c.status) << load.result.message;
        EXPECT_EQ(load.recipient.subject(), "Kurve") << "described even when refused";
        const EncryptResult result = EncryptWith(m_dir / "in", m_dir / "out", cert.der);
        EXPECT_EQ(result.status, c.status) << result.message;
        // An empty text is found at position 0 of any string, so for usable certificates this
        // check passes whatever the message is.
        EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
        EXPECT_EQ(fs::exists(m_dir / "out"), c.status == Status::Ok);
        // Clears the output of an accepted row, so that the next row's existence check sees only
        // its own run. Removing a file that is not there is no error.
        fs::remove(m_dir / "out");
    }
}

} // namespace
} // namespace parcelock::test
