// What the administrator's files of defaults enforce holds for every run of
// the session, whichever program makes it: a choice outside the allowed, a
// recipient of the user's where only the administrator's may be, a key too
// short and a value that cannot be read refuse every job, and each refused
// job is recorded. The user's own settings never enforce anything.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "history/history_file.h"
#include "history/run_record.h"
#include "session/enforced_choices.h"
#include "session/session.h"
#include "tests/support/test_support.h"

namespace parcelock::session {
namespace {

namespace fs = std::filesystem;

// Whose certificate the run is given: the user's own path, the path the opened settings hold, or
// no path at all, only a start folder.
enum class Source { User, Administrator, Discovery };

// One job under one set of files. Both texts are placed after a "[System]" line, so each of their
// lines needs its own line break.
struct Row {
    const char* name;
    std::string
        defaults; // the administrator's file; "$ADMIN" names the administrator's certificate
    std::string userExtra; // more lines of the user's own file
    Source source;
    ContentCipherKind cipher;
    KeyTransport transport;
    // Without a value the job must succeed, and its output is then decrypted and compared with the
    // source.
    std::optional<RefusalKind> refusal;
    const char* messagePart; // in the refusal and the history line; "" when none
};

constexpr auto kDes = ContentCipherKind::TripleDesCbc;
constexpr auto kAes = ContentCipherKind::Aes256Cbc;
constexpr auto kPkcs1 = KeyTransport::RsaPkcs1v15;
constexpr auto kOaep = KeyTransport::RsaOaep;

// A key that is absent enforces nothing, but an empty AllowedContentCiphers allows no cipher. The
// list in small letters with a trailing comma must still be readable: the refusal is NotAllowed,
// not EnforcementUnreadable. The minimum is inclusive: a key of 2048 bits passes
// MinimumRsaBits=2048 and fails 3072.
const Row kRows[] = {
    {"nothing enforced", "", "", Source::User, kAes, kOaep, std::nullopt, ""},
    {"cipher allowed", "AllowedContentCiphers=AES-256-CBC\n", "", Source::User, kAes, kPkcs1,
     std::nullopt, ""},
    {"cipher not allowed", "AllowedContentCiphers=aes-256-cbc, \n", "", Source::User, kDes, kPkcs1,
     RefusalKind::NotAllowed,
     "the content cipher DES-EDE3-CBC is not allowed by AllowedContentCiphers in $DEFAULTS"},
    {"empty list allows no cipher", "AllowedContentCiphers=\n", "", Source::User, kAes, kPkcs1,
     RefusalKind::NotAllowed, "AES-256-CBC is not allowed by AllowedContentCiphers"},
    {"transport not allowed", "AllowedKeyTransports=RSAES-OAEP\n", "", Source::User, kAes, kPkcs1,
     RefusalKind::NotAllowed,
     "the key transport RSAES-PKCS1-v1_5 is not allowed by AllowedKeyTransports in $DEFAULTS"},
    {"transport allowed", "AllowedKeyTransports=RSAES-OAEP\n", "", Source::User, kDes, kOaep,
     std::nullopt, ""},
    {"key too short", "MinimumRsaBits=3072\n", "", Source::User, kAes, kPkcs1,
     RefusalKind::KeyTooShort,
     "the recipient's RSA key has 2048 bits, fewer than MinimumRsaBits=3072 in $DEFAULTS"},
    {"key long enough", "MinimumRsaBits=2048\n", "", Source::User, kAes, kPkcs1, std::nullopt, ""},
    {"user's recipient refused", "AllowUserRecipient=0\nCertificateFile=$ADMIN\n", "", Source::User,
     kAes, kPkcs1, RefusalKind::RecipientNotAllowed,
     "is not allowed: AllowUserRecipient=0 in $DEFAULTS allows only the administrator's "
     "CertificateFile"},
    {"administrator's recipient", "AllowUserRecipient=0\nCertificateFile=$ADMIN\n", "",
     Source::Administrator, kAes, kPkcs1, std::nullopt, ""},
    {"no administrator's recipient", "AllowUserRecipient=0\n", "", Source::Discovery, kAes, kPkcs1,
     RefusalKind::RecipientNotAllowed, "the administrator's settings name none"},
    {"user's recipient allowed", "AllowUserRecipient=1\nCertificateFile=$ADMIN\n", "", Source::User,
     kAes, kPkcs1, std::nullopt, ""},
    {"value that cannot be read", "MinimumRsaBits=2k\n", "", Source::User, kAes, kPkcs1,
     RefusalKind::EnforcementUnreadable,
     "the administrator's enforcement cannot be read: MinimumRsaBits in $DEFAULTS: '2k' is not a "
     "number of bits"},
    {"user's file enforces nothing", "",
     "AllowedContentCiphers=AES-256-CBC\nAllowUserRecipient=0\nMinimumRsaBits=4096\n", Source::User,
     kDes, kPkcs1, std::nullopt, ""},
};

// Replaces every occurrence, and leaves a text without the name as it is. Each search starts again
// from the beginning, so the name must not be empty and the value must not contain it, or the loop
// would never end.
std::string Replaced(std::string text, const std::string& name, const std::string& value)
{
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
        text.replace(at, name.size(), value);
    }
    return text;
}

// The certificates are made once for the suite and shared by its tests, which only read them. What
// a run changes lies in a folder of the row's own.
class EnforcedRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder comes first because both certificates are made inside it; TearDownTestSuite
        // deletes in the opposite order, the folder last.
        s_keys = new test::TempDir;
        s_user = new test::TestCertificate(test::MakeCertificate(s_keys->path(), "user"));
        s_admin = new test::TestCertificate(test::MakeCertificate(
            s_keys->path(), "admin", test::KeyKind::RsaOwnKey, "/CN=Administrator"));
    }
    static void TearDownTestSuite()
    {
        delete s_admin;
        delete s_user;
        delete s_keys;
    }

    static test::TempDir* s_keys;
    static test::TestCertificate* s_user;
    static test::TestCertificate* s_admin;
};

