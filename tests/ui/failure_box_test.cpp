// Norwegian help at every failure: the failure box leads with the sentence
// for its kind of failure, with the English text as its detail and, for a
// certificate, "Velg mottaker...", and the same help is in the recipient
// line's tooltip. The sentences themselves are tested with the session.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "tests/support/test_support.h"
#include "ui/failure_help.h"
#include "ui/log_list.h"
#include "ui/recipient_line.h"
#include "ui/resource_text.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>

#include <cerrno>
#include <cstring>
#include <functional>

namespace parcelock::test {
namespace {

class FailureBoxTest : public RecipientDialogTest {
public:
    // The start folder, where discovery looks.
    std::string Start(const std::string& name) const { return m_start / name; }
    TempDir m_start;

protected:
    void SetUp() override
    {
        RecipientDialogTest::SetUp();
        m_savedDirectory = QDir::currentPath();
        // Discovery looks in the folder current when the window opens.
        QDir::setCurrent(QString::fromStdString(m_start.path().string()));
    }
    void TearDown() override
    {
        RecipientDialogTest::TearDown();
        QDir::setCurrent(m_savedDirectory);
    }

    QString Path(const char* name) const { return dir().filePath(QString::fromUtf8(name)); }

    void Open(const QString& certificateLine)
    {
        WriteSettings(QStringLiteral("DontShowAddExtension=1\n") + certificateLine);
        OpenDialog();
    }
    void Type(const QString& source, const QString& target)
    {
        dialog().SourceCombo()->setEditText(source);
        dialog().TargetCombo()->setEditText(target);
    }
    // The log's lines without their stamps, in full.
    QStringList LogTexts()
    {
        QStringList texts;
        for (int i = 0; i < dialog().LogListBox()->count(); ++i)
            texts << dialog().LogListBox()->fullText(i).section(u' ', 1);
        return texts;
    }

    QString m_savedDirectory;
};

struct BoxCase {
    const char* name;
    // Prepares the files; returns the settings' certificate line.
    std::function<QString(FailureBoxTest&)> prepare;
    const char* source;
    const char* target;
    HelpSentence sentence;
    bool chooser;
};

// Real failures of real runs: the box leads with the help, the English failure
// text stands below it as the detail, and the log line keeps that text exactly.
TEST_F(FailureBoxTest, EachFailureShowsItsHelpWithTheEnglishTextAsDetail)
{
    const auto none = [](FailureBoxTest&) { return QString(); };
    const auto named = [](const std::string& path) {
        return QStringLiteral("CertificateFile=%1\n").arg(QString::fromStdString(path));
    };
    const std::vector<BoxCase> cases{
        {"NoCertificateInStartFolder", none, "s", "t.encrypt",
         HelpSentence::NoCertificateInStartFolder, true},
        {"SeveralInStartFolder",
         [](FailureBoxTest& t) {
             fs::copy_file(s_recipient->der, t.Start("a.cer"));
             fs::copy_file(s_recipient->der, t.Start("b.cer"));
             return QString();
         },
         "s", "t.encrypt", HelpSentence::SeveralCertificates, true},
        {"CertificateFileMissing", [&](FailureBoxTest& t) { return named(t.Start("gone.cer")); },
         "s", "t.encrypt", HelpSentence::CertificateFileMissing, true},
        {"CertificateUnreadable",
         [&](FailureBoxTest& t) { return named(t.m_start.path().string()); }, "s", "t.encrypt",
         HelpSentence::CertificateUnreadable, true},
        {"NotACertificate",
         [&](FailureBoxTest& t) {
             WriteFile(t.Start("junk.cer"), "not a certificate");
             return named(t.Start("junk.cer"));
         },
         "s", "t.encrypt", HelpSentence::NotACertificate, true},
        {"NotRsa",
         [&](FailureBoxTest& t) {
             return named(MakeCertificate(t.m_start.path(), "ec", KeyKind::Ed25519).der);
         },
         "s", "t.encrypt", HelpSentence::CertificateNotRsa, true},
        {"SourceUnreadable", [&](FailureBoxTest&) { return named(s_recipient->der); }, "folder",
         "t.encrypt", HelpSentence::SourceUnreadable, false},
        {"TargetFolderMissing", [&](FailureBoxTest&) { return named(s_recipient->der); }, "s",
         "nowhere/t.encrypt", HelpSentence::TargetFolderMissing, false},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const std::string& name : ListFolder(m_start.path())) // the current folder stays
            fs::remove_all(m_start.path() / name);
        WriteFile(Path("s").toStdString(), "plain");
        QDir(dir().path()).mkdir(QStringLiteral("folder"));
        Open(c.prepare(*this));
        Type(Path(c.source), Path(c.target));

        ScriptedSeam seam;
        seam.AnswerBox(Answer::Ok);
        seam.AnswerBox(Answer::Ok);
        RunToEnd();

        ASSERT_EQ(seam.boxes().size(), 2u);
        const Prompt& box = seam.boxes()[0];
        EXPECT_EQ(box.text, HelpString(c.sentence));
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.extraButton, c.chooser ? QStringLiteral("Velg &mottaker...") : QString());
        const QString& detail = box.detail;
        EXPECT_TRUE(detail.startsWith(QStringLiteral("Error: Failed to perform encryption. ")))
            << detail.toStdString();
        EXPECT_TRUE(detail.endsWith(QStringLiteral(" Conversion could not be completed.")));
        const QStringList log = LogTexts();
        ASSERT_EQ(log.size(), 5);
        EXPECT_EQ(log[3], detail); // the log line is the English text, unchanged
        EXPECT_TRUE(seam.boxes()[1].text.startsWith(QStringLiteral("Krypteringen ble avbrutt")));
    }
}

