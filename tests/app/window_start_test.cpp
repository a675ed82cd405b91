/*
 * Checks start-up in three parts: where the settings are found, which command-line argument names
 * the file to open, and how that file fills the source and target fields. The window tests switch
 * to a temporary current directory and set up a WhenOpen handler before RunMainWindow, because
 * that call returns only after the window is left. The handler copies what it sees into local
 * variables and clicks the exit button, and the checks run afterwards.
 */
#include "app/window_start.h"

#include "tests/ui/ui_test_support.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

namespace parcelock::test {
namespace {

// Start-up uses the settings file beside the executable, whatever the current
// directory, and returns when the window is left.
TEST(WindowStartTest, RunsTheMainWindowWithSettingsBesideTheExecutable)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

    ProgramSettings settings = OpenProgramSettings();
    QString title;
    QString startDirectory;
    WhenOpen leave([&](QWidget* window) {
        auto* dlg = qobject_cast<MainWindow*>(window);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->parentWidget(), nullptr);
        title = dlg->windowTitle();
        startDirectory = dlg->Run().StartDirectory();
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("exitButton")),
                          Qt::LeftButton);
    });
    // Leaving by the exit button has to come back as Rejected, not as an accepted dialog.
    EXPECT_EQ(RunMainWindow(settings.profile, settings.logFolder, QString()), QDialog::Rejected);
    QDir::setCurrent(previous);

    EXPECT_TRUE(leave.ran());
    EXPECT_EQ(title, QStringLiteral("Parcelock 2025"));
    // canonicalPath resolves symbolic links, so the comparison also holds where the temporary
    // folder is reached through one.
    EXPECT_EQ(startDirectory, QDir(elsewhere.path()).canonicalPath() + u'/');
    EXPECT_EQ(QString::fromStdString(settings.profile.path()),
              QCoreApplication::applicationDirPath() + QStringLiteral("/Parcelock.INI"));
}

TEST(WindowStartTest, FileToOpenIsTheFirstArgumentThatIsNoOption)
{
    struct Case {
        QStringList arguments; // after the program's name
        QString file;
    };
    // Options are skipped whether known or not, until "--" ends them. After that the next argument
    // is taken as it stands, so "--" followed by "--" gives a file named "--", and "--" alone
    // gives none.
    const Case cases[] = {
        {{}, {}},
        {{"/home/kari/data.txt"}, "/home/kari/data.txt"},
        {{"data.txt", "other.txt"}, "data.txt"},
        {{"--verbose", "-x", "data.txt"}, "data.txt"},
        {{"--", "-file-with-dash"}, "-file-with-dash"},
        {{"--", "--"}, "--"},
        {{"-x", "--unknown"}, {}},
        {{"--"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // The program's name goes in front, as in a real argument list; it must not be returned as
        // the file.
        EXPECT_EQ(SourceFromArguments(QStringList{"parcelock"} + c.arguments), c.file);
    }
}

// "Open with": the window starts with the file as its source and the target
// proposed by the target-name rule, without the notice; a missing file still
// goes into the field, for the run to report.
TEST(WindowStartTest, OpensTheWindowWithTheGivenFileAsSource)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString start = QDir(folder.path()).canonicalPath();

    struct Case {
        QString argument;
        QString source;
        QString target;
    };
    // Relative names are joined to the current directory and tidied: with a start of /tmp/q,
    // "../up/./x.dat" becomes /tmp/up/x.dat. A name that ends in a dot does not get a second one,
    // so "name." gives "name.encrypt".
    const Case cases[] = {
        {"/srv/data/report.txt", "/srv/data/report.txt", "/srv/data/report.txt.encrypt"},
        {"report", start + "/report", start + "/report.encrypt"},
        {"../up/./x.dat", QDir::cleanPath(start + "/../up/x.dat"),
         QDir::cleanPath(start + "/../up/x.dat") + ".encrypt"},
        {"/srv/data/name.", "/srv/data/name.", "/srv/data/name.encrypt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        ProgramSettings settings = OpenProgramSettings();
        QString source;
        QString target;
        bool notice = false;
        WhenOpen leave([&](QWidget* window) {
            auto* dlg = qobject_cast<MainWindow*>(window);
            notice = dlg == nullptr; // the notice would be the first modal window
            // An unexpected window is closed so that RunMainWindow can go on and return instead of
            // waiting for a user. The return keeps the null dlg from being used below.
            if (dlg == nullptr) {
                window->close();
                return;
            }
            source = dlg->SourceCombo()->currentText();
            target = dlg->TargetCombo()->currentText();
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("exitButton")),
                              Qt::LeftButton);
        });
        RunMainWindow(settings.profile, settings.logFolder, c.argument);
        EXPECT_TRUE(leave.ran());
        EXPECT_FALSE(notice);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(target, c.target);
    }
    // Restored only after the loop, because the relative rows resolve against the temporary
    // folder. The checks in the loop body do not end the test early, so this line is reached.
    QDir::setCurrent(previous);
}

} // namespace
} // namespace parcelock::test
