// The encryption run in the window: every way out, a real run, and the window
// during a long run.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "test_points.h"
#include "tests/support/test_support.h"
#include "ui/activity_log.h"
#include "ui/log_list.h"
#include "ui/recipient_line.h"
#include "ui/failure_help.h"
#include "ui/resource_text.h"
#include "ui/ui_seam.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace parcelock::test {
namespace {

// A 24-hour time in brackets and one space: "[23:59:59] " matches, "[24:00:00] " does not. The
// brackets are escaped because they belong to the entry.
const QString kStamp = QStringLiteral(R"(\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\] )");
// Matches only the form with two decimals, which is the form for less than ten seconds, so a test
// run that took longer would fail its pattern.
const QString kElapsed = QStringLiteral(R"(\d+\.\d\d sek)");
// The line that names the files and the recipient of the test folder's run.
const QString kRunLine = QStringLiteral(
    R"(Fra «.*/s» til «.*/t\.encrypt», for Parcelock Test \(gyldig til \d\d\.\d\d\.\d{4}\)\.)");

// Gives the rows as they are shown, top to bottom. An entry with line breaks is shown on one line,
// so its whole text has to be read through LogList::fullText instead.
QStringList Entries(const QListWidget* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

// Each line is a stamp followed by text matching the pattern.
void ExpectLogLines(const QStringList& lines, const QStringList& patterns)
{
    // Guards the indexing of patterns below. An ASSERT in a helper leaves only the helper, so the
    // calling test goes on with its remaining checks; the joined lines show what was logged
    // instead.
    ASSERT_EQ(lines.size(), patterns.size()) << lines.join(u'|').toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The anchors make the pattern cover the whole line, so extra text at either end fails.
        // The pattern is not grouped here: one with a bare "|" would split the anchors between its
        // halves.
        const QRegularExpression re(QStringLiteral("\\A") + kStamp + patterns[i] +
                                    QStringLiteral("\\z"));
        EXPECT_TRUE(re.match(lines[i]).hasMatch()) << lines[i].toStdString();
    }
}

// The fixture for runs in a real window with scripted answers. The test framework calls SetUp and
// TearDown once around a test; tests that loop over a table call TearDown and then SetUp
// themselves for each case, which keeps the pairs balanced and gives each case a new window. The
// test folder and its files last through that, hence ClearFolder.
class EncryptionRunTest : public RecipientDialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The current directory belongs to the whole process, so a test that changes it would
        // otherwise pass the change on to the tests after it.
        m_savedDirectory = QDir::currentPath();
    }
    void TearDown() override
    {
        DialogTest::TearDown();
        // By now the locals of the test body are gone, including a temporary folder that may have
        // been the current directory.
        QDir::setCurrent(m_savedDirectory);
    }

    // Settings with the recipient and the extension notice switched off.
    void OpenWithCertificate(const QString& certificate = Q(s_recipient->der))
    {
        // Written before the window opens, so that it starts with these values. The notice is off
        // because it would be one more box than the tests script answers for. An empty name leaves
        // the key with no value, which is how a test runs without a certificate.
        WriteSettings(
            QStringLiteral("CertificateFile=%1\nDontShowAddExtension=1\n").arg(certificate));
        OpenDialog();
    }
    QString Path(const QString& name) const { return dir().filePath(name); }
    // Each case of a table starts from an empty folder.
    void ClearFolder() const
    {
        QDir folder(dir().path());
        // Hidden and System bring in dot files and broken links, which a plain listing leaves out.
        // Subfolders are not listed and stay.
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
            folder.remove(name);
    }
    void Type(const QString& source, const QString& target)
    {
        dialog().SourceCombo()->setEditText(source);
        dialog().TargetCombo()->setEditText(target);
    }
    QStringList LogLines() const { return Entries(m_dialogLog()); }
    const QListWidget* m_dialogLog() const
    {
        // The cast is needed because dialog() cannot be called on a const fixture, while LogLines
        // is const. The list goes out as const again, so callers can only read it.
        return const_cast<EncryptionRunTest*>(this)->dialog().LogListBox();
    }

    QString m_savedDirectory;
};

// Absent means no file under the target's name, Untouched that it still holds "older target", and
// Encrypted that it decrypts to "plain data".
enum class TargetAfter { Absent, Untouched, Encrypted };

// One row of the table: the files and fields before the run, the answers given during it, and what
// must be left afterwards. Each row has as many answers as box patterns, since each box takes one
// answer.
struct WayOut {
    const char* name;
    QString source; // relative names are in the test folder
    QString target;
    bool sourceExists;
    bool targetExists;
    std::vector<Answer> answers;
    QStringList boxes; // patterns of the boxes' texts, in order
    // True also for runs that end without encrypting: the names are stored before the source is
    // looked for and before the replace question, but after the checks of the fields themselves.
    bool settingsWritten;
    QStringList log; // patterns of the log lines; empty: the earlier line stays
    TargetAfter targetAfter;
};

