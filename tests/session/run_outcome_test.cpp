// Every outcome of a session's run is recorded (a history line with the
// clerk's Norwegian reason, and a JSON line through the caller's sink), the
// recipient is remembered only when output was written, and the run uses the
// certificate as it was checked, even when its file is swapped for another
// before the run.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include "history/history_file.h"
#include "history/run_record.h"
#include "session/failure_sentence.h"
#include "session/session.h"
#include "trust/known_recipients.h"
#include "tests/support/test_support.h"

namespace parcelock::session {
namespace {

namespace fs = std::filesystem;
using test::TestCertificate;

// What a row sets up before the check.
enum class Setting {
    None,
    MissingTargetFolder, // the engine fails the job
    // The cancel flag is already set when Run is called, so no output may appear.
    CancelBeforeRun,
    PinAnother,      // the administrator pins another certificate
    RememberAnother, // another certificate is remembered for the source
    TargetThere,
    // The expired certificate takes the place of the checked one in the recipient's file.
    Expired,
    FullDisk, // the target's folder is a small file system
};

struct Row {
    const char* name;
    Setting setting;
    Status status;
    // The Norwegian word in the history for the same outcome that jsonStatus gives in English:
    // "feil" goes with "failed" and "avbrutt" with "cancelled".
    const char* historyWord;
    const char* jsonStatus;
    // In the order they are gathered: the recipient's questions first, then those about the jobs.
    std::vector<QuestionKind> questions;
    const char* messagePart; // in the recorded message; "" for none
    // When true the target is also decrypted and compared with the source; when false no new
    // target may be left.
    bool remembered;
    // The Norwegian reason recorded beside the English message; none for a success.
    std::optional<HelpSentence> reason;
};

// Made once for all rows. A row copies the bytes into its own certificate file, so swapping that
// file never touches these.
struct Certificates {
    TestCertificate checked;  // the file's certificate when it is checked
    TestCertificate expired;  // the same for the row about dates
    TestCertificate another;  // pinned or remembered instead
    TestCertificate intruder; // put in the file's place after the check
};

// One row's folder: the settings, the history, the certificate, the files.
struct Place {
    fs::path root;
    std::string certificate;
    std::string source;
    std::string target;
    SettingsLocation location;
    HistoryPlace history;
};

// Lays out one row's folder. The certificate's file is only named here, and Prepare writes it,
// since its contents depend on the row.
Place MakePlace(const fs::path& root)
{
    Place place;
    place.root = root;
    fs::create_directories(root / "settings");
    fs::create_directories(root / "history");
    place.certificate = (root / "recipient.cer").string();
    place.source = (root / "plain.txt").string();
    place.target = (root / "plain.txt.p7m").string();
    place.location.userFile = (root / "settings" / "Parcelock.INI").string();
    // Named but not created: the file exists only in the row that pins another certificate, and
    // the other rows run without defaults.
    place.location.defaultFiles = {(root / "defaults.INI").string()};
    place.location.logFolder = (root / "history").string();
    place.history.folder = place.location.logFolder;
    // 100000 bytes are far more than the 16k file system of the full disk row can hold, so writing
    // the target there must fail.
    test::WriteFile(place.source, test::PatternBytes(100000, 7));
    return place;
}

// Opens the store anew at each call, so ExpectLeft sees what the run left on disk and not a copy
// held from before it.
KnownRecipients StoreOf(const Place& place)
{
    return KnownRecipients::BesideSettings(place.location.userFile,
                                           KnownRecipients::Folder::Existing);
}

// Uses the same path and start folder, with its closing slash, as the call to CheckRecipient. With
// another key the remembered certificate would not be found and no change would be noticed.
std::string SourceKeyOf(const Place& place)
{
    return NamedSourceKey(place.certificate, place.root.string() + "/");
}

std::string FingerprintOf(const TestCertificate& certificate)
{
    return LoadRecipient({certificate.der, ""}).recipient.fingerprintSha256();
}

// Sets the row's world up before the check; the answers that go with it.
Answers Prepare(const Row& row, const Place& place, const Certificates& certificates,
                std::string& target)
{
    const bool expired = row.setting == Setting::Expired;
    test::WriteFile(place.certificate,
                    test::ReadFile(expired ? certificates.expired.der : certificates.checked.der));
    target = place.target;
    // The folder is left uncreated, and its name is the text looked for in the recorded message.
    if (row.setting == Setting::MissingTargetFolder) {
        target = (place.root / "no-such-folder" / "plain.txt.p7m").string();
    } else if (row.setting == Setting::FullDisk) {
        target = (place.root / "full" / "plain.txt.p7m").string();
    } else if (row.setting == Setting::TargetThere) {
        // ExpectLeft reads this text back to prove that the refused run did not touch the file.
        test::WriteFile(target, "kept");
    } else if (row.setting == Setting::PinAnother) {
        // Must be in place before the setup is opened, and counts only when the tests run as root.
        test::WriteFile(place.location.defaultFiles[0],
                        "[System]\nRecipientFingerprint=" + FingerprintOf(certificates.another) +
                            "\n");
    } else if (row.setting == Setting::RememberAnother) {
        const RecipientLoad other = LoadRecipient({certificates.another.der, ""});
        std::string problem;
        EXPECT_TRUE(
            StoreOf(place).Remember(SourceKeyOf(place), other.recipient.identity(), problem))
            << problem;
    }
    return Answers{}; // no person said yes to anything
}

std::vector<QuestionKind> KindsOf(const std::vector<Question>& questions)
{
    std::vector<QuestionKind> kinds;
    for (const Question& question : questions) {
        kinds.push_back(question.kind);
    }
    return kinds;
}

class SessionRun : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new test::TempDir;
        const fs::path folder = s_folder->path();
        const std::int64_t now = std::time(nullptr);
        // The expired certificate was valid from 400 to 30 days ago, so it is well past its end
        // whatever the time of day or zone.
        s_certificates = new Certificates{
            test::MakeCertificate(folder, "checked"),
            test::MakeCertificateValidBetween(folder, "expired", now - 400 * 86400,
                                              now - 30 * 86400),
            test::MakeCertificate(folder, "another", test::KeyKind::RsaOwnKey, "/CN=Another"),
            test::MakeCertificate(folder, "intruder", test::KeyKind::RsaOwnKey, "/CN=Intruder")};
    }
    static void TearDownTestSuite()
    {
        // The certificates' files lie in the folder, so the folder is deleted last.
        delete s_certificates;
        delete s_folder;
    }

