// What tells the user what a control does or where the keyboard is: tooltips,
// the focus frame of the extension notice, the About box's hint.

#include "ui_test_support.h"

#include "ui/about_dialog.h"
#include "ui/extension_notice.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QWindow>

namespace parcelock::test {
namespace {

using WindowHintsTest = DialogTest;

TEST_F(WindowHintsTest, IconOnlyBrowseButtonsSayWhatTheyBrowseFor)
{
    OpenDialog();
    const struct {
        const char* name;
        QString tip;
    } buttons[] = {{"browseSourceButton", "Bla etter kildefil"},
                   {"browseTargetButton", "Bla etter målfil"}};
    for (const auto& button : buttons) {
        auto* control = Control<QPushButton>(button.name);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->text().isEmpty()) << button.name;
        EXPECT_EQ(control->toolTip(), button.tip) << button.name;
    }
}

TEST_F(WindowHintsTest, NoticeShowsTheFocusOnItsCheckBoxFromTheStart)
{
    OpenDialog();
    dialog().TargetCombo()->setEditText(QStringLiteral("/data/report"));
    bool keyboardFocusShown = false;
    QImage withFocus;
    QImage withoutFocus;
    WhenOpen notice([&](QWidget* window) {
        auto* dlg = qobject_cast<ExtensionNotice*>(window);
        ASSERT_NE(dlg, nullptr);
        auto* box = dlg->findChild<QCheckBox*>(QStringLiteral("dontShowAgainBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(dlg->focusWidget(), box);
        // The offscreen platform leaves a new modal window inactive: activate it
        // as a window manager would, for the box to have the focus for real.
        dlg->windowHandle()->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([dlg] { return QApplication::activeWindow() == dlg; }));
        // What the style is told when it draws the box.
        QStyleOptionButton option;
        option.initFrom(box);
        keyboardFocusShown = (option.state & QStyle::State_HasFocus) &&
                             (option.state & QStyle::State_KeyboardFocusChange);
        // And what it draws: the box looks different once the focus has left it.
        withFocus = box->grab().toImage();
        dlg->findChild<QPushButton*>(QStringLiteral("okButton"))->setFocus(Qt::OtherFocusReason);
        withoutFocus = box->grab().toImage();
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    dialog().ApplyTargetExtension(true);
    ASSERT_TRUE(notice.ran());
    EXPECT_TRUE(keyboardFocusShown);
    EXPECT_NE(withFocus, withoutFocus);
}

TEST_F(WindowHintsTest, AboutBoxSaysThatF1OpensIt)
{
    OpenDialog();
    QString hint;
    QRect hintPlace;
    QSize boxSize;
    WhenOpen about([&](QWidget* window) {
        auto* dlg = qobject_cast<AboutDialog*>(window);
        ASSERT_NE(dlg, nullptr);
        for (const QLabel* label : dlg->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral("F1"))) {
                hint = label->text();
                hintPlace = label->geometry();
            }
        boxSize = dlg->size();
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    QTest::keyClick(&dialog(), Qt::Key_F1);
    ASSERT_TRUE(about.ran());
    EXPECT_EQ(hint, QStringLiteral("F1 åpner dette vinduet."));
    EXPECT_TRUE(QRect(QPoint(0, 0), boxSize).contains(hintPlace));
}

} // namespace
} // namespace parcelock::test
