// Every run of the window adds its line to the history beside the log: a
// success with the hash of what was written, a failure with the engine's
// text, none with History=0, and a history that cannot be written is logged
// without failing the run.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "base/unique_fd.h"
#include "history/history_file.h"
#include "history/run_record.h"
#include "history/system_journal.h"
#include "trust/known_recipients.h"
#include "tests/support/log_socket.h"
#include "tests/support/test_support.h"
#include "ui/failure_help.h"
#include "ui/log_list.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace parcelock::test {
namespace {

using namespace history_column;

std::string Sha256Of(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

class HistoryRecordTest : public RecipientDialogTest {
protected:
    QString Path(const QString& name) const { return dir().filePath(name); }
    std::string HistoryPath() const { return dir().path().toStdString() + "/" + kHistoryFileName; }
    // Opens the window with the recipient and settingsLines, and runs source
    // to target, answering the boxes that follow.
    void RunOnce(const QString& settingsLines, const QString& source, const QString& target,
                 std::vector<Answer> answers)
    {
        WriteSettings(settingsLines + QStringLiteral("DontShowAddExtension=1\n"));
        OpenDialog();
        dialog().SourceCombo()->setEditText(source);
        dialog().TargetCombo()->setEditText(target);
        ScriptedSeam seam;
        for (const Answer answer : answers)
            seam.AnswerBox(answer);
        RunToEnd();
        m_boxes = seam.boxes();
    }
    QString Certificate() const { return QStringLiteral("CertificateFile=%1\n").arg(Der()); }
    static QString Der() { return QString::fromStdString(s_recipient->der); }
    std::vector<std::vector<std::string>> Rows() const
    {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : ReadLatestHistoryLines(dir().path().toStdString(), 500))
            rows.push_back(SplitHistoryLine(line));
        return rows;
    }
    QStringList LogLines()
    {
        QStringList lines;
        for (int i = 0; i < dialog().LogListBox()->count(); ++i)
            lines << dialog().LogListBox()->item(i)->text();
        return lines;
    }

    std::vector<Prompt> m_boxes;
};

TEST_F(HistoryRecordTest, ASuccessfulRunAddsItsLineWithTheHashOfTheTarget)
{
    WriteFile(Path("betaling.dat").toStdString(), PatternBytes(100000, 5));
    RunOnce(Certificate(), Path("betaling.dat"), Path("betaling.dat.encrypt"), {Answer::Ok});
    ASSERT_EQ(m_boxes.size(), 1u);

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<std::string>& row = rows[0];
    ASSERT_EQ(row.size(), HistoryColumnNames().size());
    EXPECT_EQ(row[kResult], "ok");
    EXPECT_EQ(row[kProgram], "parcelock");
    EXPECT_EQ(row[kSource], Path("betaling.dat").toStdString());
    EXPECT_EQ(row[kTarget], Path("betaling.dat.encrypt").toStdString());
    EXPECT_EQ(row[kSize], "100000");
    EXPECT_EQ(row[kName], "Parcelock Test");
    EXPECT_FALSE(row[kSerial].empty());
    EXPECT_EQ(row[kSha], Sha256Of(Path("betaling.dat.encrypt")));
    EXPECT_EQ(row[kMessage], "");
    EXPECT_EQ(row[kReason], "") << "a success needs no reason";
    EXPECT_EQ(row[kFingerprint].size(), 64u);
    // A second run, onto the first one's target, adds a second line.
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Yes); // replace
    seam.AnswerBox(Answer::Ok);
    RunToEnd();
    EXPECT_EQ(seam.boxes().size(), 2u);
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(HistoryRecordTest, AFailedRunIsRecordedWithTheEnginesText)
{
    WriteFile(Path("s.dat").toStdString(), "plain");
    const QString missing = Path("gone.cer");
    RunOnce(QStringLiteral("CertificateFile=%1\n").arg(missing), Path("s.dat"),
            Path("s.dat.encrypt"), {Answer::Ok, Answer::Ok});

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][kResult], "feil");
    EXPECT_EQ(rows[0][kSize], "5");
    EXPECT_EQ(rows[0][kSha], "");
    EXPECT_EQ(rows[0][kName], "");
    EXPECT_NE(rows[0][kMessage].find(missing.toStdString()), std::string::npos)
        << rows[0][kMessage];
    // Beside it, the Norwegian sentence the failure box led with.
    EXPECT_EQ(QString::fromStdString(rows[0][kReason]), m_boxes[0].text);
    EXPECT_EQ(m_boxes[0].text, HelpString(HelpSentence::CertificateFileMissing));
    // The same text as the log's failure line, without the line's frame.
    const QString message = QString::fromStdString(rows[0][kMessage]);
    bool logged = false;
    for (int i = 0; i < dialog().LogListBox()->count(); ++i)
        logged = logged || dialog().LogListBox()->fullText(i).contains(message);
    EXPECT_TRUE(logged) << LogLines().join(u'|').toStdString();
}