    static test::TempDir* s_folder;
    static Certificates* s_certificates;
};

test::TempDir* SessionRun::s_folder = nullptr;
Certificates* SessionRun::s_certificates = nullptr;

// The history line and the JSON line of the row's one job, against the row.
void ExpectRecorded(const Row& row, const Place& place, const std::vector<std::string>& json,
                    const std::string& fingerprint)
{
    const std::vector<std::string> lines = ReadLatestHistoryLines(place.history.folder, 10);
    // ASSERT in a helper leaves only the helper: the caller goes on to ExpectLeft even when the
    // recording was wrong.
    ASSERT_EQ(lines.size(), 1u) << "one history line per job";
    const std::vector<std::string> fields = SplitHistoryLine(lines[0]);
    // Checked before the fields are read by column, so a short line fails here and does not index
    // past the end.
    ASSERT_EQ(fields.size(), std::size_t{history_column::kCount});
    EXPECT_EQ(fields[history_column::kResult], row.historyWord);
    // This fingerprint was taken before the file was swapped, so a run that read the file again
    // would record the intruder's instead.
    EXPECT_EQ(fields[history_column::kFingerprint], fingerprint) << "the checked certificate";
    EXPECT_NE(fields[history_column::kMessage].find(row.messagePart), std::string::npos)
        << fields[history_column::kMessage];
    // The clerk's sentence, chosen by what stopped the run, never by the English text.
    EXPECT_EQ(fields[history_column::kReason], row.reason ? SentenceText(*row.reason) : "");

    ASSERT_EQ(json.size(), 1u) << "one JSON line per job";
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json[0])).object();
    EXPECT_EQ(object.value("status").toString().toStdString(), row.jsonStatus);
    EXPECT_EQ(object.value("fingerprint").toString().toStdString(), fingerprint);
}

// The known recipients and the target after the run.
void ExpectLeft(const Row& row, const Place& place, const std::string& target,
                const Certificates& certificates)
{
    std::string problem;
    const std::vector<KnownRecipient> known = StoreOf(place).Entries(problem);
    ASSERT_EQ(problem, "");
    if (row.remembered) {
        ASSERT_EQ(known.size(), 1u);
        EXPECT_EQ(known[0].certificate.fingerprint, FingerprintOf(certificates.checked));
        // Only the checked certificate's key is tried. Output encrypted to the intruder would not
        // open with it.
        const test::Decrypted plain = test::DecryptWithOpenSsl(target, certificates.checked);
        ASSERT_TRUE(plain.ok) << plain.error;
        EXPECT_EQ(plain.bytes, test::ReadFile(place.source));
        return;
    }
    // The row that remembered another certificate must still hold that one entry unchanged; a
    // declined change may neither replace nor remove it.
    const bool another = row.setting == Setting::RememberAnother;
    ASSERT_EQ(known.size(), another ? 1u : 0u) << "nothing remembered without output";
    if (another) {
        EXPECT_EQ(known[0].certificate.fingerprint, FingerprintOf(certificates.another));
    }
    // The target may exist only where the row put it. After a failure halfway, as on the full
    // disk, no partial file may remain.
    const bool kept = row.setting == Setting::TargetThere;
    EXPECT_EQ(fs::exists(target), kept);
    if (kept) {
        EXPECT_EQ(test::ReadFile(target), "kept");
    }
}