TEST_F(EncryptionRunTest, WaysOutOfARun)
{
    // One byte over the limit. The letter takes a single byte, so the number of characters is also
    // the number of bytes: 4096 against the 4095 named in the box.
    const QString longName = QString(MainWindow::kMaxPathBytes + 1, u'x');
    // The rows follow the order in which a run can end. A refused field leaves settings and log
    // alone; a missing source stores the names but logs nothing; a declined replacement stores
    // them and logs one line; a run that starts logs its steps.
    const std::vector<WayOut> cases{
        {"FieldRefused",
         longName,
         "t",
         false,
         false,
         {Answer::Ok},
         {"Filbanen er for lang: den kan være på høyst 4095 byte\\. Velg en kortere filbane\\."},
         false,
         {},
         TargetAfter::Absent},
        {"NoSource",
         "  \t",
         "t",
         false,
         false,
         {Answer::Ok},
         {QRegularExpression::escape(
             QStringLiteral("Feil: Du har ikke angitt kildefilens (flatfilens) navn."))},
         false,
         {},
         TargetAfter::Absent},
        {"NoTarget",
         "s",
         " ",
         true,
         false,
         {Answer::Ok},
         {QRegularExpression::escape(
             QStringLiteral("Feil: Du har ikke angitt målfilens (encrypt-filens) navn."))},
         false,
         {},
         TargetAfter::Absent},
        {"SourceNotFound",
         "missing",
         "t",
         false,
         false,
         {Answer::Ok},
         {"'.*/missing'\\nFant ikke filen\\..*"},
         true,
         {},
         TargetAfter::Absent},
        {"ReplacementDeclined",
         "s",
         "t",
         true,
         true,
         {Answer::No},
         {"'.*/t\\.encrypt'\\nFilen finnes allerede\\.\\nVil du erstatte den\\? "
          "\\n\\nDen som finnes nå, ble endret .* og er på 12 byte\\."},
         true,
         {"Krypteringen ble ikke startet: «.*/t\\.encrypt» finnes allerede, og du svarte Nei "
          "til å erstatte den\\."},
         TargetAfter::Untouched},
        {"Success",
         "s",
         "t",
         true,
         false,
         {Answer::Ok},
         {"Kryptering avsluttet\\. Forbrukt tid: " + kElapsed + "\\."},
         true,
         {"Kryptering startet\\.", "Krypterer filen\\.\\.\\.", kRunLine,
          "Kryptering avsluttet\\. Forbrukt tid: " + kElapsed + "\\."},
         TargetAfter::Encrypted},
        {"ReplacedAfterYes",
         "s",
         "t",
         true,
         true,
         {Answer::Yes, Answer::Ok},
         {".*Vil du erstatte den\\? \\n\\nDen som finnes nå.*", "Kryptering avsluttet\\..*"},
         true,
         {"Kryptering startet\\.", "Krypterer filen\\.\\.\\.", kRunLine,
          "Kryptering avsluttet\\..*"},
         TargetAfter::Encrypted},
    };
    for (const WayOut& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown comes first because a SetUp has already run, from the framework or from the row
        // before. The last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        ClearFolder();
        const QString target = Path(QStringLiteral("t.encrypt"));
        if (c.sourceExists)
            WriteFile(Path(c.source.trimmed()).toStdString(), "plain data");
        if (c.targetExists)
            WriteFile(target.toStdString(), "older target");
        OpenWithCertificate();
        // A marker that shows whether the run emptied the list. Rows without log patterns expect
        // it to be the only entry; the others count their lines exactly, so it must be gone.
        dialog().Log().LogMessage(QStringLiteral("earlier run"));
        // Taken after the window has opened, so that anything written while opening is not
        // mistaken for a change made by the run.
        const QByteArray settingsBefore = SettingsBytes();
        // Blank and overlong fields go in as they are: with the folder put in front, a blank name
        // would become a non-blank path and miss the check it is meant for.
        Type(c.source.trimmed().isEmpty() || c.source == longName ? c.source : Path(c.source),
             c.target.trimmed().isEmpty() ? c.target : Path(c.target));

        ScriptedSeam seam;
        // All answers are queued before the run, because the boxes come up while RunToEnd is still
        // working and nothing could be added then.
        for (Answer answer : c.answers)
            seam.AnswerBox(answer);
        RunToEnd();

        // An exact count, so an unexpected box fails the row as much as a missing one does. It
        // also guards the indexing below.
        ASSERT_EQ(seam.boxes().size(), static_cast<std::size_t>(c.boxes.size()));
        for (qsizetype i = 0; i < c.boxes.size(); ++i) {
            // The group keeps a "|" in a pattern between the anchors. The option lets ".*" cross
            // line breaks, which the texts need: the message for a missing source goes on after
            // its first lines.
            const QRegularExpression re(QStringLiteral("\\A(?:") + c.boxes[i] +
                                            QStringLiteral(")\\z"),
                                        QRegularExpression::DotMatchesEverythingOption);
            const QString& shown = seam.boxes()[static_cast<std::size_t>(i)].text;
            EXPECT_TRUE(re.match(shown).hasMatch()) << shown.toStdString();
        }
        if (c.settingsWritten) {
            EXPECT_EQ(profile().GetProfileString("System", "InFile1"),
                      Path(c.source).toStdString());
            // The stored name is the completed one: the field was given a path ending in "t", and
            // both the settings and the field must now end in "t.encrypt".
            EXPECT_EQ(profile().GetProfileString("System", "OutFile1"), target.toStdString());
            EXPECT_EQ(dialog().SourceCombo()->currentText(), Path(c.source));
            EXPECT_EQ(dialog().TargetCombo()->currentText(), target);
        } else {
            // Compared byte for byte, so a rewrite that only reorders or adds keys is caught too.
            // The empty drop-down list shows that the refused name was not remembered there
            // either.
            EXPECT_EQ(SettingsBytes(), settingsBefore);
            EXPECT_EQ(dialog().SourceCombo()->count(), 0);
        }
        if (c.log.isEmpty())
            ExpectLogLines(LogLines(), {"earlier run"});
        else
            ExpectLogLines(LogLines(), c.log);

        switch (c.targetAfter) {
        case TargetAfter::Absent:
            EXPECT_FALSE(QFile::exists(target));
            break;
        case TargetAfter::Untouched:
            EXPECT_EQ(ReadFile(target.toStdString()), "older target");
            break;
        case TargetAfter::Encrypted: {
            // Decrypted by OpenSSL with the test certificate's key, a check that does not rest on
            // the program's own reading of its output.
            const Decrypted back = DecryptWithOpenSsl(target.toStdString(), *s_recipient);
            ASSERT_TRUE(back.ok) << back.error;
            EXPECT_EQ(back.bytes, "plain data");
            break;
        }
        }
        EXPECT_FALSE(dialog().IsRunning());
        EXPECT_TRUE(dialog().isVisible());
    }
}