TEST_F(HistoryRecordTest, HistoryZeroWritesNoLine)
{
    WriteFile(Path("s.dat").toStdString(), "plain");
    RunOnce(Certificate() + QStringLiteral("History=0\n"), Path("s.dat"), Path("s.dat.encrypt"),
            {Answer::Ok});
    EXPECT_TRUE(QFile::exists(Path("s.dat.encrypt")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(HistoryPath())));
}

// The test's own socket standing in for the system log: the journal points
// at it while it lives, and at none after.
class JournalListener : public test::LogSocket {
public:
    explicit JournalListener(const std::string& path) : test::LogSocket(path)
    {
        test_point::systemLogSocket = this->path().c_str();
    }
    ~JournalListener() { test_point::systemLogSocket = ""; }
    JournalListener(const JournalListener&) = delete;
    JournalListener& operator=(const JournalListener&) = delete;
};

// The window sends each run's outcome to the system log as the command line
// does, through the same setup: its program, its file names and both
// reasons; Journal=0 sends nothing, and the history is written either way.
TEST_F(HistoryRecordTest, EveryRunGoesToTheSystemJournalUnlessJournalZero)
{
    const struct {
        const char* name;
        QString settings;
        const char* target;
        std::vector<Answer> answers;
        const char* start;  // the datagram's priority and ident; null: none is sent
        const char* fields; // in the datagram
        std::optional<HelpSentence> reason;
    } cases[] = {
        {"Success",
         Certificate(),
         "s.dat.encrypt",
         {Answer::Ok},
         "<14>",
         " result=ok program=parcelock ",
         std::nullopt},
        {"Failure",
         Certificate(),
         "nowhere/s.dat.encrypt",
         {Answer::Ok, Answer::Ok},
         "<12>",
         " result=failed program=parcelock ",
         HelpSentence::TargetFolderMissing},
        {"JournalZero",
         Certificate() + QStringLiteral("Journal=0\n"),
         "s.dat.encrypt",
         {Answer::Ok},
         nullptr,
         nullptr,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        QFile::remove(QString::fromStdString(HistoryPath()));
        const TempDir sockets;
        const JournalListener listener(sockets / "log");
        ASSERT_TRUE(listener.bound());
        WriteFile(Path("s.dat").toStdString(), "plain");
        RunOnce(c.settings, Path("s.dat"), Path(c.target), c.answers);

        EXPECT_EQ(Rows().size(), 1u) << "the history has the run either way";
        const std::vector<std::string> datagrams = listener.TakeAll();
        if (c.start == nullptr) {
            EXPECT_TRUE(datagrams.empty()) << datagrams.front();
            continue;
        }
        ASSERT_EQ(datagrams.size(), 1u) << "one datagram per run";
        const std::string& datagram = datagrams[0];
        EXPECT_EQ(datagram.rfind(c.start, 0), 0u) << datagram;
        EXPECT_NE(datagram.find(" parcelock["), std::string::npos) << datagram;
        EXPECT_NE(datagram.find(c.fields), std::string::npos) << datagram;
        EXPECT_NE(datagram.find(" source=\"" + Path("s.dat").toStdString() + "\""),
                  std::string::npos)
            << datagram;
        const std::string reason(c.reason ? session::SentenceText(*c.reason) : "");
        EXPECT_NE(datagram.find(" reason_nb=\"" + reason + "\""), std::string::npos) << datagram;
    }
}

TEST_F(HistoryRecordTest, AHistoryThatCannotBeWrittenIsLoggedAndTheRunStillSucceeds)
{
    WriteFile(Path("s.dat").toStdString(), "plain");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(HistoryPath())));
    RunOnce(Certificate(), Path("s.dat"), Path("s.dat.encrypt"), {Answer::Ok});

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].text.startsWith(QStringLiteral("Kryptering avsluttet.")))
        << m_boxes[0].text.toStdString();
    const Decrypted back = DecryptWithOpenSsl(Path("s.dat.encrypt").toStdString(), *s_recipient);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.bytes, "plain");
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(
        QStringLiteral("Historikken ble ikke oppdatert: %1: not a regular file")
            .arg(QString::fromStdString(HistoryPath()))))
        << lines.join(u'|').toStdString();
}

