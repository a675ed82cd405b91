// Every run of the window adds its line to the history beside the log: a
// success with the hash of what was written, a failure with the engine's
// text, none with History=0, and a history that cannot be written is logged
// without failing the run.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "base/unique_fd.h"
#include "history/history_file.h"
#include "history/run_record.h"
#include "tests/support/test_support.h"
#include "ui/log_list.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

} // namespace
} // namespace parcelock::test