test::TempDir* EnforcedRun::s_keys = nullptr;
test::TestCertificate* EnforcedRun::s_user = nullptr;
test::TestCertificate* EnforcedRun::s_admin = nullptr;

// Writes both settings files below root and only then opens the setup, so that what it holds comes
// from this row's files.
ProgramSetup SetupFor(const Row& row, const fs::path& root, const std::string& adminCertificate,
                      const std::string& userCertificate)
{
    SettingsLocation location;
    location.userFile = (root / "settings" / "Parcelock.INI").string();
    location.defaultFiles = {(root / "defaults.INI").string()};
    location.logFolder = (root / "history").string();
    fs::create_directories(root / "settings");
    fs::create_directories(root / "history");
    // Only $ADMIN is filled in here. A caller whose texts use $USER has to replace it before the
    // call.
    test::WriteFile(location.defaultFiles[0],
                    "[System]\n" + Replaced(row.defaults, "$ADMIN", adminCertificate));
    // The user's file names the user's certificate in every row, so a setup that holds the
    // administrator's shows that the user's choice was set aside.
    test::WriteFile(location.userFile,
                    "[System]\nCertificateFile=" + userCertificate + "\n" + row.userExtra);
    HistoryPlace history;
    history.folder = location.logFolder;
    return OpenProgramSetup(Program::Window, location, history, root.string() + "/");
}

TEST_F(EnforcedRun, TheAdministratorsFilesDecideWhatARunMayUse)
{
    // New files belong to the effective user, so that is the identity which decides whether the
    // defaults written below count.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of defaults count only when root's; the tests make them as root";
    }
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row keeps the history to one line and carries no settings or
        // output over from the row before.
        const test::TempDir folder;
        const fs::path root = folder.path();
        const ProgramSetup setup = SetupFor(row, root, s_admin->der, s_user->der);
        // If the file of defaults were set aside as unusable, the rows that expect success could
        // pass without anything being enforced.
        ASSERT_TRUE(setup.unusableDefaults.empty());
        const std::string defaults = setup.location.defaultFiles[0];
        const std::string source = (root / "plain.bin").string();
        test::WriteFile(source, test::PatternBytes(50000, 3));
        const std::string target = source + ".p7m";

        // Declared before the session because the sink holds a reference to it, so it must outlive
        // the session.
        std::vector<std::string> json;
        Session session(
            setup, RecordSinks{[&json](const std::string& line) { json.push_back(line); }, {}});
        RecipientSource recipientSource{s_user->der, root.string()};
        if (row.source == Source::Administrator) {
            // The user's file names another certificate, so this equality shows that
            // AllowUserRecipient=0 changes what the setup holds, not only what a run accepts.
            EXPECT_EQ(setup.certificateSetting, s_admin->der)
                << "the user's CertificateFile ignored";
            recipientSource.certificatePath = setup.certificateSetting;
        } else if (row.source == Source::Discovery) {
            // No certificate lies in the start folder either, yet the row expects
            // RecipientNotAllowed: the administrator's rule must be reported rather than a missing
            // certificate.
            recipientSource.certificatePath.clear();
        }
        // The result is not asserted here, since a refused recipient must still go into Run: the
        // run is what reports the refusal and records the job.
        const CheckedRecipient recipient = session.CheckRecipient(recipientSource);
        RunControl control;
        control.cipher = row.cipher;
        control.keyTransport = row.transport;
        const RunSummary summary = session.Run({{source, target}}, recipient, Answers{}, control);

        // Message parts without $DEFAULTS pass through unchanged.
        const std::string message = Replaced(row.messagePart, "$DEFAULTS", defaults);
        const std::vector<std::string> lines = ReadLatestHistoryLines(setup.history.folder, 10);
        // Asks for up to ten lines although one is expected, so that a job recorded twice would
        // show.
        ASSERT_EQ(lines.size(), 1u) << "every job recorded";
        const std::vector<std::string> fields = SplitHistoryLine(lines[0]);
        ASSERT_EQ(json.size(), 1u);
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(json[0])).object();
        // Checked before the rows divide, because a refused job must also record the key transport
        // that was chosen.
        EXPECT_EQ(object.value("key_transport").toString().toStdString(),
                  row.transport == kOaep ? "RSAES-OAEP" : "RSAES-PKCS1-v1_5");
        if (row.refusal) {
            ASSERT_TRUE(summary.recipientRefusal.has_value());
            EXPECT_EQ(summary.recipientRefusal->kind, *row.refusal);
            EXPECT_NE(summary.recipientRefusal->result.message.find(message), std::string::npos)
                << summary.recipientRefusal->result.message;
            EXPECT_EQ(fields[history_column::kResult], "feil");
            EXPECT_NE(fields[history_column::kMessage].find(message), std::string::npos)
                << fields[history_column::kMessage];
            // A refusal has to come before any output: not even an empty or partial target may be
            // left.
            EXPECT_FALSE(fs::exists(target));
            continue;
        }
        // The streamed text is evaluated only when the expectation fails, that is when the refusal
        // holds a value, so the access is valid there.
        EXPECT_FALSE(summary.recipientRefusal.has_value())
            << summary.recipientRefusal->result.message;
        ASSERT_EQ(summary.succeeded, 1u) << summary.outcomes[0].result.message;
        EXPECT_EQ(fields[history_column::kResult], "ok");
        // Decrypting with the expected recipient's key proves which certificate the run encrypted
        // to; a success status alone would not.
        const test::TestCertificate& used =
            row.source == Source::Administrator ? *s_admin : *s_user;
        const test::Decrypted plain = test::DecryptWithOpenSsl(target, used);
        ASSERT_TRUE(plain.ok) << plain.error;
        EXPECT_EQ(plain.bytes, test::ReadFile(source));
    }
}

