// Every form of the message against readers that share no code with the engine: AES-256-GCM
// with each key transport and with two recipients opens byte for byte and refuses any changed
// byte; every form is canonical DER; GCM's layout is the one `openssl cms` writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>

#include "chunk_pipeline.h"
#include "envelope_format.h"
#include "tests/engine/cipher_reference.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/envelope_layout.h"
#include "tests/engine/strict_der.h"

namespace parcelock::test {
namespace {

struct Form {
    const char* name;
    ContentCipherKind cipher;
    KeyTransport transport;
    bool twoRecipients; // the suite's recipient and an archive copy with a key of its own
};

std::vector<Form> EveryForm()
{
    std::vector<Form> forms;
    for (const ContentCipherKind cipher : kContentCiphers) {
        for (const KeyTransport transport : {KeyTransport::RsaPkcs1v15, KeyTransport::RsaOaep}) {
            for (const bool two : {false, true}) {
                forms.push_back({"", cipher, transport, two});
            }
        }
    }
    return forms;
}

constexpr Form kGcmForms[] = {
    {"GcmPkcs1", ContentCipherKind::Aes256Gcm, KeyTransport::RsaPkcs1v15, false},
    {"GcmOaep", ContentCipherKind::Aes256Gcm, KeyTransport::RsaOaep, false},
    {"GcmPkcs1TwoRecipients", ContentCipherKind::Aes256Gcm, KeyTransport::RsaPkcs1v15, true},
    {"GcmOaepTwoRecipients", ContentCipherKind::Aes256Gcm, KeyTransport::RsaOaep, true},
};

std::string FormName(const Form& form)
{
    return std::string(CipherName(form.cipher)) +
           (form.transport == KeyTransport::RsaOaep ? "/oaep" : "/pkcs1") +
           (form.twoRecipients ? "/two recipients" : "/one recipient");
}

bool ExternalReaders()
{
#ifdef PARCELOCK_TEST_EXTERNAL_READERS
    return true;
#else
    return false;
#endif
}

std::span<const std::uint8_t> AsBytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class MessageFormsTest : public EngineTest {
protected:
    void SetUp() override
    {
        m_archive = MakeCertificate(m_dir.path(), "archive", KeyKind::RsaOwnKey, "/O=Eget arkiv");
    }

    // The form's certificates: the suite's recipient first.
    std::vector<const TestCertificate*> Certificates(const Form& form) const
    {
        std::vector<const TestCertificate*> all{&Recipient()};
        if (form.twoRecipients) {
            all.push_back(&m_archive);
        }
        return all;
    }

    EncryptResult EncryptInForm(const Form& form, const std::string& source,
                                const std::string& target) const
    {
        std::vector<parcelock::Recipient> recipients;
        for (const TestCertificate* certificate : Certificates(form)) {
            const RecipientLoad load = LoadRecipient({certificate->der, "", false});
            if (!load.result.ok()) {
                EncryptResult failed;
                static_cast<Result&>(failed) = load.result;
                return failed;
            }
            recipients.push_back(load.recipient);
        }
        EncryptOptions options;
        options.cipher = form.cipher;
        options.keyTransport = form.transport;
        options.secondCore = SecondCore::Use;
        options.replace = Replace::Always();
        return Encrypt(SourceFile{source}, TargetFile{target},
                       std::span<const parcelock::Recipient>(recipients), options);
    }

    TestCertificate m_archive;
};

// Each file through each reader for one recipient: what each reader made of it, in order of
// the files, the reader's name first.
std::vector<std::pair<std::string, std::vector<Decrypted>>>
ReadersRead(const std::vector<std::string>& files, const TestCertificate& recipient)
{
    std::vector<std::pair<std::string, std::vector<Decrypted>>> all;
    auto& inProcess = all.emplace_back("CMS_decrypt", std::vector<Decrypted>{}).second;
    for (const std::string& file : files) {
        inProcess.push_back(DecryptInProcess(file, recipient));
    }
    if (!ExternalReaders()) {
        return all;
    }
    auto& openssl = all.emplace_back("openssl cms", std::vector<Decrypted>{}).second;
    for (const std::string& file : files) {
        openssl.push_back(DecryptWithOpenSsl(file, recipient));
    }
    if (BouncyCastleInstalled()) {
        all.emplace_back("Bouncy Castle", DecryptWithBouncyCastle(files, recipient));
    }
    return all;
}

// An empty file, a size that is not a whole number of blocks, and more than one chunk: each
// recipient's key opens each with every reader.
TEST_F(MessageFormsTest, GcmFormsOpenByteForByteForEveryRecipient)
{
    const std::size_t sizes[] = {0, 1000, kChunkSize + 17};
    std::vector<std::string> plains;
    for (const std::size_t size : sizes) {
        plains.push_back(PatternBytes(size, static_cast<unsigned>(size) + 3));
        WriteFile(m_dir / ("plain" + std::to_string(size)), plains.back());
    }
    for (const Form& form : kGcmForms) {
        SCOPED_TRACE(form.name);
        std::vector<std::string> files;
        for (const std::size_t size : sizes) {
            const std::string file =
                m_dir / (std::string(form.name) + "_" + std::to_string(size) + ".encrypt");
            const EncryptResult result =
                EncryptInForm(form, m_dir / ("plain" + std::to_string(size)), file);
            ASSERT_TRUE(result.ok()) << result.message;
            files.push_back(file);
        }
        for (const TestCertificate* recipient : Certificates(form)) {
            for (const auto& [reader, results] : ReadersRead(files, *recipient)) {
                for (std::size_t i = 0; i < files.size(); ++i) {
                    SCOPED_TRACE(reader + " " + files[i] + " for " + recipient->pem);
                    ASSERT_TRUE(results[i].ok) << results[i].error;
                    EXPECT_TRUE(results[i].bytes == plains[i]) << "other bytes back";
                }
            }
        }
    }
}

// GCM's tag covers the content and is made with the nonce: a changed byte in any of them, or
// a changed tag, makes every reader refuse the file. The file as written opens.
TEST_F(MessageFormsTest, AChangedByteMakesEveryReaderRefuseAGcmFile)
{
    const std::string plain = PatternBytes(1000, 5);
    WriteFile(m_dir / "in", plain);
    const EncryptResult result = EncryptInForm(kGcmForms[0], m_dir / "in", m_dir / "out");
    ASSERT_TRUE(result.ok()) << result.message;
    const std::string message = ReadFile(m_dir / "out");
    const EnvelopeFields fields = ParseEnvelope(message);
    ASSERT_TRUE(fields.parsed);
    ASSERT_EQ(fields.mac.size(), 16u);
    const std::size_t macAt = message.size() - 16;
    const std::size_t contentAt = macAt - 2 - plain.size();
    const std::span<const std::uint8_t> bytes = AsBytes(message);
    const auto nonce = std::search(bytes.begin(), bytes.end(), fields.iv.begin(), fields.iv.end());
    ASSERT_NE(nonce, bytes.end());
    struct Change {
        const char* name;
        std::optional<std::size_t> at; // nothing: the file as written
    };
    const Change changes[] = {
        {"Unchanged", std::nullopt},
        {"FirstContentByte", contentAt},
        {"LastContentByte", macAt - 3},
        {"FirstTagByte", macAt},
        {"LastTagByte", message.size() - 1},
        {"NonceByte", static_cast<std::size_t>(nonce - bytes.begin()) + 5},
    };
    std::vector<std::string> files;
    for (const Change& change : changes) {
        std::string changed = message;
        if (change.at) {
            changed[*change.at] = static_cast<char>(changed[*change.at] ^ 0x01);
        }
        files.push_back(m_dir / (std::string(change.name) + ".encrypt"));
        WriteFile(files.back(), changed);
    }
    for (const auto& [reader, results] : ReadersRead(files, Recipient())) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(reader + " " + changes[i].name);
            EXPECT_EQ(results[i].ok, !changes[i].at.has_value()) << results[i].error;
        }
    }
}