// A target on a file system mounted read-only: no right to write there.
TEST_F(FailureBoxTest, ReadOnlyTargetFolderSaysSo)
{
    const std::string readOnly = Path("ro").toStdString();
    const SmallTmpfs mounted(readOnly, "64k", SmallTmpfs::ReadOnly);
    if (!mounted) {
        GTEST_SKIP() << mounted.why();
    }
    WriteFile(Path("s").toStdString(), "plain");
    Open(QStringLiteral("CertificateFile=%1\n").arg(QString::fromStdString(s_recipient->der)));
    Type(Path("s"), Path("ro/t.encrypt"));

    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    seam.AnswerBox(Answer::Ok);
    RunToEnd();
    ASSERT_EQ(seam.boxes().size(), 2u);
    EXPECT_EQ(seam.boxes()[0].text, HelpString(HelpSentence::TargetAccessDenied));
    EXPECT_TRUE(seam.boxes()[0].extraButton.isEmpty());
}

// "Velg mottaker..." in the box opens the chooser at once; the summary is logged
// but not shown, and the chosen file is the next run's recipient.
TEST_F(FailureBoxTest, ChooserButtonOpensTheChooser)
{
    WriteFile(Path("s").toStdString(), "plain");
    Open(QString());
    Type(Path("s"), Path("t.encrypt"));

    ScriptedSeam seam;
    seam.AnswerBox(Answer::Extra);
    seam.AnswerFileDialog(QString::fromStdString(s_recipient->der));
    RunToEnd();

    ASSERT_EQ(seam.boxes().size(), 1u);
    ASSERT_EQ(seam.fileDialogs().size(), 1u);
    EXPECT_EQ(seam.fileDialogs()[0].title, QStringLiteral("Velg mottakerens sertifikat"));
    EXPECT_EQ(profile().GetProfileString("System", "CertificateFile"), s_recipient->der);
    const QStringList log = LogTexts();
    ASSERT_EQ(log.size(), 5);
    EXPECT_TRUE(log[4].startsWith(QStringLiteral("Krypteringen ble avbrutt")))
        << log[4].toStdString();
    EXPECT_FALSE(dialog().RecipientLineWidget()->IsWarning());
}

// The recipient line's tooltip carries the same help as the box.
TEST_F(FailureBoxTest, RecipientLineTooltipCarriesTheHelp)
{
    const struct {
        const char* name;
        bool named;
        HelpSentence sentence;
    } cases[] = {
        {"NothingInStartFolder", false, HelpSentence::NoCertificateInStartFolder},
        {"NamedFileMissing", true, HelpSentence::CertificateFileMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Open(c.named ? QStringLiteral("CertificateFile=/no/such.cer\n") : QString());
        const QString tip = dialog().RecipientLineWidget()->Label()->toolTip();
        EXPECT_TRUE(dialog().RecipientLineWidget()->IsWarning());
        EXPECT_TRUE(tip.contains(HelpString(c.sentence))) << tip.toStdString();
    }
}

} // namespace
} // namespace parcelock::test