// The run is refused for its empty source, yet the target has gained its extension: the fields are
// completed before they are checked. That order is what this test holds in place.
TEST_F(EncryptionRunTest, NoSourceFocusesTheSourceAndExtendsTheTargetFirst)
{
    WriteSettings(QStringLiteral("DontShowAddExtension=1\n"));
    OpenDialog();
    // The folder need not exist, since the run ends before it touches any file.
    Type(QString(), QStringLiteral("/data/x"));
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    RunToEnd();
    EXPECT_EQ(dialog().TargetCombo()->currentText(), QStringLiteral("/data/x.encrypt"));
    // In an editable combo box either the box or its line edit can report the focus, so both
    // count.
    EXPECT_TRUE(dialog().SourceCombo()->hasFocus() ||
                dialog().SourceCombo()->lineEdit()->hasFocus());
}

TEST_F(EncryptionRunTest, RunWithoutCertificateFailsAndKeepsTheOlderTarget)
{
    // Discovery looks in the directory current when the window opened: an empty one.
    TempDir empty;
    // Has to come before the window is opened further down; changing it later would not move the
    // search.
    QDir::setCurrent(Q(empty.path().string()));
    WriteFile(Path("s").toStdString(), "plain");
    WriteFile(Path("t.encrypt").toStdString(), "older");
    OpenWithCertificate(QString());
    Type(Path("s"), Path("t"));

    ScriptedSeam seam;
    // Ja to replacing the older target, then OK for the failure and OK for the summary. The
    // question comes before the certificate problem is reported.
    seam.AnswerBox(Answer::Yes);
    seam.AnswerBox(Answer::Ok);
    seam.AnswerBox(Answer::Ok);
    RunToEnd();

    // The text has a line break in the middle. The checks on the shown row, the full text and the
    // mirror file below all depend on it.
    const QString failure = QStringLiteral(
        "Error: Failed to perform encryption. Error opening certificate file. No certificate "
        "found in working directory.\n Conversion could not be completed.");
    ASSERT_EQ(seam.boxes().size(), 3u);
    // What to do first, the exact English text below it.
    EXPECT_EQ(seam.boxes()[1].text, HelpString(HelpSentence::NoCertificateInStartFolder));
    EXPECT_EQ(seam.boxes()[1].detail, failure);
    EXPECT_EQ(seam.boxes()[1].icon, QMessageBox::Warning);
    const QRegularExpression summary(
        QStringLiteral(
            "\\AKrypteringen ble avbrutt før den var fullført\\. Minst 1 feil har oppstått\\. "
            "Forbrukt tid: ") +
        kElapsed + QStringLiteral("\\.\\z"));
    EXPECT_TRUE(summary.match(seam.boxes()[2].text).hasMatch())
        << seam.boxes()[2].text.toStdString();
    EXPECT_EQ(seam.boxes()[2].icon, QMessageBox::Information);

    // The failure entry shows on one line; the list keeps its whole text. The
    // run's line says that no recipient could be used.
    const QStringList lines = LogLines();
    // Two lines for the start, then the run's line, the failure and the summary; the indexes 2, 3
    // and 4 below rely on this order.
    ASSERT_EQ(lines.size(), 5);
    // Compared by their ends, because each row begins with a time stamp that the test cannot know.
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("», for en mottaker som ikke kan brukes.")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(LogList::OneLine(failure))) << lines[3].toStdString();
    EXPECT_FALSE(lines[3].contains(u'\n'));
    EXPECT_TRUE(dialog().LogListBox()->fullText(3).endsWith(failure));
    EXPECT_TRUE(lines[4].endsWith(seam.boxes()[2].text));
    // Ja alone costs nothing: the older file is given up only when there is a finished message to
    // take its place.
    EXPECT_EQ(ReadFile(Path("t.encrypt").toStdString()), "older");
    EXPECT_EQ(ReadFile(Path("s").toStdString()), "plain");

    // The failure entry copies as it is shown.
    LogList* list = dialog().LogListBox();
    // The click goes to the viewport because item views receive the mouse there and visualItemRect
    // gives viewport coordinates. It selects the row that the copy key then takes.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(3)).center());
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), lines[3]);

    // The mirror file holds the same five lines.
    const std::string mirror = ReadFile(Path("~log.tmp").toStdString());
    EXPECT_EQ(std::count(mirror.begin(), mirror.end(), '\n'), 6); // the failure line holds one
}

