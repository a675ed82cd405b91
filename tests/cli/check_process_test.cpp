// parcelock-encrypt --check reports what a run would use without encrypting:
// each setting with its file, the recipient and its pin state, the choices,
// and exits 1 with the reason when a run would not go on. Nothing is written,
// nothing remembered.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using test::ProcessResult;
using test::RunProgram;
using test::WriteFile;

// Runs --check against an installation made for each test, with a settings file beside the program
// and an empty working folder. A test writes the settings, runs the check, and looks for lines in
// the text report or fields in the JSON one. ExpectNothingWritten then looks at the working folder
// and beside the program for traces of a run, so it has to come before a test encrypts anything or
// puts files of its own in the working folder. The cases cover a run that would go on, the reasons
// for one that would not, the cipher choices and the list of recipients.
class CheckProgram : public EncryptProgram {
protected:
    void SetUp() override
    {
        // A fresh installation has no remembered recipients, which the "first use" pin state in
        // the tests depends on.
        m_program = InstallProgram(m_work.path() / "installed");
        m_settings = (m_work.path() / "installed" / "Parcelock.INI").string();
        m_folder = Folder("run");
    }

    void ExpectNothingWritten() const
    {
        // The settings file is not in this folder, so the folder must be completely empty, not
        // just free of encrypted output.
        EXPECT_EQ(test::ListFolder(m_folder), Names{}) << "--check writes nothing";
        EXPECT_FALSE(fs::exists(m_work.path() / "installed" / "Parcelock-mottakere.tsv"))
            << "--check remembers nothing";
        EXPECT_FALSE(fs::exists(m_work.path() / "installed" / "Parcelock-historikk.tsv"))
            << "--check records nothing";
    }

    // A reason that two checks share (the settings file, the certificate) is said once.
    static void ExpectEachLineOnce(const std::string& err)
    {
        std::vector<std::string> seen;
        std::size_t start = 0;
        while (start < err.size()) {
            // Without a final newline find gives npos, and the minimum turns that into the end of
            // the text. For "ab\ncd" the lines are 0 to 2 and 3 to 5; start then becomes 6, past
            // the size of 5, and the loop ends.
            const std::size_t stop = std::min(err.find('\n', start), err.size());
            const std::string line = err.substr(start, stop - start);
            EXPECT_EQ(std::count(seen.begin(), seen.end(), line), 0) << line << "\nin:\n" << err;
            seen.push_back(line);
            start = stop + 1;
        }
    }

    std::string m_program;
    std::string m_settings; // beside the program, which its user (root) may write
    // The working directory of each check. It holds no certificate, so discovery finds none and
    // the recipient has to come from the settings or --cert.
    std::string m_folder;
};

TEST_F(CheckProgram, ReportsTheSettingsTheRecipientAndTheChoices)
{
    WriteFile(m_settings, "[System]\nCertificateFile=" + s_recipient.der + "\n");
    const ProcessResult check = RunProgram(m_program, {"--check"}, m_folder);
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, "");
    // Each entry is searched for on its own, so the order between entries is not checked. The
    // cipher, its note and the key transport share one string and must therefore follow each other
    // directly. The entries are all std::string because a braced list in a range-for needs a
    // single element type.
    for (const std::string& line : {
             "  CertificateFile=" + s_recipient.der + " (program folder, " + m_settings + ")\n",
             std::string("  ContentCipher= (default)\n"),
             std::string("  AllowUserRecipient= (default)\n"),
             "recipient: " + s_recipient.der + "\n",
             std::string("  name:        Parcelock Test\n"),
             std::string("  key:         2048-bit RSA\n"),
             std::string("  key usage:   may encrypt\n"),
             std::string("  pin state:   first use\n"),
             std::string("content cipher: DES-EDE3-CBC\n"
                         "note: Triple DES (DES-EDE3-CBC) is past NIST's limit for new "
                         "encryption; see ContentCipher in parcelock(1)\n"
                         "key transport: RSAES-PKCS1-v1_5\n"),
             std::string("enforced: nothing\n"),
             std::string("a run would go on\n"),
         }) {
        EXPECT_NE(check.out.find(line), std::string::npos) << line << "\nin:\n" << check.out;
    }
    // Has to come before the real run below, which puts a.bin and a.out in the folder and
    // remembers the recipient.
    ExpectNothingWritten();

    // After a run the recipient is remembered for its file.
    WriteFile(m_folder + "/a.bin", "plain");
    // No --cert here: the run takes the recipient from the settings file, the same way the checks
    // before and after it do.
    ASSERT_EQ(RunProgram(m_program, {"a.bin", "a.out"}, m_folder).status, 0);
    const ProcessResult again = RunProgram(m_program, {"--check"}, m_folder);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("  pin state:   remembered\n"), std::string::npos) << again.out;
}