TEST_F(SessionRun, EveryOutcomeIsRecordedAndOnlyTheCheckedRecipientIsUsed)
{
    // Messages are compared only in part. The disk full row leaves its part empty, so there the
    // status and the Norwegian reason carry the check.
    const Row rows[] = {
        {"ok", Setting::None, Status::Ok, "ok", "ok", {}, "", true, std::nullopt},
        {"failed",
         Setting::MissingTargetFolder,
         Status::TargetFolderMissing,
         "feil",
         "failed",
         {},
         "no-such-folder",
         false,
         HelpSentence::TargetFolderMissing},
        {"cancelled",
         Setting::CancelBeforeRun,
         Status::Cancelled,
         "avbrutt",
         "cancelled",
         {},
         "cancelled",
         false,
         HelpSentence::Cancelled},
        {"refused by the pin",
         Setting::PinAnother,
         Status::CertificateInvalid,
         "feil",
         "failed",
         {},
         "is not the one allowed here",
         false,
         HelpSentence::RecipientNotAllowed},
        {"refused after a change",
         Setting::RememberAnother,
         Status::CertificateInvalid,
         "feil",
         "failed",
         {QuestionKind::RecipientChanged},
         "has changed",
         false,
         HelpSentence::RecipientChangeDeclined},
        {"target exists",
         Setting::TargetThere,
         Status::TargetExists,
         "feil",
         "failed",
         {QuestionKind::ReplaceTarget},
         "already exists",
         false,
         HelpSentence::TargetNotReplaced},
        {"not valid today",
         Setting::Expired,
         Status::CertificateInvalid,
         "feil",
         "failed",
         {QuestionKind::NotValidToday},
         "has expired",
         false,
         HelpSentence::DatesDeclined},
        {"disk full",
         Setting::FullDisk,
         Status::DiskFull,
         "feil",
         "failed",
         {},
         "",
         false,
         HelpSentence::DiskFull},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The skip returns from the whole test, not only from this row, so the rows that come
        // later do not run either.
        if (row.setting == Setting::PinAnother && ::geteuid() != 0) {
            GTEST_SKIP() << "files of defaults count only when root's; run the tests as root";
        }
        // The row's name becomes its folder, so names must be unique and valid as file names.
        const Place place = MakePlace(s_folder->path() / row.name);
        // Declared in the loop's body so that the small file system lives through the run and the
        // checks in ExpectLeft, and is gone before the next row.
        std::optional<test::SmallTmpfs> full;
        if (row.setting == Setting::FullDisk) {
            full.emplace((place.root / "full").string(), "16k");
            if (!*full) {
                GTEST_SKIP() << full->why();
            }
        }
        std::string target;
        // Comes before the session is opened, because the pin and the remembered certificate have
        // to be there when the setup and the recipient are checked.
        const Answers answers = Prepare(row, place, *s_certificates, target);
        std::vector<std::string> json;
        // The second sink fails the test on any problem it is told of, so trouble with recording
        // cannot pass unnoticed.
        Session session(OpenProgramSetup(Program::CommandLine, place.location, place.history,
                                         place.root.string() + "/"),
                        RecordSinks{[&json](const std::string& line) { json.push_back(line); },
                                    [](const std::string& problem) { ADD_FAILURE() << problem; }});
        ASSERT_FALSE(session.CheckDefaults());

        const std::vector<Job> jobs{{place.source, target}};
        const CheckedRecipient recipient =
            session.CheckRecipient({place.certificate, place.root.string() + "/"});
        // Holds in every row, also for the expired, unpinned and changed certificates: those are
        // refused in Run, which is where the refusal gets recorded.
        ASSERT_TRUE(recipient.usable()) << recipient.load().result.message;
        std::vector<Question> questions = recipient.Questions();
        // Added after the recipient's own questions; the comparison below depends on this order.
        for (const Question& question : session.CheckJobs(jobs, answers).questions) {
            questions.push_back(question);
        }
        EXPECT_EQ(KindsOf(questions), row.questions);
        const std::string fingerprint = recipient.recipient().fingerprintSha256();
        // From here on the file holds another certificate: the run must not read it.
        test::WriteFile(place.certificate, test::ReadFile(s_certificates->intruder.der));

        // RunControl keeps only the address, so the flag has to live until Run has returned.
        const std::atomic<bool> cancel{row.setting == Setting::CancelBeforeRun};
        RunControl control;
        control.cancel = &cancel;
        const RunSummary summary = session.Run(jobs, recipient, answers, control);
        ASSERT_EQ(summary.outcomes.size(), 1u);
        // A refused job still has an outcome of its own, with the status of what stopped it, so
        // the same check serves refusals, failures and successes.
        EXPECT_EQ(summary.outcomes[0].result.status, row.status)
            << summary.outcomes[0].result.message;
        EXPECT_EQ(summary.succeeded, row.status == Status::Ok ? 1u : 0u);
        ExpectRecorded(row, place, json, fingerprint);
        ExpectLeft(row, place, target, *s_certificates);
    }
}

} // namespace
} // namespace parcelock::session
