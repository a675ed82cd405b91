// Norwegian help at every failure: the sentence for each kind of failure, the
// failure box with the English text as its detail and, for a certificate,
// "Velg mottaker...", and the same help in the recipient line's tooltip.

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
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

namespace parcelock::test {
namespace {

constexpr int kLastStatus = static_cast<int>(Status::Internal);

// The sentences that end in a full stop followed by a blank or the end.
int SentenceCount(const QString& text)
{
    return static_cast<int>(text.count(QRegularExpression(QStringLiteral("[.!?](\\s|$)"))));
}

TEST(FailureHelpTest, EveryStatusHasOneOrTwoSentences)
{
    for (int value = 0; value <= kLastStatus; ++value) {
        for (const bool fromStartFolder : {false, true}) {
            const auto status = static_cast<Status>(value);
            SCOPED_TRACE(std::string(StatusName(status)) +
                         (fromStartFolder ? " (start folder)" : ""));
            const QString text = HelpText(status, fromStartFolder);
            ASSERT_FALSE(text.isEmpty());
            EXPECT_GE(SentenceCount(text), 1) << text.toStdString();
            EXPECT_LE(SentenceCount(text), 2) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Error")))
                << "English: " << text.toStdString();
        }
    }
}

TEST(FailureHelpTest, EachKindOfFailureHasItsOwnHelp)
{
    const struct {
        Status status;
        bool fromStartFolder;
        unsigned sentence;
        bool chooser;
    } cases[] = {
        {Status::CertificateNotFound, true, IDS_HELP_NO_CERTIFICATE_IN_START_FOLDER, true},
        {Status::CertificateSeveral, true, IDS_HELP_SEVERAL_CERTIFICATES, true},
        {Status::StartFolderUnreadable, true, IDS_HELP_START_FOLDER_UNREADABLE, true},
        {Status::CertificateNotFound, false, IDS_HELP_CERTIFICATE_FILE_MISSING, true},
        {Status::CertificateUnreadable, false, IDS_HELP_CERTIFICATE_UNREADABLE, true},
        {Status::CertificateInvalid, false, IDS_HELP_NOT_A_CERTIFICATE, true},
        {Status::CertificateNotRsa, true, IDS_HELP_CERTIFICATE_NOT_RSA, true},
        {Status::CertificateNotForEncryption, false, IDS_HELP_CERTIFICATE_NOT_FOR_ENCRYPTION, true},
        {Status::SourceNotFound, false, IDS_HELP_SOURCE_NOT_FOUND, false},
        {Status::SourceUnreadable, false, IDS_HELP_SOURCE_UNREADABLE, false},
        {Status::TargetFolderMissing, false, IDS_HELP_TARGET_FOLDER_MISSING, false},
        {Status::TargetAccessDenied, false, IDS_HELP_TARGET_ACCESS_DENIED, false},
        {Status::DiskFull, true, IDS_HELP_DISK_FULL, false},
        {Status::TargetExists, false, IDS_HELP_TARGET_TAKEN, false},
        {Status::OutOfMemory, false, IDS_HELP_OUT_OF_MEMORY, false},
        {Status::EncryptFailed, false, IDS_HELP_UNEXPECTED, false},
        {Status::Internal, true, IDS_HELP_UNEXPECTED, false},
    };
    std::set<unsigned> distinct;
    for (const auto& c : cases) {
        SCOPED_TRACE(StatusName(c.status));
        const FailureHelp help = HelpFor(c.status, c.fromStartFolder);
        EXPECT_EQ(help.sentence, c.sentence);
        EXPECT_EQ(help.offersChooser, c.chooser);
        distinct.insert(help.sentence);
    }
    // Every kind the clerk can act on says something of its own; only
    // "anything else" is shared.
    EXPECT_EQ(distinct.size(), std::size(cases) - 1);
    // No certificate trouble outside the certificate offers the chooser.
    for (int value = static_cast<int>(Status::SourceNotFound); value <= kLastStatus; ++value)
        EXPECT_FALSE(HelpFor(static_cast<Status>(value), true).offersChooser) << value;
}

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
    unsigned sentence;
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
         IDS_HELP_NO_CERTIFICATE_IN_START_FOLDER, true},
        {"SeveralInStartFolder",
         [](FailureBoxTest& t) {
             fs::copy_file(s_recipient->der, t.Start("a.cer"));
             fs::copy_file(s_recipient->der, t.Start("b.cer"));
             return QString();
         },
         "s", "t.encrypt", IDS_HELP_SEVERAL_CERTIFICATES, true},
        {"CertificateFileMissing", [&](FailureBoxTest& t) { return named(t.Start("gone.cer")); },
         "s", "t.encrypt", IDS_HELP_CERTIFICATE_FILE_MISSING, true},
        {"CertificateUnreadable",
         [&](FailureBoxTest& t) { return named(t.m_start.path().string()); }, "s", "t.encrypt",
         IDS_HELP_CERTIFICATE_UNREADABLE, true},
        {"NotACertificate",
         [&](FailureBoxTest& t) {
             WriteFile(t.Start("junk.cer"), "not a certificate");
             return named(t.Start("junk.cer"));
         },
         "s", "t.encrypt", IDS_HELP_NOT_A_CERTIFICATE, true},
        {"NotRsa",
         [&](FailureBoxTest& t) {
             return named(MakeCertificate(t.m_start.path(), "ec", KeyKind::Ed25519).der);
         },
         "s", "t.encrypt", IDS_HELP_CERTIFICATE_NOT_RSA, true},
        {"SourceUnreadable", [&](FailureBoxTest&) { return named(s_recipient->der); }, "folder",
         "t.encrypt", IDS_HELP_SOURCE_UNREADABLE, false},
        {"TargetFolderMissing", [&](FailureBoxTest&) { return named(s_recipient->der); }, "s",
         "nowhere/t.encrypt", IDS_HELP_TARGET_FOLDER_MISSING, false},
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
        EXPECT_EQ(box.text, LoadString(c.sentence));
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
    EXPECT_EQ(seam.boxes()[0].text, LoadString(IDS_HELP_TARGET_ACCESS_DENIED));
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
        unsigned sentence;
    } cases[] = {
        {"NothingInStartFolder", false, IDS_HELP_NO_CERTIFICATE_IN_START_FOLDER},
        {"NamedFileMissing", true, IDS_HELP_CERTIFICATE_FILE_MISSING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Open(c.named ? QStringLiteral("CertificateFile=/no/such.cer\n") : QString());
        const QString tip = dialog().RecipientLineWidget()->Label()->toolTip();
        EXPECT_TRUE(dialog().RecipientLineWidget()->IsWarning());
        EXPECT_TRUE(tip.contains(LoadString(c.sentence))) << tip.toStdString();
    }
}

} // namespace
} // namespace parcelock::test