// The target is the name as typed: '*' and '?' are characters of it.
TEST_F(EncryptionRunTest, TargetNameIsTakenLiterally)
{
    const struct {
        const char* name;
        const char* typed;         // the target field
        const char* literalExists; // a file of exactly that name, or null
        std::vector<Answer> answers;
        bool asked;   // the replace question, naming the literal path
        bool written; // the literal name holds the message afterwards
    } cases[] = {
        {"StarBesideAMatch", "*.encrypt", nullptr, {Answer::Ok}, false, true},
        {"QuestionMarkBesideAMatch", "?????s.encrypt", nullptr, {Answer::Ok}, false, true},
        {"StarThatExistsDeclined", "*.encrypt", "*.encrypt", {Answer::No}, true, false},
        {"StarThatExistsReplaced", "*.encrypt", "*.encrypt", {Answer::Yes, Answer::Ok}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ClearFolder();
        WriteFile(Path("s").toStdString(), "plain data");
        // The neighbour that a wildcard would hit. It must hold the same bytes after each case,
        // whatever was answered.
        WriteFile(Path("exists.encrypt").toStdString(), "other file");
        if (c.literalExists != nullptr)
            WriteFile(Path(c.literalExists).toStdString(), "literal file");
        OpenWithCertificate();
        const QString target = Path(QString::fromUtf8(c.typed));
        Type(Path("s"), target);

        ScriptedSeam seam;
        for (Answer answer : c.answers)
            seam.AnswerBox(answer);
        RunToEnd();

        ASSERT_EQ(seam.boxes().size(), c.answers.size());
        const QString question =
            QStringLiteral("'%1'\nFilen finnes allerede.\nVil du erstatte den? ")
                .arg(QDir::cleanPath(target));
        // Checks both directions: the question must come first where a file of that very name
        // exists, and must not come where only the neighbour matches. In those cases the first box
        // is the closing message.
        EXPECT_EQ(seam.boxes()[0].text.startsWith(question), c.asked)
            << seam.boxes()[0].text.toStdString();
        EXPECT_EQ(ReadFile(Path("exists.encrypt").toStdString()), "other file");
        if (c.written) {
            const Decrypted back = DecryptWithOpenSsl(target.toStdString(), *s_recipient);
            ASSERT_TRUE(back.ok) << back.error;
            EXPECT_EQ(back.bytes, "plain data");
        } else {
            EXPECT_EQ(ReadFile(target.toStdString()), "literal file");
        }
    }
}

// What the engine's seam does while a run works, on the engine's thread.
std::function<void()> g_meanwhile;

// A plain function to give to the hook, while the work of a case stays in g_meanwhile, which can
// capture the locals of the test. The check matters because calling an empty std::function throws.
void Meanwhile()
{
    if (g_meanwhile)
        g_meanwhile();
}

// Without a question nothing is replaced; after Ja only the file asked about.
TEST_F(EncryptionRunTest, OnlyTheFileAgreedToIsReplaced)
{
    // NameTaken creates a file under a name that was free when the run started; Swapped puts
    // another file under the name that was agreed to.
    enum class During { Nothing, NameTaken, Swapped };
    const struct {
        const char* name;
        const char* before; // the target's bytes when the run starts; null: none
        During during;
        std::vector<Answer> answers;
        // Decides which checks apply: with a message, the box and the bytes in "after" are
        // compared; with null, the target must decrypt to the source and the last two columns are
        // not read.
        const char* failure; // the engine's message; null: the run succeeds
        const char* after;   // the target's bytes at the end; null: the message
        HelpSentence help;   // the failure box's text
    } cases[] = {
        {"NameTakenDuringTheRun",
         nullptr,
         During::NameTaken,
         {Answer::Ok, Answer::Ok},
         "The destination file exists and was not replaced.\n",
         "appeared meanwhile",
         HelpSentence::TargetTaken},
        {"AgreedFileSwappedDuringTheRun",
         "agreed to",
         During::Swapped,
         {Answer::Yes, Answer::Ok, Answer::Ok},
         "The destination file is no longer the one agreed to be replaced; it was left as it "
         "is.\n",
         "swapped in",
         HelpSentence::TargetChanged},
        {"AgreedFileReplaced",
         "agreed to",
         During::Nothing,
         {Answer::Yes, Answer::Ok},
         nullptr,
         nullptr,
         HelpSentence::Done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ClearFolder();
        const std::string target = Path("t.encrypt").toStdString();
        WriteFile(Path("s").toStdString(), "plain data");
        if (c.before != nullptr)
            WriteFile(target, c.before);
        OpenWithCertificate();
        Type(Path("s"), Path("t.encrypt"));
        // Captures the row and the target by reference, so it must not outlive this pass of the
        // loop. It is complete before the hook is set, because the engine's thread reads it from
        // then on.
        g_meanwhile = [&] {
            if (c.during == During::NameTaken) {
                WriteFile(target, "appeared meanwhile");
            } else if (c.during == During::Swapped) {
                WriteFile(target + ".side", "swapped in");
                // A rename puts a different file under the old name in one step. Writing into the
                // target instead would change its bytes but leave it the same file, which is not
                // the case tested here.
                fs::rename(target + ".side", target);
            }
        };
        test_point::afterDestinationCreated = Meanwhile;

        ScriptedSeam seam;
        for (Answer answer : c.answers)
            seam.AnswerBox(answer);
        RunToEnd();
        // The run is over when RunToEnd returns, so no other thread is using the hook. It is
        // cleared before the function behind it.
        test_point::afterDestinationCreated = nullptr;
        g_meanwhile = nullptr;

        ASSERT_EQ(seam.boxes().size(), c.answers.size());
        if (c.failure != nullptr) {
            const QString failure = QStringLiteral("Error: Failed to perform encryption. ") +
                                    QString::fromUtf8(c.failure) +
                                    QStringLiteral(" Conversion could not be completed.");
            // The failure box is the one before the summary: index 0 with two answers, index 1
            // with three, where the replace question came first.
            const Prompt& box = seam.boxes()[c.answers.size() - 2];
            EXPECT_EQ(box.text, HelpString(c.help));
            EXPECT_EQ(box.detail, failure);
            // The bytes that arrived during the run are still there, so the engine left the
            // newcomer alone even in the case where Ja had been given for its name.
            EXPECT_EQ(ReadFile(target), c.after);
        } else {
            const Decrypted back = DecryptWithOpenSsl(target, *s_recipient);
            ASSERT_TRUE(back.ok) << back.error;
            EXPECT_EQ(back.bytes, "plain data");
        }
    }
}

// A target that does not exist raises no replace question, so the failure is the first of the two
// boxes. The detail must name the target, not the source.
TEST_F(EncryptionRunTest, TargetInAMissingFolderFailsNamingTheTarget)
{
    WriteFile(Path("s").toStdString(), "plain");
    OpenWithCertificate();
    const QString target = Path(QStringLiteral("nowhere/t.encrypt"));
    Type(Path("s"), target);
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    seam.AnswerBox(Answer::Ok);
    RunToEnd();
    ASSERT_EQ(seam.boxes().size(), 2u);
    EXPECT_EQ(seam.boxes()[0].text, HelpString(HelpSentence::TargetFolderMissing));
    EXPECT_EQ(seam.boxes()[0].detail,
              QStringLiteral("Error: Failed to perform encryption. Error opening ciphertext file "
                             "(destination file) %1. No such file or directory\n Conversion "
                             "could not be completed.")
                  .arg(target));
    // The same five entries as in any run that starts and then fails: two for the start, the run's
    // line, the failure and the summary.
    EXPECT_EQ(LogLines().size(), 5);
}

TEST_F(EncryptionRunTest, SourceAndTargetNamingOneFileAreRefused)
{
    WriteFile(Path("data.encrypt").toStdString(), "plain");
    // Two ways for different names to reach one file. A symbolic link is seen by resolving the
    // path; a hard link has a path of its own, and only the identity of the file gives it away.
    QFile::link(Path("data.encrypt"), Path("link.encrypt"));
    ASSERT_EQ(::link(QFile::encodeName(Path("data.encrypt")).constData(),
                     QFile::encodeName(Path("hard.encrypt")).constData()),
              0);
    const QStringList targets{Path("hard.encrypt"), Path("link.encrypt")};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        TearDown();
        SetUp();
        // ClearFolder would take the linked files along, so only the settings are removed, to keep
        // one case from starting with what the other stored.
        QFile::remove(IniPath());
        OpenWithCertificate();
        const QByteArray settingsBefore = SettingsBytes();
        Type(Path("data.encrypt"), target);
        ScriptedSeam seam;
        seam.AnswerBox(Answer::Ok);
        RunToEnd();
        ASSERT_EQ(seam.boxes().size(), 1u);
        EXPECT_TRUE(seam.boxes()[0].text.contains(QStringLiteral("samme fil")));
        // The box names the target as typed, since that is the field to change; the focus check at
        // the end of the loop agrees with it.
        EXPECT_EQ(seam.boxes()[0].text,
                  QStringLiteral("«%1»\nKildefilen og målfilen er samme fil. Velg et annet navn på "
                                 "målfilen, så kildefilen ikke blir overskrevet.")
                      .arg(target));
        // Unlike a missing source, this is refused before the names are stored and before anything
        // is logged, so a pair that cannot be used is not offered again.
        EXPECT_EQ(SettingsBytes(), settingsBefore);
        EXPECT_EQ(dialog().LogListBox()->count(), 0);
        EXPECT_EQ(ReadFile(Path("data.encrypt").toStdString()), "plain");
        EXPECT_TRUE(dialog().TargetCombo()->hasFocus() ||
                    dialog().TargetCombo()->lineEdit()->hasFocus());
    }
}

TEST_F(EncryptionRunTest, ReplaceQuestionNamesTheFilesDateAndSizeAndDefaultsToNei)
{
    WriteFile(Path("s").toStdString(), "plain");
    // 1258291 bytes are 1.2 times 1048576, shown as "1,2 MB" with a decimal comma. Counted in
    // millions of bytes it would round to 1.3, so the size also fixes which unit is used.
    WriteFile(Path("t.encrypt").toStdString(), std::string(1258291, 'x'));
    const QDateTime changed(QDate(2026, 12, 12), QTime(14, 3));
    QFile older(Path("t.encrypt"));
    // The file must be open for its time to be set, and ReadWrite leaves its contents and size
    // alone. This comes after the writing, which would set the time to now.
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    ASSERT_TRUE(older.setFileTime(changed, QFileDevice::FileModificationTime));
    older.close();
    OpenWithCertificate();
    Type(Path("s"), Path("t.encrypt"));
    ScriptedSeam seam;
    seam.AnswerBox(Answer::No);
    RunToEnd();
    ASSERT_EQ(seam.boxes().size(), 1u);
    const Prompt& question = seam.boxes()[0];
    EXPECT_EQ(question.text,
              QStringLiteral("'%1'\nFilen finnes allerede.\nVil du erstatte den? ")
                      .arg(Path("t.encrypt")) +
                  QStringLiteral("\n\nDen som finnes nå, ble endret 12.12.2026 14:03 og er på "
                                 "1,2 MB."));
    // Pressing Enter without reading must not cost the older file.
    EXPECT_EQ(question.defaultAnswer, Answer::No) << "Enter would replace it";
    EXPECT_EQ(QFileInfo(Path("t.encrypt")).size(), 1258291);
}

TEST_F(EncryptionRunTest, TheSummaryCountsTheRunNotTheFailureBox)
{
    // A failure box that stands open for seconds: the summary after it
    // still gives the run's own short time.
    class SlowReader final : public Prompter {
    public:
        // Takes over as prompter for as long as it lives and puts the earlier one back at the end.
        // Copying is ruled out because a second object would restore it a second time.
        SlowReader() : m_previous(InstallPrompter(this)) {}
        ~SlowReader() override { InstallPrompter(m_previous); }
        SlowReader(const SlowReader&) = delete;
        SlowReader& operator=(const SlowReader&) = delete;
        Answer Ask(const Prompt& request) override
        {
            texts.push_back(request.text);
            // The text is stored first, so a size of one means that this is the failure box. Only
            // that one is held open; the summary is answered at once.
            if (texts.size() == 1)
                QThread::sleep(3);
            return Answer::Ok;
        }
        QString ChooseFile(const FileDialogRequest&, QWidget*) override { return {}; }
        void Announce(QObject*, QAccessible::Event) override {}
        QStringList texts;

    private:
        Prompter* m_previous;
    };
    WriteFile(Path("s").toStdString(), "plain");
    OpenWithCertificate();
    // The missing folder makes the run fail quickly and without a replace question, which makes
    // the failure box the first one.
    Type(Path("s"), Path("nowhere/t.encrypt"));
    SlowReader seam;
    RunToEnd();
    ASSERT_EQ(seam.texts.size(), 2);
    const QRegularExpression seconds(QStringLiteral("Forbrukt tid: (\\d+)\\.\\d+ sek\\."));
    const QRegularExpressionMatch match = seconds.match(seam.texts[1]);
    ASSERT_TRUE(match.hasMatch()) << seam.texts[1].toStdString();
    // Whole seconds are enough: with the time of the open box counted in, the number would be at
    // least 3.
    EXPECT_LT(match.captured(1).toInt(), 3) << seam.texts[1].toStdString();
}

TEST_F(EncryptionRunTest, NamesThatDifferOnlyInCaseAreTwoFiles)
{
    // Linux file names are case-sensitive: Report.encrypt is a new file beside report.encrypt.
    WriteFile(Path("report.encrypt").toStdString(), "plain");
    OpenWithCertificate();
    // The source already ends in .encrypt, so the two names differ in one letter's case and
    // nothing else. A comparison that ignored case would refuse them as the same file.
    Type(Path("report.encrypt"), Path("Report.encrypt"));
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    RunToEnd();
    ASSERT_EQ(seam.boxes().size(), 1u);
    EXPECT_FALSE(seam.boxes()[0].text.contains(QStringLiteral("samme fil")));
    EXPECT_EQ(ReadFile(Path("report.encrypt").toStdString()), "plain");
    EXPECT_TRUE(QFileInfo(Path("Report.encrypt")).size() > 0);
}

TEST_F(EncryptionRunTest, WindowStaysAliveAndShowsProgressDuringARun)
{
    // Three megabytes give the run a middle at which it can be held, with progress already
    // reported and work still left.
    WriteFile(Path("big").toStdString(), PatternBytes(std::size_t{3} << 20));
    OpenWithCertificate();
    // The same name in both fields is no clash here: the target gets its extension first and
    // becomes big.encrypt.
    Type(Path("big"), Path("big"));
    const RecipientLine& line = *dialog().RecipientLineWidget();
    ASSERT_TRUE(line.isVisible());

    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    // Set up before the run is started, so that the engine cannot pass the holding point first.
    // OnOK returns while the run is still going on.
    HeldRun held(dialog());
    dialog().OnOK();
    ASSERT_TRUE(held.WaitUntilHeld()) << "the run never got mid-way";

    // The window paints and shows the first report while the engine works.
    int paints = 0;
    // Only overrides a virtual function, so it works as a local type. Returning false passes the
    // event on, and the window still paints.
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    dialog().installEventFilter(&counter);
    // This only asks for a paint; the waits below run the event loop that delivers it, and the
    // progress report as well. If the engine held up the interface thread, both would time out.
    dialog().update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > 0; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog().RunProgress()->value() > 0; }));
    // Taken off once the count has served, so the filter is not called while the rest of the test
    // changes the window.
    dialog().removeEventFilter(&counter);
    EXPECT_TRUE(dialog().IsRunning());
    // Everything but the log and the cancel button waits for the run; the
    // recipient stays in view beside the bar, but cannot be changed.
    for (const char* name : {"sourceField", "targetField", "browseSourceButton",
                             "browseTargetButton", "saveLogButton", "runButton"}) {
        EXPECT_FALSE(Control<QWidget>(name)->isEnabled()) << name;
    }
    // One button with two roles: it cancels while a run is going on and closes the window
    // otherwise. The pointer stays valid, so its text is checked again after the run.
    const auto* exit = Control<QPushButton>("exitButton");
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_EQ(exit->text(), QStringLiteral("&Avbryt"));
    EXPECT_TRUE(dialog().LogListBox()->isEnabled());
    EXPECT_TRUE(dialog().RunProgress()->isVisible());
    EXPECT_TRUE(line.isVisible());
    EXPECT_FALSE(line.ChooseButton()->isEnabled());

    // The checks that follow do not wait, so they count on the run being over, and its closing box
    // answered, when this returns.
    held.Release();
    EXPECT_TRUE(dialog().isVisible());
    EXPECT_FALSE(dialog().RunProgress()->isVisible());
    EXPECT_TRUE(line.isVisible());
    EXPECT_TRUE(line.ChooseButton()->isEnabled());
    EXPECT_TRUE(dialog().SourceCombo()->isEnabled());
    EXPECT_EQ(exit->text(), QStringLiteral("&Avslutt"));
    ASSERT_EQ(seam.boxes().size(), 1u);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("Kryptering avsluttet")));
}