TEST_F(HistoryRecordTest, AHistoryHeldLockedByAnotherProgramNeverFreezesTheWindow)
{
    // Another program holds the history's lock. The run's line waits for it
    // on the run's own thread, so the window goes on answering meanwhile;
    // held past the deadline, the line is given up and the run stands.
    WriteFile(Path("s.dat").toStdString(), "plain");
    WriteFile(HistoryPath(), "");
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released while the run waits" : "held past the deadline");
        UniqueFd holder(::open(HistoryPath().c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
        const std::size_t rowsBefore = Rows().size();
        int ticksWhileRunning = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!dialog().IsRunning())
                return;
            if (++ticksWhileRunning == 3 && released)
                ::flock(holder.get(), LOCK_UN);
        });
        timer.start(100);
        QFile::remove(Path("s.dat.encrypt"));
        RunOnce(Certificate(), Path("s.dat"), Path("s.dat.encrypt"), {Answer::Ok});
        timer.stop();

        EXPECT_GE(ticksWhileRunning, 3) << "the window did not answer while the line waited";
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_TRUE(m_boxes[0].text.startsWith(QStringLiteral("Kryptering avsluttet.")));
        const QString log = LogLines().join(u'|');
        EXPECT_EQ(log.contains(QStringLiteral("Historikken ble ikke oppdatert")), !released)
            << log.toStdString();
        EXPECT_EQ(Rows().size(), rowsBefore + (released ? 1 : 0));
    }
}

// A run the window stops before the engine, by a refusal it says or by a
// Nei, is recorded too, through the session, with the session's reason and
// the certificate as far as it was read; only the run's own boxes are shown.
TEST_F(HistoryRecordTest, ARunStoppedBeforeTheEngineIsRecordedWithItsReason)
{
    TempDir keys;
    const TestCertificate other = MakeCertificate(keys.path(), "other");
    const TestCertificate expired = MakeCertificateValidBetween(
        keys.path(), "expired", 946728000 /* 2000-01-01 */, 978264000 /* 2000-12-31 */);
    const std::string defaults = (keys / "defaults.INI");
    const auto fingerprint = [](const TestCertificate& certificate) {
        return LoadRecipient({certificate.der, ""}).recipient.fingerprintSha256();
    };
    const struct {
        const char* name;
        std::function<QString()> prepare; // more settings lines
        std::vector<Answer> answers;
        const char* reason; // part of the recorded message
        bool named;         // the recipient's name is recorded
        HelpSentence said;  // the Norwegian reason recorded beside it
    } cases[] = {
        {"PinRefuses",
         [&] {
             WriteFile(defaults, "[System]\nRecipientFingerprint=" + fingerprint(other) + "\n");
             UseDefaultSettings({defaults});
             return Certificate();
         },
         {Answer::Ok},
         "is not the one allowed here; nothing was encrypted",
         true,
         HelpSentence::RecipientNotAllowed},
        {"ChangeDeclined",
         [&] {
             std::string problem;
             EXPECT_TRUE(KnownRecipients::BesideSettings(IniPath().toStdString(),
                                                         KnownRecipients::Folder::Existing)
                             .Remember(NamedSourceKey(s_recipient->der, "/"),
                                       LoadRecipient({other.der, ""}).recipient.identity(),
                                       problem))
                 << problem;
             return Certificate();
         },
         {Answer::No},
         "if that is so, answer Ja when the window asks",
         true,
         HelpSentence::RecipientChangeDeclined},
        {"DatesDeclined",
         [&] {
             return QStringLiteral("CertificateFile=%1\n").arg(QString::fromStdString(expired.der));
         },
         {Answer::No},
         "has expired (valid until 2000-12-31); nothing was encrypted",
         true,
         HelpSentence::DatesDeclined},
        {"ReplaceDeclined",
         [&] {
             WriteFile(Path("s.dat.encrypt").toStdString(), "older target");
             return Certificate();
         },
         {Answer::No},
         "The destination file exists and was not replaced.",
         true,
         HelpSentence::TargetNotReplaced},
        {"UnknownCipher",
         [&] { return Certificate() + QStringLiteral("ContentCipher=Blowfish\n"); },
         {Answer::Ok, Answer::Ok},
         "unknown cipher 'Blowfish' for ContentCipher",
         true,
         HelpSentence::ChoiceRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        QFile::remove(QString::fromStdString(HistoryPath()));
        QFile::remove(Path(kKnownRecipientsFileName));
        QFile::remove(Path("s.dat.encrypt"));
        WriteFile(Path("s.dat").toStdString(), "plain");
        RunOnce(c.prepare(), Path("s.dat"), Path("s.dat.encrypt"), c.answers);

        EXPECT_EQ(m_boxes.size(), c.answers.size());
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][kResult], "feil");
        EXPECT_EQ(rows[0][kProgram], "parcelock");
        EXPECT_EQ(rows[0][kTarget], Path("s.dat.encrypt").toStdString());
        EXPECT_NE(rows[0][kMessage].find(c.reason), std::string::npos) << rows[0][kMessage];
        EXPECT_EQ(rows[0][kName].empty(), !c.named) << rows[0][kName];
        EXPECT_EQ(rows[0][kReason], session::SentenceText(c.said));
        // Nothing was written: an older target stands as it was.
        const bool older = std::string(c.name) == "ReplaceDeclined";
        EXPECT_EQ(QFile::exists(Path("s.dat.encrypt")), older);
        if (older) {
            EXPECT_EQ(ReadFile(Path("s.dat.encrypt").toStdString()), "older target");
        }
    }
}

} // namespace
} // namespace parcelock::test