TEST(StrictDerTest, FindsEachWayOfLeavingCanonicalDer)
{
    struct Case {
        const char* name;
        der::Bytes bytes;
        const char* problem; // the start of it; empty: canonical
    };
    const Case cases[] = {
        {"Canonical", {0x30, 0x08, 0x02, 0x01, 0x05, 0x31, 0x03, 0x04, 0x01, 0x00}, ""},
        {"SortedSet", {0x31, 0x06, 0x04, 0x01, 0x01, 0x04, 0x01, 0x02}, ""},
        {"IndefiniteLength", {0x30, 0x80, 0x05, 0x00, 0x00, 0x00}, "indefinite length"},
        {"LongFormForAShortLength", {0x04, 0x81, 0x01, 0xAA}, "long form"},
        {"LeadingZeroLengthOctet", {0x04, 0x82, 0x00, 0x01, 0xAA}, "length with a leading"},
        {"BytesAfterTheMessage", {0x05, 0x00, 0x00}, "bytes after"},
        {"ChildPastItsParent", {0x30, 0x03, 0x04, 0x05, 0x00}, "content runs past"},
        {"UnsortedSet", {0x31, 0x06, 0x04, 0x01, 0x02, 0x04, 0x01, 0x01}, "SET OF out of order"},
        {"RedundantIntegerZero", {0x02, 0x02, 0x00, 0x10}, "INTEGER with a redundant"},
        {"RedundantIntegerOnes", {0x02, 0x02, 0xFF, 0x80}, "INTEGER with a redundant"},
        {"NullWithContent", {0x05, 0x01, 0x00}, "NULL with content"},
        {"ObjectIdentifierLead", {0x06, 0x03, 0x2A, 0x80, 0x01}, "OBJECT IDENTIFIER part"},
        {"ConstructedOctetString", {0x24, 0x03, 0x04, 0x01, 0xAA}, "constructed form"},
        {"DeepInside", {0x30, 0x06, 0x30, 0x04, 0x04, 0x81, 0x01, 0xAA}, "long form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string problem = StrictDerProblem(c.bytes);
        EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
        EXPECT_EQ(problem.empty(), std::string(c.problem).empty()) << problem;
    }
}

// Every cipher with every key transport, for one recipient and for two, over a chunk (lengths
// of three octets): one canonical DER element, nothing after it.
TEST_F(MessageFormsTest, EveryFormIsCanonicalDer)
{
    WriteFile(m_dir / "in", PatternBytes(kChunkSize + 17));
    for (const Form& form : EveryForm()) {
        SCOPED_TRACE(FormName(form));
        const EncryptResult result = EncryptInForm(form, m_dir / "in", m_dir / "out");
        ASSERT_TRUE(result.ok()) << result.message;
        const std::string message = ReadFile(m_dir / "out");
        EXPECT_EQ(StrictDerProblem(AsBytes(message)), "");
        const EnvelopeFields fields = ParseEnvelope(message);
        ASSERT_TRUE(fields.parsed);
        EXPECT_EQ(fields.recipientCount, form.twoRecipients ? 2 : 1);
    }
}

// What `openssl asn1parse` shows of a message, the bytes of its OCTET STRINGs left out (key,
// nonce, content and tag differ from run to run; every offset and length stays).
std::string Layout(const std::string& message)
{
    const CommandResult parsed =
        RunShell("openssl asn1parse -inform DER -i -in " + ShellQuote(message) + " 2>&1");
    return std::regex_replace(parsed.output, std::regex(R"(\[HEX DUMP\]:[0-9A-F]*)"), "");
}

// The GCM forms as OpenSSL writes them itself (RFC 5083 and RFC 5084, its DER) for the same
// certificate and plain size: offset for offset, length for length.
TEST_F(MessageFormsTest, GcmLayoutIsTheOneOpenSslWrites)
{
    WriteFile(m_dir / "in", PatternBytes(1000, 8));
    const std::string oaep = " -keyopt rsa_padding_mode:oaep -keyopt rsa_oaep_md:sha256"
                             " -keyopt rsa_mgf1_md:sha256";
    struct Row {
        Form form;
        std::string recipientOptions;
    };
    const Row rows[] = {
        {kGcmForms[0], " -recip " + ShellQuote(Recipient().pem)},
        {kGcmForms[1], " -recip " + ShellQuote(Recipient().pem) + oaep},
        {kGcmForms[2],
         " -recip " + ShellQuote(Recipient().pem) + " -recip " + ShellQuote(m_archive.pem)},
        {kGcmForms[2],
         " -recip " + ShellQuote(m_archive.pem) + " -recip " + ShellQuote(Recipient().pem)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.form.name);
        const EncryptResult result = EncryptInForm(row.form, m_dir / "in", m_dir / "ours");
        ASSERT_TRUE(result.ok()) << result.message;
        const CommandResult written =
            RunShell("openssl cms -encrypt -aes-256-gcm -binary -outform DER -in " +
                     ShellQuote(m_dir / "in") + " -out " + ShellQuote(m_dir / "openssl") +
                     row.recipientOptions + " 2>&1");
        ASSERT_EQ(written.status, 0) << written.output;
        const std::string theirs = Layout(m_dir / "openssl");
        ASSERT_NE(theirs.find("id-smime-ct-authEnvelopedData"), std::string::npos) << theirs;
        EXPECT_EQ(Layout(m_dir / "ours"), theirs);
    }
}

// GCM's counter ends after 2^36 - 32 bytes under one nonce: a larger source (sparse, so
// nothing is read) is refused before a target exists.
TEST_F(MessageFormsTest, ASourceBeyondGcmsLimitIsRefusedBeforeAnyWork)
{
    const std::uint64_t largest = (std::uint64_t{1} << 36) - 32;
    {
        std::ofstream(m_dir / "huge");
    }
    fs::resize_file(m_dir / "huge", largest + 1);
    const std::vector<std::string> before = ListFolder(m_dir.path());
    EncryptOptions options;
    options.cipher = ContentCipherKind::Aes256Gcm;
    const EncryptResult result = EncryptForSuite(m_dir / "huge", m_dir / "out", options);
    EXPECT_EQ(result.status, Status::EncryptFailed);
    EXPECT_EQ(result.message, "Error in CryptEncryptMessage. The source file is larger than "
                              "AES-256-GCM encrypts in one message (64 GiB). Could not encrypt "
                              "the data.\n");
    EXPECT_EQ(result.sourceSize, largest + 1);
    EXPECT_EQ(ListFolder(m_dir.path()), before);
}

} // namespace
} // namespace parcelock::test