class SaveLogTest : public EncryptionRunTest {
protected:
    // A run's worth of lines in the mirror file.
    void LogLinesOfARun(int count)
    {
        // The two calls mark the messages between them as one run. Each message is a single line,
        // so the mirror file gets exactly "count" line breaks.
        dialog().Log().BeginRunLog();
        for (int i = 1; i <= count; ++i)
            dialog().Log().LogMessage(QStringLiteral("line %1").arg(i));
        dialog().Log().EndRunLog();
    }
};

TEST_F(SaveLogTest, NothingToSaveBeforeTheFirstRun)
{
    // The file is there before the window opens, so its mere presence must not count as a log:
    // only a run in this window gives something to save. No file dialog may come up either.
    WriteFile(Path("~log.tmp").toStdString(), "left by an earlier start");
    OpenDialog();
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    dialog().OnSaveLog();
    ASSERT_EQ(seam.boxes().size(), 1u);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("Det finnes ingen logg å lagre."));
    EXPECT_TRUE(seam.fileDialogs().empty());
}

TEST_F(SaveLogTest, CancelSuccessAndFailedCopy)
{
    WriteSettings(QStringLiteral("SaveLogAs=/old/name.txt\n"));
    OpenDialog();
    // Far more lines than the list keeps, so a saved file that equals the mirror cannot have been
    // made from the list.
    LogLinesOfARun(3000);
    const std::string mirror = ReadFile(Path("~log.tmp").toStdString());
    ASSERT_EQ(std::count(mirror.begin(), mirror.end(), '\n'), 3000);

    {
        ScriptedSeam seam;
        // An empty name stands for a cancelled dialog. The stored name must then stay as it was.
        // Each block has its own seam, so its counts start from zero.
        seam.AnswerFileDialog(QString());
        dialog().OnSaveLog();
        ASSERT_EQ(seam.fileDialogs().size(), 1u);
        const FileDialogRequest& asked = seam.fileDialogs()[0];
        EXPECT_EQ(asked.title, QStringLiteral("Lagre logg"));
        EXPECT_EQ(asked.initialName, QStringLiteral("/old/name.txt"));
        EXPECT_TRUE(asked.confirmOverwrite);
        EXPECT_EQ(profile().GetProfileString("System", "SaveLogAs"), "/old/name.txt");
    }
    {
        ScriptedSeam seam;
        seam.AnswerFileDialog(Path("saved"));
        dialog().OnSaveLog();
        EXPECT_TRUE(seam.boxes().empty());
        // Compared inside EXPECT_TRUE so that a difference does not print thousands of lines. The
        // name was chosen without an extension, and the file is found with ".txt" added.
        EXPECT_TRUE(ReadFile(Path("saved.txt").toStdString()) == mirror);
        EXPECT_EQ(profile().GetProfileString("System", "SaveLogAs"),
                  Path("saved.txt").toStdString());
        // The list holds 1025 entries after 3000 messages, and saving has not changed that.
        EXPECT_EQ(dialog().LogListBox()->count(), 1025);
    }
    {
        ScriptedSeam seam;
        const QString nowhere = Path("missing/log.txt");
        seam.AnswerFileDialog(nowhere);
        seam.AnswerBox(Answer::Ok);
        dialog().OnSaveLog();
        ASSERT_EQ(seam.boxes().size(), 1u);
        EXPECT_EQ(
            seam.boxes()[0].text,
            QStringLiteral("'%1'. Failed to save file.\nNo such file or directory").arg(nowhere));
        // The chosen name is remembered although the copy failed, so the next dialog can start
        // from it.
        EXPECT_EQ(profile().GetProfileString("System", "SaveLogAs"), nowhere.toStdString());
    }
}

