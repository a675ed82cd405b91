// At twice the scale on a 1280 x 800 screen (640 x 400 for the program), the
// main window, its boxes and the history viewer lie on the screen with every
// control in reach.

#include "layout_checks.h"
#include "ui_test_support.h"

#include "ui/about_dialog.h"
#include "ui/extension_notice.h"
#include "ui/history_dialog.h"
#include "ui/main_window_layout.h"
#include "ui/ui_seam.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace parcelock::test {
namespace {

using ScaledScreenTest = DialogTest;

TEST_F(ScaledScreenTest, TheScreenIsSmallAndScaled)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->availableGeometry(), QRect(0, 0, 640, 400));
    EXPECT_DOUBLE_EQ(screen->devicePixelRatio(), 2.0);
}

TEST_F(ScaledScreenTest, MainWindowOpensOnTheScreenWithEveryControlWhole)
{
    MainWindow& dlg = OpenDialog();
    QCoreApplication::processEvents();
    // Its size at scale 1 would not fit: it is as large as the screen allows.
    ASSERT_GT(kMainWindowStartSize.width() + 4, 640);
    const QRect available = dlg.screen()->availableGeometry();
    EXPECT_EQ(dlg.frameGeometry().width(), available.width());
    ExpectOnScreen(dlg);
    ExpectWholeAndApart(dlg);
}

TEST_F(ScaledScreenTest, AtItsLeastSizeTheWindowKeepsEveryControlWhole)
{
    MainWindow& dlg = OpenDialog();
    dlg.resize(dlg.minimumSize());
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.size(), dlg.minimumSizeHint());
    ExpectOnScreen(dlg);
    ExpectWholeAndApart(dlg);
}

// Opens each window of the main window's kind and checks it while it is open.
TEST_F(ScaledScreenTest, AboutBoxExtensionNoticeAndHistoryViewerLieOnTheScreen)
{
    MainWindow& dlg = OpenDialog();
    // The main window at the screen's lower right, where a box over it
    // would first be placed partly off the screen.
    dlg.move(dlg.screen()->availableGeometry().bottomRight());
    QCoreApplication::processEvents();
    const struct {
        const char* name;
        std::function<void()> open;
    } windows[] = {
        {"AboutDialog", [&dlg] { dlg.OnAbout(); }},
        {"ExtensionNotice",
         [&dlg] {
             dlg.TargetCombo()->setEditText(QStringLiteral("/tmp/ut"));
             dlg.ApplyTargetExtension(true);
         }},
        {"HistoryDialog", [&dlg] { dlg.OnShowHistory(); }},
    };
    for (const auto& window : windows) {
        SCOPED_TRACE(window.name);
        WhenOpen check([&window](QWidget* open) {
            EXPECT_STREQ(open->metaObject()->className(),
                         (std::string("parcelock::") + window.name).c_str());
            QCoreApplication::processEvents();
            ExpectOnScreen(*open);
            open->close();
        });
        window.open();
        EXPECT_TRUE(check.ran());
    }
}

// The real message box, its details shown, and the real file dialogs.
TEST_F(ScaledScreenTest, MessageBoxesAndFileDialogsLieOnTheScreen)
{
    MainWindow& dlg = OpenDialog();
    Prompt prompt;
    prompt.kind = PromptKind::QuestionWithCancel;
    prompt.text = QStringLiteral("Filen finnes allerede. Vil du erstatte den?\n") +
                  QString(40, u'x').repeated(12);
    prompt.detail = QStringLiteral("Error writing file. ").repeated(60);
    prompt.extraButton = QStringLiteral("Velg en annen fil...");
    bool expanded = false;
    WhenOpen box([&expanded](QWidget* open) {
        auto* message = qobject_cast<QMessageBox*>(open);
        ASSERT_NE(message, nullptr);
        for (QAbstractButton* button : message->buttons()) {
            if (button->text().startsWith(QStringLiteral("Vis detaljer"))) {
                button->click();
                expanded = true;
            }
        }
        QCoreApplication::processEvents();
        ExpectOnScreen(*message);
        message->reject();
    });
    ShowPrompt(prompt);
    EXPECT_TRUE(box.ran());
    EXPECT_TRUE(expanded);

    for (const FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::Save}) {
        SCOPED_TRACE(kind == FileDialogKind::Open ? "open" : "save");
        WhenOpen files([](QWidget* open) {
            ASSERT_NE(qobject_cast<QFileDialog*>(open), nullptr);
            QCoreApplication::processEvents();
            ExpectOnScreen(*open);
            open->close();
        });
        FileDialogRequest request;
        request.kind = kind;
        request.title = QStringLiteral("Åpne kildefil (flatfil)");
        RunFileDialog(request, &dlg);
        EXPECT_TRUE(files.ran());
    }
}

} // namespace
} // namespace parcelock::test
