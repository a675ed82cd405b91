// The recent-file lists: loading from the settings, promotion by browsing, and
// what browsing leaves alone.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

namespace parcelock::test {
namespace {

// Copies the drop-down entries in order, without the text in the edit field, which may differ from
// all of them.
QStringList Entries(const QComboBox* combo)
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

// Counts from 1, as the settings keys do: the stem "/data/f" with a count of 3 gives /data/f1.txt,
// /data/f2.txt and /data/f3.txt.
QStringList Numbered(const QString& stem, int count)
{
    QStringList paths;
    for (int i = 1; i <= count; ++i)
        paths << QStringLiteral("%1%2.txt").arg(stem).arg(i);
    return paths;
}

class RecentPathsTest : public DialogTest {
protected:
    // Stores `paths` as InFile1.. and OutFile1.. and opens the dialog.
    void OpenWithLists(const QStringList& paths)
    {
        QString lines;
        // Each placeholder occurs twice, so one pass writes both keys. For the first path this
        // gives InFile1=/data/a.txt and OutFile1=/data/a.txt on lines of their own.
        for (int i = 0; i < paths.size(); ++i)
            lines += QStringLiteral("InFile%1=%2\nOutFile%1=%2\n").arg(i + 1).arg(paths[i]);
        // The settings must be in place first, because the dialog reads its lists while it is
        // being opened.
        WriteSettings(lines);
        OpenDialog();
    }
};

// Covers gaps and limits in the numbering: the empty InFile1 and the absent keys 3 and 4 leave no
// blank entries, and InFile11 is beyond the ten that are read. Equal paths, and paths differing
// only in letter case, all stay, since loading does not merge them.
TEST_F(RecentPathsTest, LoadingSkipsEmptyKeysAndKeepsDuplicates)
{
    WriteSettings(QStringLiteral("InFile1=\n"
                                 "InFile2=/data/a.txt\n"
                                 "InFile5=/data/b.txt\n"
                                 "InFile6=/DATA/A.TXT\n"
                                 "InFile7=/data/b.txt\n"
                                 "InFile11=/data/never.txt\n"));
    MainWindow& dlg = OpenDialog();
    EXPECT_EQ(Entries(dlg.SourceCombo()),
              (QStringList{"/data/a.txt", "/data/b.txt", "/DATA/A.TXT", "/data/b.txt"}));
    // The first entry that was kept fills the field, here the one stored as InFile2.
    EXPECT_EQ(dlg.SourceCombo()->currentText(), QStringLiteral("/data/a.txt"));
    // No "OutFile" keys at all: an empty list and an empty field.
    EXPECT_EQ(dlg.TargetCombo()->count(), 0);
    EXPECT_EQ(dlg.TargetCombo()->currentText(), QString());
}

TEST_F(RecentPathsTest, NoSettingsFileGivesEmptyFieldsAndMembers)
{
    const QString previous = QDir::currentPath();
    // The start directory is taken from the current directory when the dialog opens, so it is
    // changed just for that call and put back at once.
    QDir::setCurrent(dir().path());
    MainWindow& dlg = OpenDialog();
    QDir::setCurrent(previous);
    EXPECT_EQ(dlg.SourceCombo()->count(), 0);
    EXPECT_EQ(dlg.SourceCombo()->currentText(), QString());
    EXPECT_EQ(dlg.Run().CertificateFile(), QString());
    // The current directory is reported with symbolic links resolved, so the expected path is made
    // canonical as well. A slash is expected at the end.
    EXPECT_EQ(dlg.Run().StartDirectory(), QDir(dir().path()).canonicalPath() + u'/');
    // Opening the dialog must not create a settings file.
    EXPECT_FALSE(SettingsExist());
}

TEST_F(RecentPathsTest, ConstructionReadsCertificateSetting)
{
    // The key is in lower case here but CertificateFile elsewhere, so this also shows that letter
    // case in key names does not matter.
    WriteSettings(QStringLiteral("certificatefile=/keys/recipient.cer\n"));
    MainWindow& dlg = OpenDialog();
    EXPECT_EQ(dlg.Run().CertificateFile(), QStringLiteral("/keys/recipient.cer"));
}

// Browsing moves the chosen path to the top of its list and removes at most one older entry equal
// to it apart from letter case. The list never grows past ten.
TEST_F(RecentPathsTest, BrowsingPromotesTheChosenPath)
{
    struct Case {
        const char* name;
        QStringList stored;
        QString chosen;
        QStringList expected;
    };
    const QStringList ten = Numbered(QStringLiteral("/data/f"), 10);
    // In the second case /data/a.txt and /data/A.txt both equal the choice, but only the one found
    // first is removed. With ten entries, a new path pushes out f10, while choosing F10 replaces
    // f10 itself; both leave f1 to f9 below the new top entry.
    const Case cases[] = {
        {"other letter case replaces the entry",
         {"/data/a.txt", "/data/b.txt", "/data/c.txt"},
         "/DATA/B.TXT",
         {"/DATA/B.TXT", "/data/a.txt", "/data/c.txt"}},
        {"only the first equal entry goes",
         {"/data/b.txt", "/data/a.txt", "/data/A.txt"},
         "/data/a.txt",
         {"/data/a.txt", "/data/b.txt", "/data/A.txt"}},
        {"eleventh path drops the tenth", ten, "/data/new.txt",
         QStringList{"/data/new.txt"} + ten.first(9)},
        {"a full list keeps a promoted entry's neighbours", ten, "/DATA/F10.TXT",
         QStringList{"/DATA/F10.TXT"} + ten.first(9)},
        {"first path of an empty list", {}, "/data/x", {"/data/x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's dialog before new lists are stored, so that each case starts
        // from its own settings.
        SetDialog(nullptr);
        OpenWithLists(c.stored);
        // Compared again at the end of the case: browsing changes the lists in the window but
        // writes nothing to the settings.
        const QByteArray settingsBefore = SettingsBytes();
        MainWindow& dlg = dialog();

        ScriptedSeam seam;
        // One answer for each of the two buttons clicked below.
        seam.AnswerFileDialog(c.chosen);
        seam.AnswerFileDialog(c.chosen);
        QTest::mouseClick(Control<QPushButton>("browseSourceButton"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>("browseTargetButton"), Qt::LeftButton);

        for (QComboBox* combo : {dlg.SourceCombo(), dlg.TargetCombo()}) {
            EXPECT_EQ(Entries(combo), c.expected) << combo->objectName().toStdString();
            EXPECT_EQ(combo->currentText(), c.chosen);
        }
        EXPECT_EQ(dlg.TargetCombo()->currentText(), c.chosen); // unchanged: no extension yet
        EXPECT_EQ(SettingsBytes(), settingsBefore);
    }
}

// An empty answer stands for a cancelled dialog. Both lists and the typed texts must survive it.
TEST_F(RecentPathsTest, CancelledBrowseChangesNothing)
{
    OpenWithLists({"/data/a.txt", "/data/b.txt"});
    MainWindow& dlg = dialog();
    // Neither text is in the stored lists, so finding them as initial names below shows that
    // browsing starts from what is in the field.
    dlg.SourceCombo()->setEditText(QStringLiteral("/typed/source"));
    dlg.TargetCombo()->setEditText(QStringLiteral("/typed/target"));

    ScriptedSeam seam;
    seam.AnswerFileDialog(QString());
    seam.AnswerFileDialog(QString());
    QTest::mouseClick(Control<QPushButton>("browseSourceButton"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>("browseTargetButton"), Qt::LeftButton);

    ASSERT_EQ(seam.fileDialogs().size(), 2u);
    EXPECT_EQ(seam.fileDialogs()[0].initialName, QStringLiteral("/typed/source"));
    EXPECT_EQ(seam.fileDialogs()[1].initialName, QStringLiteral("/typed/target"));
    for (QComboBox* combo : {dlg.SourceCombo(), dlg.TargetCombo()})
        EXPECT_EQ(Entries(combo), (QStringList{"/data/a.txt", "/data/b.txt"}));
    EXPECT_EQ(dlg.SourceCombo()->currentText(), QStringLiteral("/typed/source"));
    EXPECT_EQ(dlg.TargetCombo()->currentText(), QStringLiteral("/typed/target"));
}

TEST_F(RecentPathsTest, BrowseDialogsAskWithTitlesFiltersAndFlags)
{
    OpenDialog();
    ScriptedSeam seam;
    seam.AnswerFileDialog(QString());
    seam.AnswerFileDialog(QString());
    QTest::mouseClick(Control<QPushButton>("browseSourceButton"), Qt::LeftButton);
    QTest::mouseClick(Control<QPushButton>("browseTargetButton"), Qt::LeftButton);
    ASSERT_EQ(seam.fileDialogs().size(), 2u);

    const FileDialogRequest& open = seam.fileDialogs()[0];
    EXPECT_EQ(open.kind, FileDialogKind::Open);
    EXPECT_EQ(open.title, QStringLiteral("Åpne kildefil (flatfil)"));
    // In a Qt name filter the last parentheses hold the patterns, and what stands before them is
    // only label text. "Alle filer (*.*) (*)" therefore matches names without a dot too.
    EXPECT_EQ(open.nameFilters, (QStringList{"Datafiler (*.dat,*.flt,*.txt) (*.dat *.flt *.txt)",
                                             "Alle filer (*.*) (*)"}));
    EXPECT_TRUE(open.fileMustExist);
    EXPECT_EQ(open.defaultSuffix, QString());

    const FileDialogRequest& save = seam.fileDialogs()[1];
    EXPECT_EQ(save.kind, FileDialogKind::Save);
    EXPECT_EQ(save.title, QStringLiteral("Lagre målfil (.encrypt)"));
    EXPECT_EQ(save.nameFilters,
              (QStringList{"Krypterte filer (*.encrypt) (*.encrypt)", "Alle filer (*.*) (*)"}));
    // The dialog itself does not ask before replacing a file, and with no default suffix it adds
    // no extension either.
    EXPECT_FALSE(save.confirmOverwrite);
    EXPECT_EQ(save.defaultSuffix, QString());
}

TEST_F(RecentPathsTest, PromoteRecentPathShowsPathEvenWhenEntryZeroWasCurrent)
{
    OpenWithLists({"/data/a.txt"});
    MainWindow& dlg = dialog();
    // Typing changes the text but leaves entry 0 as the current one. After the promotion entry 0
    // is current again, so the index alone does not show a change and the field could keep the
    // typed text.
    dlg.SourceCombo()->setEditText(QStringLiteral("typed over"));
    dlg.PromoteRecentPath(dlg.SourceCombo(), QStringLiteral("/DATA/A.TXT"));
    EXPECT_EQ(Entries(dlg.SourceCombo()), QStringList{"/DATA/A.TXT"});
    EXPECT_EQ(dlg.SourceCombo()->currentText(), QStringLiteral("/DATA/A.TXT"));
    EXPECT_EQ(dlg.SourceCombo()->currentIndex(), 0);
}

// A run writes both lists before it looks at the files; a path that cannot be
// stored (a line break in it) is left out, and the others keep their order.
TEST_F(RecentPathsTest, RunLeavesOutAPathThatCannotBeStored)
{
    WriteSettings(QStringLiteral("DontShowAddExtension=1\n"
                                 "InFile1=/data/a.txt\nInFile2=/data/b.txt\n"
                                 "OutFile1=/data/a.encrypt\n"));
    OpenDialog();
    // Written as it stands, the part after the line break would become a settings line of its own
    // and set CertificateFile. The last entry of the table checks that no such key appears.
    dialog().SourceCombo()->setEditText(QStringLiteral("/data/new\nCertificateFile=/evil.cer"));
    dialog().TargetCombo()->setEditText(QStringLiteral("/data/none/out.encrypt"));
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok); // the source does not exist
    RunToEnd();
    ASSERT_EQ(seam.boxes().size(), 1u);

    // The fallback "MISSING" tells an absent key from an empty one: InFile3 must exist with no
    // value, while CertificateFile must not exist. The new target takes the first place and moves
    // /data/a.encrypt to OutFile2, but the two stored sources stay where they were.
    const struct {
        const char* key;
        const char* value;
    } expected[] = {
        {"InFile1", "/data/a.txt"},
        {"InFile2", "/data/b.txt"},
        {"InFile3", ""},
        {"OutFile1", "/data/none/out.encrypt"},
        {"OutFile2", "/data/a.encrypt"},
        {"CertificateFile", "MISSING"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(profile().GetProfileString("System", e.key, "MISSING"), e.value) << e.key;
}

} // namespace
} // namespace parcelock::test