// Without an earlier name, the proposal is a dated name in the documents folder.
TEST_F(SaveLogTest, ProposesADatedNameInTheDocumentsFolder)
{
    TempDir home;
    const std::string config = home / "config";
    fs::create_directory(config);
    // Qt looks up the documents folder in this file, below XDG_CONFIG_HOME, and puts in HOME for
    // the variable. Both are therefore redirected before the window is opened, and the result does
    // not depend on the user's own folders.
    WriteFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenter\"\n");
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));

    OpenDialog();
    LogLinesOfARun(2);
    ScriptedSeam seam;
    seam.AnswerFileDialog(QString());
    // The date is read on both sides of the call because midnight may fall in between; either one
    // is then accepted in the proposed name.
    const QDate before = QDate::currentDate();
    dialog().OnSaveLog();
    const QDate after = QDate::currentDate();
    // Put back before the first ASSERT, which could leave the test early and let later tests run
    // with the temporary home.
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);

    ASSERT_EQ(seam.fileDialogs().size(), 1u);
    const QString proposed = seam.fileDialogs()[0].initialName;
    const QString folder = Q(home / "Dokumenter") + u'/';
    EXPECT_TRUE(proposed == folder + "Parcelock-logg-" + before.toString(Qt::ISODate) + ".txt" ||
                proposed == folder + "Parcelock-logg-" + after.toString(Qt::ISODate) + ".txt")
        << proposed.toStdString();
    // The fallback value comes back only if the key is absent: a proposal that was cancelled must
    // not be stored as if it had been chosen.
    EXPECT_EQ(profile().GetProfileString("System", "SaveLogAs", "MISSING"), "MISSING");
}