TEST_F(CheckProgram, SaysWhyARunWouldNotGoOn)
{
    const std::string keys = Folder("keys");
    // An RSA recipient needs keyEncipherment, since the content key is encrypted to its public
    // key. This certificate may only sign.
    const test::TestCertificate signing =
        test::MakeCertificate(keys, "signing", test::KeyKind::Rsa, "/CN=Signing",
                              "-addext keyUsage=critical,digitalSignature");
    struct Case {
        const char* name;
        std::string settings;
        std::vector<std::string> options;
        int status;
        std::string out; // in stdout
        std::string err; // in stderr
    };
    // Status 1 means the check was made and a run would stop; status 2 means the command line or a
    // settings value was not accepted. The first row leaves the settings without a certificate and
    // gives none, so nothing is found anywhere.
    const Case cases[] = {
        {"no certificate anywhere", "", {}, 1, "a run would not go on\n", "parcelock-encrypt: "},
        {"not for encryption",
         "",
         {"--cert", signing.der},
         1,
         "  key usage:   not for encryption (its keyUsage lacks keyEncipherment)\n",
         "parcelock-encrypt: "},
        {"unknown key transport setting",
         "KeyTransport=RSA-KEM\n",
         {},
         2,
         "",
         "unknown key transport 'RSA-KEM' for KeyTransport in the settings"},
        {"paths with --check",
         "",
         {"a.bin", "a.out"},
         2,
         "",
         "--check takes no SOURCE, TARGET, --output-dir or --jobs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(m_settings, "[System]\n" + c.settings);
        std::vector<std::string> arguments{"--check"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProcessResult check = RunProgram(m_program, arguments, m_folder);
        EXPECT_EQ(check.status, c.status) << check.out << check.err;
        // An empty expected text is found at position 0 of any output, so rows with "" put no
        // demand on stdout.
        EXPECT_NE(check.out.find(c.out), std::string::npos) << check.out;
        EXPECT_NE(check.err.find(c.err), std::string::npos) << check.err;
        // The search is not fooled by the opposite verdict: "a run would not go on" does not
        // contain "a run would go on".
        if (c.status == 1) {
            EXPECT_EQ(check.out.find("a run would go on\n"), std::string::npos);
        }
        ExpectEachLineOnce(check.err);
        ExpectNothingWritten();
    }
}

TEST_F(CheckProgram, JsonIsOneObject)
{
    WriteFile(m_settings, "[System]\nCertificateFile=" + s_recipient.der + "\n");
    const ProcessResult check = RunProgram(
        m_program, {"--check", "--json", "--cipher", "aes256", "--key-transport", "oaep"},
        m_folder);
    EXPECT_EQ(check.status, 0) << check.err;
    // Qt reports an error for text after the first JSON document, so NoError also shows that
    // nothing else was printed to stdout.
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(check.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << check.out;
    const QJsonObject report = document.object();
    EXPECT_EQ(report.value("content_cipher").toString(), "AES-256-CBC");
    // A key that is absent reads as undefined, for which isNull is false. The key must therefore
    // be present with the value null.
    EXPECT_TRUE(report.value("note").isNull()) << "no Triple DES note for AES";
    EXPECT_EQ(report.value("key_transport").toString(), "RSAES-OAEP");
    EXPECT_TRUE(report.value("would_run").toBool());
    EXPECT_TRUE(report.value("reasons").toArray().isEmpty());
    const QJsonObject recipient = report.value("recipient").toObject();
    EXPECT_EQ(recipient.value("key_bits").toInt(), 2048);
    EXPECT_EQ(recipient.value("pin").toString(), "first use");
    EXPECT_EQ(recipient.value("key_usage").toString(), "may encrypt");
    // The checks on CertificateFile sit inside a condition, so an empty settings list would pass
    // them unnoticed without this flag.
    bool sawCertificate = false;
    for (const QJsonValue& value : report.value("settings").toArray()) {
        const QJsonObject setting = value.toObject();
        if (setting.value("key").toString() == "CertificateFile") {
            sawCertificate = true;
            EXPECT_EQ(setting.value("origin").toString(), "program folder");
            EXPECT_EQ(setting.value("file").toString().toStdString(), m_settings);
        } else if (setting.value("key").toString() == "KeyTransport") {
            // The option --key-transport oaep does not alter this entry: the list tells where each
            // setting came from, while the choice that won is in key_transport.
            EXPECT_EQ(setting.value("origin").toString(), "default");
            EXPECT_TRUE(setting.value("file").isNull());
        }
    }
    EXPECT_TRUE(sawCertificate);
    ExpectNothingWritten();
}

// GCM from the option or the settings, with the note on which readers open it.
TEST_F(CheckProgram, NamesGcmAndWhoReadsIt)
{
    const std::string note =
        "note: AES-256-GCM writes authenticated-enveloped-data (RFC 5083): OpenSSL 3 and Bouncy "
        "Castle open it, the .NET and Outlook readers and GnuPG 2.2 do not";
    struct Case {
        const char* name;
        std::string settings;
        std::vector<std::string> options;
    };
    // The option and the setting spell the cipher differently, aes256-gcm and aes-256-gcm, and
    // both must be reported as AES-256-GCM.
    const Case cases[] = {
        {"option", "", {"--cipher", "aes256-gcm"}},
        {"setting", "ContentCipher=aes-256-gcm\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(m_settings, "[System]\nCertificateFile=" + s_recipient.der + "\n" + c.settings);
        std::vector<std::string> arguments{"--check"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProcessResult check = RunProgram(m_program, arguments, m_folder);
        EXPECT_EQ(check.status, 0) << check.err;
        // Joined into one string so that the note must stand on the line right after the cipher.
        EXPECT_NE(check.out.find("content cipher: AES-256-GCM\n" + note + "\n"), std::string::npos)
            << check.out;

        arguments.push_back("--json");
        const ProcessResult json = RunProgram(m_program, arguments, m_folder);
        EXPECT_EQ(json.status, 0) << json.err;
        // Output that does not parse gives an empty object, and the two comparisons below then
        // fail.
        const QJsonObject report =
            QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
        EXPECT_EQ(report.value("content_cipher").toString(), "AES-256-GCM");
        EXPECT_EQ(report.value("note").toString().toStdString(), note);
    }
    ExpectNothingWritten();
}

// Every recipient a run would use is reported: each --cert, then the archive
// copy; one that cannot be read stops the run, and says so.
TEST_F(CheckProgram, ReportsEveryRecipientAndTheArchiveCopy)
{
    const std::string keys = Folder("keys");
    const test::TestCertificate archive =
        test::MakeCertificate(keys, "archive", test::KeyKind::RsaOwnKey, "/CN=Eget arkiv");
    const std::string missing = keys + "/missing.cer";
    // The archive copy comes from the settings alone, so it is added to whatever certificates a
    // case names with --cert.
    WriteFile(m_settings, "[System]\nArchiveCertificate=" + archive.der + "\n");
    const struct {
        const char* name;
        std::vector<std::string> given;
        bool wouldRun;
    } cases[] = {
        {"one and the archive", {s_recipient.der}, true},
        {"a second that cannot be read", {s_recipient.der, missing}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"--check", "--json"};
        for (const std::string& certificate : c.given) {
            arguments.insert(arguments.end(), {"--cert", certificate});
        }
        const ProcessResult check = RunProgram(m_program, arguments, m_folder);
        EXPECT_EQ(check.status, c.wouldRun ? 0 : 1) << check.err;
        const QJsonObject report =
            QJsonDocument::fromJson(QByteArray::fromStdString(check.out)).object();
        const QJsonArray recipients = report.value("recipients").toArray();
        // The archive adds one entry, and a certificate that cannot be read keeps its own: the
        // second case gives two and expects three. The assertion stops the test here because the
        // code below indexes the list by this size and takes its first and last entries.
        ASSERT_EQ(static_cast<std::size_t>(recipients.size()), c.given.size() + 1) << check.out;
        for (qsizetype i = 0; i < recipients.size(); ++i) {
            const QJsonObject recipient = recipients[i].toObject();
            const bool last = i + 1 == recipients.size();
            EXPECT_EQ(recipient.value("archive").toBool(), last);
            // The last entry is compared with the archive, so i stays below given.size() when it
            // is used as an index. With two given, 0 and 1 index the list and 2 is the archive.
            EXPECT_EQ(recipient.value("source").toString().toStdString(),
                      last ? archive.der : c.given[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(recipients.last().toObject().value("name").toString(), "Eget arkiv");
        // The single recipient field repeats the first entry of the list, compared here by
        // content.
        EXPECT_EQ(report.value("recipient").toObject(), recipients.first().toObject());
        EXPECT_EQ(report.value("would_run").toBool(), c.wouldRun);
        ExpectNothingWritten();
    }
    // With no --cert and no CertificateFile the archive copy is the only certificate configured,
    // and the text report must still show both it and the setting it came from.
    const ProcessResult text = RunProgram(m_program, {"--check"}, m_folder);
    EXPECT_NE(text.out.find("archive recipient: " + archive.der + "\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  ArchiveCertificate=" + archive.der + " (program folder, "),
              std::string::npos)
        << text.out;
}

} // namespace
} // namespace parcelock
