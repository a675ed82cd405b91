// The archive copy in the window: ArchiveCertificate adds a second recipient,
// checked for its own source. The line names both, each one's key opens the
// file, the history lists both, a change of the copy's certificate is asked
// about, and a copy that cannot be used fails the run naming it.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "history/history_file.h"
#include "history/run_record.h"
#include "trust/known_recipients.h"
#include "tests/support/test_support.h"
#include "ui/log_list.h"
#include "ui/recipient_line.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>

#include <string>
#include <vector>

namespace parcelock::test {
namespace {

using namespace history_column;

// Shares one set of certificates between the tests, while each test opens its own window through
// Open, which has to come before Run or Line. Run starts one encryption with scripted answers and
// returns the boxes it showed; LastRecord then reads what the history kept of it.
class ArchiveCopyWindowTest : public DialogTest {
protected:
    static void SetUpTestSuite()
    {
        s_keys = new TempDir;
        // Keys of their own: each recipient must open the file with its own.
        s_bank = new TestCertificate(
            MakeCertificate(s_keys->path(), "bank", KeyKind::RsaOwnKey, "/CN=Banken ASA"));
        s_archive = new TestCertificate(
            MakeCertificate(s_keys->path(), "archive", KeyKind::RsaOwnKey, "/CN=Eget arkiv"));
        // Has the same subject name as the archive certificate but a key of its own, so a change
        // from one to the other cannot be seen from the name.
        s_newArchive = new TestCertificate(
            MakeCertificate(s_keys->path(), "new-archive", KeyKind::RsaOwnKey, "/CN=Eget arkiv"));
    }
    static void TearDownTestSuite()
    {
        // Deleted in reverse order of creation, the folder last because the certificates' files
        // lie in it.
        delete s_newArchive;
        delete s_archive;
        delete s_bank;
        delete s_keys;
    }

    QString Path(const char* name) const { return dir().filePath(QString::fromUtf8(name)); }
    std::string ArchivePath() const { return Path("arkiv.cer").toStdString(); }
    std::string Target() const { return Path("s.dat.encrypt").toStdString(); }

    // The bank named as the recipient, archive's certificate at ArchivePath()
    // (none: the file is missing).
    void Open(const TestCertificate* archive)
    {
        // Removed first, so that passing null leaves the settings pointing at a file that does not
        // exist.
        QFile::remove(Q(ArchivePath()));
        if (archive != nullptr) {
            WriteFile(ArchivePath(), ReadFile(archive->der));
        }
        WriteSettings(QStringLiteral("CertificateFile=%1\nArchiveCertificate=%2\n"
                                     "DontShowAddExtension=1\n")
                          .arg(Q(s_bank->der), Q(ArchivePath())));
        WriteFile(Path("s.dat").toStdString(), "plain data");
        OpenDialog();
    }

    // Runs s.dat onto its target, answering the boxes in turn; the boxes asked.
    std::vector<Prompt> Run(const std::vector<Answer>& answers)
    {
        // Without an earlier target in the way, a file found there afterwards can only come from
        // this run.
        QFile::remove(Q(Target()));
        dialog().SourceCombo()->setEditText(Path("s.dat"));
        dialog().TargetCombo()->setEditText(Q(Target()));
        // The seam lives for this one run and gets its answers beforehand, in the order the boxes
        // are expected. The prompts are returned by value, so they outlive it.
        ScriptedSeam seam;
        for (const Answer answer : answers) {
            seam.AnswerBox(answer);
        }
        RunToEnd();
        return seam.boxes();
    }

    // Splits the newest history line into its columns, to be indexed with the history_column
    // constants; the result is empty when there is no history yet.
    std::vector<std::string> LastRecord() const
    {
        const std::vector<std::string> lines =
            ReadLatestHistoryLines(dir().path().toStdString(), 1);
        return lines.empty() ? std::vector<std::string>{} : SplitHistoryLine(lines.front());
    }

    RecipientLine& Line() { return *dialog().RecipientLineWidget(); }