// ArchiveCertificate is read as CertificateFile is: the user's beats the
// defaults', and only the administrator's counts when the user may not choose
// a recipient; the administrator's archive copy is then never refused.
TEST_F(EnforcedRun, TheArchiveCopyIsTheUsersUnlessTheAdministratorDecides)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of defaults count only when root's; the tests make them as root";
    }
    // In the last row each file names the other party's certificate, so the path that comes back
    // tells which file was read and not merely whose certificate it is.
    const struct {
        const char* name;
        std::string defaults;
        std::string user;
        std::string archive; // "$USER", "$ADMIN" or "" for none
    } cases[] = {
        {"none", "", "", ""},
        {"the user's", "", "ArchiveCertificate=$USER\n", "$USER"},
        {"the administrator's", "ArchiveCertificate=$ADMIN\n", "", "$ADMIN"},
        {"the user's beats a default", "ArchiveCertificate=$ADMIN\n", "ArchiveCertificate=$USER\n",
         "$USER"},
        {"the user's ignored when enforced", "AllowUserRecipient=0\nCertificateFile=$ADMIN\n",
         "ArchiveCertificate=$USER\n", ""},
        {"the administrator's when enforced",
         "AllowUserRecipient=0\nCertificateFile=$ADMIN\nArchiveCertificate=$USER\n",
         "ArchiveCertificate=$ADMIN\n", "$USER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir folder;
        // SetupFor reads only the two texts of the row; the source, cipher, transport and refusal
        // are there to fill the struct and have no effect.
        const Row row{c.name,
                      Replaced(c.defaults, "$USER", s_user->der),
                      Replaced(Replaced(c.user, "$USER", s_user->der), "$ADMIN", s_admin->der),
                      Source::User,
                      kDes,
                      kPkcs1,
                      std::nullopt,
                      ""};
        const ProgramSetup setup = SetupFor(row, folder.path(), s_admin->der, s_user->der);
        const std::string expected =
            Replaced(Replaced(c.archive, "$USER", s_user->der), "$ADMIN", s_admin->der);
        const std::optional<RecipientSource> archive = ArchiveSource(setup);
        // An enforced setup whose administrator names no archive copy must give no source at all,
        // even though the user's file names one.
        if (expected.empty()) {
            EXPECT_FALSE(archive.has_value()) << archive->certificatePath;
            continue;
        }
        ASSERT_TRUE(archive.has_value());
        EXPECT_EQ(archive->certificatePath, expected);
        // Matters most in the last row: the archive copy there is the user's certificate under
        // AllowUserRecipient=0, and it must pass because the administrator's file named it.
        const std::optional<Refusal> refusal = RecipientSourceRefusal(setup, *archive);
        EXPECT_FALSE(refusal.has_value()) << refusal->result.message;
    }
}

} // namespace
} // namespace parcelock::session
