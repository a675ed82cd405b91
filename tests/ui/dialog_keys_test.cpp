// Keys and commands of the main window: Esc, Enter, the run button, leaving,
// maximizing, and the ways to the About box.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "ui/about_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace parcelock::test {
namespace {

// Records the OK commands that reach the dialog.
class RecordingDlg final : public MainWindow {
public:
    using MainWindow::MainWindow;
    // MainWindow's own OnOK is not called, so an OK command is counted without starting a run, and
    // the tests can send several in a row.
    void OnOK() override { ++okCommands; }
    int okCommands = 0;
};

class DialogKeysTest : public DialogTest {
protected:
    // The fixture takes ownership of the dialog, and the returned reference is valid as long as
    // the fixture keeps it. SetDialog must come before OpenDialog, so that the recording window is
    // the one opened.
    RecordingDlg& OpenRecording()
    {
        auto dlg = std::make_unique<RecordingDlg>(profile(), dir().path());
        RecordingDlg* raw = dlg.get();
        SetDialog(std::move(dlg));
        OpenDialog();
        dialog().activateWindow();
        return *raw;
    }
};

TEST_F(DialogKeysTest, EscapeLeavesTheWindowOpen)
{
    RecordingDlg& dlg = OpenRecording();
    // Esc is sent to the window, to a field and to the list, because a key press goes first to the
    // widget that has the focus and reaches the dialog only if that widget lets it through.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(dlg.SourceCombo()->lineEdit(), Qt::Key_Escape);
    QTest::keyClick(Control<QWidget>("logList"), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    // QDialog::Rejected is 0 as well, so it is the visibility check above that tells an open
    // window from a rejected one.
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(dlg.okCommands, 0);
}

TEST_F(DialogKeysTest, EnterInEitherFieldAndTheRunButtonGiveTheOkCommand)
{
    RecordingDlg& dlg = OpenRecording();
    dlg.SourceCombo()->setEditText(QStringLiteral("/data/a"));
    QTest::keyClick(dlg.SourceCombo()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(dlg.okCommands, 1);
    // Key_Return is the main Enter key and Key_Enter the one on the keypad; both have to give the
    // command.
    QTest::keyClick(dlg.TargetCombo()->lineEdit(), Qt::Key_Enter);
    EXPECT_EQ(dlg.okCommands, 2);
    QTest::mouseClick(Control<QPushButton>("runButton"), Qt::LeftButton);
    EXPECT_EQ(dlg.okCommands, 3);
    // Enter in a field neither inserts the text into its list nor closes.
    EXPECT_EQ(dlg.SourceCombo()->count(), 0);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(DialogKeysTest, EnterOnAnotherButtonPressesThatButton)
{
    RecordingDlg& dlg = OpenRecording();
    ScriptedSeam seam;
    // The browse button opens a file dialog, so an answer must be waiting; the empty string stands
    // for no chosen file.
    seam.AnswerFileDialog(QString());
    auto* browse = Control<QPushButton>("browseSourceButton");
    browse->setFocus();
    QTest::keyClick(browse, Qt::Key_Return);
    EXPECT_EQ(seam.fileDialogs().size(), 1u);
    EXPECT_EQ(dlg.okCommands, 0);
}

TEST_F(DialogKeysTest, ExitButtonAndCloseCommandEndTheDialog)
{
    {
        RecordingDlg& dlg = OpenRecording();
        QTest::mouseClick(Control<QPushButton>("exitButton"), Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    {
        // A second window is opened because the first has already ended; each block keeps its own
        // reference, so the old one is not used again.
        RecordingDlg& dlg = OpenRecording();
        EXPECT_TRUE(dlg.close()); // the close box and Alt+F4
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_EQ(dlg.okCommands, 0);
    }
}

TEST_F(DialogKeysTest, ExitButtonEndsAModalRun)
{
    MainWindow dlg(profile(), dir().path());
    // exec blocks until the dialog ends, so the key press and the click have to be prepared
    // beforehand and run from inside its event loop.
    WhenOpen exit([](QWidget* window) {
        auto* main = qobject_cast<MainWindow*>(window);
        ASSERT_NE(main, nullptr);
        QTest::keyClick(main, Qt::Key_Escape); // ignored
        QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("exitButton")),
                          Qt::LeftButton);
    });
    // exec returning at all shows that the exit button ended the modal loop, and exit.ran() that
    // the handler did its work.
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(exit.ran());
}

TEST_F(DialogKeysTest, WindowCannotBeMaximized)
{
    RecordingDlg& dlg = OpenRecording();
    const QSize size = dlg.size();
    dlg.showMaximized();
    // Lets a change of window state that arrives as an event take effect before the size is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg.isMaximized());
    EXPECT_EQ(dlg.size(), size);
    dlg.showMinimized(); // minimizing is allowed
    EXPECT_TRUE(dlg.isMinimized());
}

// Presses OK in the About box after checking that it is one.
void CloseAbout(QWidget* window)
{
    auto* about = qobject_cast<AboutDialog*>(window);
    // Stops here if another window opened, since the cast then gives null and the next line would
    // dereference it.
    ASSERT_NE(about, nullptr) << "not the About box";
    QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
}

TEST_F(DialogKeysTest, F1OpensTheAboutBox)
{
    RecordingDlg& dlg = OpenRecording();
    // Registered before F1 is pressed, so the box is closed as soon as it is up and the key press
    // can return.
    WhenOpen about(CloseAbout);
    QTest::keyClick(&dlg, Qt::Key_F1);
    EXPECT_TRUE(about.ran());
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(DialogKeysTest, ContextMenuHoldsTheAboutItemAndOpensTheBox)
{
    RecordingDlg& dlg = OpenRecording();
    // Both handlers are in place before the event is sent, because the steps nest: the event opens
    // the menu, the menu's handler chooses the item, and that opens the About box which this
    // handler closes.
    WhenOpen about(CloseAbout);
    WhenOpen menu(
        [](QWidget* popup) {
            auto* contextMenu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(contextMenu, nullptr);
            // The About item comes last, after the window's other items.
            const QList<QAction*> actions = contextMenu->actions();
            ASSERT_FALSE(actions.isEmpty());
            EXPECT_EQ(actions.back()->text(), QStringLiteral("&Om Parcelock 2025..."));
            // Return triggers a menu's active item, so the About item is made active first.
            contextMenu->setActiveAction(actions.back());
            QTest::keyClick(contextMenu, Qt::Key_Return);
        },
        WhenOpen::Popup);
    // A right click on the window's background.
    const QPoint at(dlg.width() - 5, dlg.height() - 5);
    // The event carries the same point twice, relative to the window and on the screen, as a real
    // right click does.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, dlg.mapToGlobal(at));
    QCoreApplication::sendEvent(&dlg, &event);
    EXPECT_TRUE(menu.ran());
    EXPECT_TRUE(about.ran());
}

} // namespace
} // namespace parcelock::test