    static TempDir* s_keys;
    static TestCertificate* s_bank;
    static TestCertificate* s_archive;
    static TestCertificate* s_newArchive;
};

TempDir* ArchiveCopyWindowTest::s_keys = nullptr;
TestCertificate* ArchiveCopyWindowTest::s_bank = nullptr;
TestCertificate* ArchiveCopyWindowTest::s_archive = nullptr;
TestCertificate* ArchiveCopyWindowTest::s_newArchive = nullptr;

TEST_F(ArchiveCopyWindowTest, TheLineNamesBothAndEachKeyOpensTheFile)
{
    Open(s_archive);
    EXPECT_TRUE(Line().Text().startsWith(QStringLiteral("Til: Banken ASA + arkivkopi: Eget arkiv")))
        << Line().Text().toStdString();
    EXPECT_FALSE(Line().IsWarning());
    const QString tip = Line().Label()->toolTip();
    // The tooltip repeats the full line first and puts the details of the copy, with the path of
    // its certificate, below it.
    EXPECT_TRUE(tip.startsWith(Line().Text() + u'\n')) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Arkivkopi — ")) && tip.contains(Q(ArchivePath())))
        << tip.toStdString();

    const std::vector<Prompt> boxes = Run({Answer::Ok});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Kryptering avsluttet")))
        << boxes[0].text.toStdString();
    // The file is opened once with each key. As the two keys differ, success with one says nothing
    // about the other.
    for (const TestCertificate* recipient : {s_bank, s_archive}) {
        const Decrypted back = DecryptWithOpenSsl(Target(), *recipient);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.bytes, "plain data");
    }
    // The log names both after "Krypterer filen...".
    const QString runLine = dialog().LogListBox()->item(2)->text();
    // The path is escaped because its dots would otherwise match any character. The expiry dates
    // are matched only by shape, as they depend on when the certificates were made.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("» til «%1», for Banken ASA \\(gyldig til "
                                                  "[0-9.]+\\) og Eget arkiv \\(gyldig til "
                                                  "[0-9.]+\\)\\.$")
                                       .arg(QRegularExpression::escape(Q(Target()))))
                    .match(runLine)
                    .hasMatch())
        << runLine.toStdString();
    const std::vector<std::string> record = LastRecord();
    // The columns are indexed below, so a record of another length must stop the test here.
    ASSERT_EQ(record.size(), HistoryColumnNames().size());
    EXPECT_EQ(record[kResult], "ok");
    EXPECT_NE(record[kRecipients].find("Banken ASA ("), std::string::npos) << record[kRecipients];
    EXPECT_NE(record[kRecipients].find("; Eget arkiv ("), std::string::npos) << record[kRecipients];
    // Each remembered for its own source.
    std::string problem;
    // Two entries, one for the bank's certificate file and one for the archive's, show that
    // neither was stored in place of the other.
    EXPECT_EQ(KnownRecipients(Path(kKnownRecipientsFileName).toStdString()).Entries(problem).size(),
              2u)
        << problem;
}

TEST_F(ArchiveCopyWindowTest, AChangedArchiveCertificateIsAskedAboutNeiStopsJaRuns)
{
    Open(s_archive);
    // This first run makes the archive certificate known. Only then does the different certificate
    // written to the same path count as a change.
    ASSERT_EQ(Run({Answer::Ok}).size(), 1u);
    WriteFile(ArchivePath(), ReadFile(s_newArchive->der));

    // Nei is the only answer needed: the question is the single box, no summary follows, no target
    // is written, and the history still records the run as failed with the reason.
    std::vector<Prompt> boxes = Run({Answer::No});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, PromptKind::Question);
    EXPECT_EQ(boxes[0].defaultAnswer, Answer::No);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Eget arkiv")))
        << boxes[0].text.toStdString();
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_EQ(LastRecord()[kResult], "feil");
    EXPECT_NE(LastRecord()[kMessage].find(ArchivePath() + " has changed"), std::string::npos)
        << LastRecord()[kMessage];

    // Ja lets the run go on to its closing box, hence the second answer.
    boxes = Run({Answer::Yes, Answer::Ok});
    ASSERT_EQ(boxes.size(), 2u);
    // Opening the file with the new key proves that it was encrypted for the certificate now at
    // the path, not for the one remembered earlier.
    const Decrypted back = DecryptWithOpenSsl(Target(), *s_newArchive);
    EXPECT_TRUE(back.ok) << "not encrypted for the copy agreed to: " << back.error;
}

TEST_F(ArchiveCopyWindowTest, ACopyThatCannotBeUsedWarnsAndFailsTheRunNamingIt)
{
    Open(nullptr);
    EXPECT_TRUE(
        Line().Text().startsWith(QStringLiteral("Til: Banken ASA + arkivkopi: kan ikke brukes")))
        << Line().Text().toStdString();
    EXPECT_TRUE(Line().IsWarning());

    // The failure shows two boxes, and the first carries the detail that names the archive
    // certificate's path.
    const std::vector<Prompt> boxes = Run({Answer::Ok, Answer::Ok});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].detail.contains(Q("recipient certificate " + ArchivePath())))
        << boxes[0].detail.toStdString();
    // The bank's certificate is still usable, but no file may be written for the bank alone when
    // the copy was asked for.
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_EQ(LastRecord()[kResult], "feil");
}

} // namespace
} // namespace parcelock::test
