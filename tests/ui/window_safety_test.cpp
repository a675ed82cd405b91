// The window against a settings lock held by another program, and against
// file names with control characters in them.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "base/unique_fd.h"
#include "tests/support/test_support.h"
#include "ui/activity_log.h"
#include "ui/log_list.h"

#include <QComboBox>
#include <QRegularExpression>

#include <chrono>

#include <fcntl.h>
#include <sys/file.h>

namespace parcelock::test {
namespace {

const QString kStamp = QStringLiteral(R"(\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\] )");

class WindowSafetyTest : public RecipientDialogTest {
protected:
    void OpenWithCertificate()
    {
        WriteSettings(QStringLiteral("CertificateFile=%1\nDontShowAddExtension=1\n")
                          .arg(Q(s_recipient->der)));
        OpenDialog();
    }
    void Type(const std::string& source, const std::string& target)
    {
        dialog().SourceCombo()->setEditText(Q(source));
        dialog().TargetCombo()->setEditText(Q(target));
    }
    QStringList LogLines()
    {
        QStringList lines;
        for (int i = 0; i < dialog().LogListBox()->count(); ++i)
            lines << dialog().LogListBox()->fullText(i);
        return lines;
    }
    std::string Work(const std::string& name) const { return m_work / name; }

    TempDir m_work;
};

// Another program holds the settings lock for good: the run goes on after the
// deadline, without the recent lists, and says so in the log.
TEST_F(WindowSafetyTest, HeldSettingsLockDelaysTheRunOnlyToTheDeadline)
{
    const HangGuard guard("a run while the settings are locked");
    WriteFile(Work("plain.dat"), "plain data");
    OpenWithCertificate();
    const QByteArray settingsBefore = SettingsBytes();
    const std::string lockPath =
        dir().filePath(QStringLiteral(".Parcelock.INI.lock")).toStdString();
    const UniqueFd holder(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(holder && ::flock(holder.get(), LOCK_EX | LOCK_NB) == 0);
    LockWait wait = profile().lockWait();
    ASSERT_TRUE(wait.pause) << "the window waits without its own pause";
    wait.deadline = std::chrono::milliseconds(200);
    profile().SetLockWait(wait);

    Type(Work("plain.dat"), Work("out.encrypt"));
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok); // the summary
    RunToEnd();

    ASSERT_EQ(seam.boxes().size(), 1u);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("Kryptering avsluttet.")))
        << seam.boxes()[0].text.toStdString();
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1].sliced(11),
              QStringLiteral("Listen over nylig brukte filer ble ikke lagret: "
                             "innstillingsfilen er låst av et annet program."));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A") + kStamp).match(lines[1]).hasMatch());
    EXPECT_EQ(SettingsBytes(), settingsBefore);
    const Decrypted back = DecryptWithOpenSsl(Work("out.encrypt"), *s_recipient);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.bytes, "plain data");
}

// Without a held lock no such line appears, and the lists are saved.
TEST_F(WindowSafetyTest, FreeSettingsLockSavesTheRecentLists)
{
    WriteFile(Work("plain.dat"), "plain data");
    OpenWithCertificate();
    Type(Work("plain.dat"), Work("out.encrypt"));
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    RunToEnd();
    EXPECT_FALSE(LogLines().join(u'\n').contains(
        QStringLiteral("Listen over nylig brukte filer ble ikke lagret")));
    EXPECT_EQ(profile().GetProfileString("System", "InFile1"), Work("plain.dat"));
    EXPECT_EQ(profile().GetProfileString("System", "OutFile1"), Work("out.encrypt"));
}

// A link planted at the log file while the window is open: the run writes its
// log to a new file of its own, and the link's target stays as it was.
TEST_F(WindowSafetyTest, RunDoesNotWriteThroughALinkPlantedAtTheLog)
{
    WriteFile(Work("plain.dat"), "plain data");
    WriteFile(Work("victim"), "victim's bytes");
    OpenWithCertificate();
    const std::string mirror = dir().filePath(QStringLiteral("~log.tmp")).toStdString();
    fs::create_symlink(Work("victim"), mirror);
    Type(Work("plain.dat"), Work("out.encrypt"));
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    RunToEnd();

    EXPECT_EQ(ReadFile(Work("victim")), "victim's bytes");
    EXPECT_FALSE(fs::is_symlink(mirror));
    EXPECT_NE(ReadFile(mirror).find("Kryptering startet."), std::string::npos);
}

// A target whose name holds an escape sequence and a line break: the failure
// line shows them escaped, in the list, the box and the log file alike.
TEST_F(WindowSafetyTest, FailureLineShowsControlCharactersEscaped)
{
    WriteFile(Work("plain.dat"), "plain data");
    OpenWithCertificate();
    const std::string target = Work("missing/\x1b[2Jout\n[00:00:00] done.encrypt");
    Type(Work("plain.dat"), target);
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    seam.AnswerBox(Answer::Ok);
    RunToEnd();

    const QString shown = Q(Work("missing/\\x1b[2Jout\\x0a[00:00:00] done.encrypt"));
    const QString failure =
        QStringLiteral("Error: Failed to perform encryption. Error opening ciphertext file "
                       "(destination file) %1. No such file or directory\n Conversion could not "
                       "be completed.")
            .arg(shown);
    ASSERT_EQ(seam.boxes().size(), 2u);
    EXPECT_EQ(seam.boxes()[0].detail, failure); // the box's English detail
    const QStringList lines = LogLines();
    ASSERT_EQ(lines.size(), 5);
    // The run's line names the target escaped as well.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("til «%1»").arg(shown))) << lines[2].toStdString();
    EXPECT_EQ(lines[3].sliced(11), failure);
    const std::string mirror = ReadFile(dir().filePath(QStringLiteral("~log.tmp")).toStdString());
    EXPECT_NE(
        mirror.find(failure.toStdString().replace(failure.toStdString().find('\n'), 1, "\r\n")),
        std::string::npos)
        << mirror;
    EXPECT_EQ(mirror.find('\x1b'), std::string::npos);
}

} // namespace
} // namespace parcelock::test