// A save that fails half-way (the file system fills up) leaves the older file.
TEST_F(SaveLogTest, FailedSaveKeepsTheOlderFile)
{
    const std::string small = Path("small-fs").toStdString();
    const SmallTmpfs mounted(small, "64k");
    // Mounting can be refused where the tests run. The test is then skipped with the reason, since
    // a full file system cannot be produced in another way here.
    if (!mounted) {
        GTEST_SKIP() << mounted.why();
    }
    // 16 KiB fit into the 64 KiB, so the older file is whole before the save starts and the
    // failure comes from the new log alone.
    const std::string older = PatternBytes(16 << 10, 3);
    const std::string saved = small + "/logg.txt";
    WriteFile(saved, older);

    OpenDialog();
    LogLinesOfARun(6000); // more than the file system holds
    // Makes sure of the premise: the log is larger than the whole file system, so the save must
    // run out of space however the older file is handled.
    ASSERT_GT(fs::file_size(Path("~log.tmp").toStdString()), std::uintmax_t{64} << 10);
    ScriptedSeam seam;
    seam.AnswerFileDialog(Q(saved));
    seam.AnswerBox(Answer::Ok);
    dialog().OnSaveLog();

    ASSERT_EQ(seam.boxes().size(), 1u);
    // Only the start is compared; the reason that follows comes from the system.
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(
        QStringLiteral("'%1'. Failed to save file.\n").arg(Q(saved))))
        << seam.boxes()[0].text.toStdString();
    EXPECT_EQ(ReadFile(saved), older);
    // No half-written file may stay beside the older one, where it would keep the space occupied.
    EXPECT_EQ(ListFolder(small), std::vector<std::string>{"logg.txt"});
}

} // namespace
} // namespace parcelock::test
