// The rule that gives every target name the extension ".encrypt", and the notice
// that tells the user so.

#include "ui_test_support.h"

#include "ui/extension_notice.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace parcelock::test {
namespace {

// How a test closes the notice. Ok leaves the check box clear, so it differs from TickAndOk in
// what gets stored, and Escape leaves without storing.
enum class Answer { TickAndOk, Ok, Escape };

class TargetExtensionTest : public DialogTest {
protected:
    // Puts `field` into the target field and applies the rule, answering a notice
    // with `answer`. Returns whether a notice was shown.
    bool Apply(const QString& field, Answer answer = Answer::Escape, bool allowNotice = true)
    {
        // The field is filled and the watcher armed before the rule is applied. The notice opens
        // and closes inside ApplyTargetExtension, so a watcher made after that call would come too
        // late. When no window opens, ran() stays false.
        dialog().TargetCombo()->setEditText(field);
        WhenOpen notice([answer](QWidget* window) { AnswerNotice(window, answer); });
        dialog().ApplyTargetExtension(allowNotice);
        return notice.ran();
    }

    QString Field() { return dialog().TargetCombo()->currentText(); }

    // The default of -1 stands for "no entry", which keeps a setting that was never written apart
    // from a stored 0 or 1.
    int StoredFlag() { return profile().GetProfileInt("System", "DontShowAddExtension", -1); }

    // Returns void because the ASSERT macros leave the function with a plain return. The result of
    // the answer is read from the settings and the field afterwards.
    static void AnswerNotice(QWidget* window, Answer answer)
    {
        auto* notice = qobject_cast<ExtensionNotice*>(window);
        ASSERT_NE(notice, nullptr) << "not the extension notice";
        auto* box = notice->findChild<QCheckBox*>(QStringLiteral("dontShowAgainBox"));
        auto* ok = notice->findChild<QPushButton*>(QStringLiteral("okButton"));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(ok, nullptr);
        EXPECT_FALSE(box->isChecked()); // only shown while the setting is 0
        switch (answer) {
        case Answer::TickAndOk:
            QTest::mouseClick(box, Qt::LeftButton);
            QTest::mouseClick(ok, Qt::LeftButton);
            break;
        case Answer::Ok: // Enter, from the check box that has the focus
            // Enter in a check box is passed on to the dialog, which presses its default button.
            // With no focus widget the key goes to the notice itself.
            QTest::keyClick(notice->focusWidget() ? notice->focusWidget() : notice, Qt::Key_Return);
            break;
        case Answer::Escape:
            QTest::keyClick(notice, Qt::Key_Escape);
            break;
        }
        // A notice left open would keep ApplyTargetExtension from returning, so the failure is
        // recorded and the notice is closed by force.
        if (notice->isVisible()) {
            ADD_FAILURE() << "the notice did not close";
            notice->reject();
        }
    }
};

TEST_F(TargetExtensionTest, NamesGetTheExtensionAfterTheLastDot)
{
    struct Case {
        QString field;
        QString expected;
        // Whether the notice is expected, which goes with whether the field is changed.
        bool notice;
    };
    // Only the text after the last dot counts, in any letter case. "/data/report." already ends in
    // a dot, so it gains "encrypt" and no second dot. Blanks around a name are trimmed only when
    // the name is extended: " \t/data/x \r\n" loses them, " \t/data/x.encrypt  " keeps them. A
    // no-break space is part of the name, and a blank field is left alone.
    const Case cases[] = {
        {"/data/report", "/data/report.encrypt", true},
        {"/data/report.txt", "/data/report.txt.encrypt", true},
        {"/data/report.", "/data/report.encrypt", true},
        {"/data/report.ENCRYPT", "/data/report.ENCRYPT", false},
        {"/data/report.Encrypt", "/data/report.Encrypt", false},
        {"/data/report.encrypted", "/data/report.encrypted.encrypt", true},
        {"/old.data/report", "/old.data/report.encrypt", true},
        {"/data/", "/data/.encrypt", true},
        {"/data.encrypt/report", "/data.encrypt/report.encrypt", true}, // "encrypt/report"
        {" \t/data/x.encrypt  ", " \t/data/x.encrypt  ", false},
        {" \t/data/x \r\n", "/data/x.encrypt", true},
        {QStringLiteral("/data/x\u00a0"), QStringLiteral("/data/x\u00a0.encrypt"), true},
        {"", "", false},
        {"   ", "   ", false},
    };
    OpenDialog();
    // All cases share one dialog. That works because Apply answers with Esc by default: a ticked
    // box in one case would silence the notice in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        EXPECT_EQ(Apply(c.field), c.notice);
        EXPECT_EQ(Field(), c.expected);
    }
    EXPECT_FALSE(SettingsExist()); // Esc writes nothing
}

TEST_F(TargetExtensionTest, NoticeLooksLikeItsTemplate)
{
    OpenDialog();
    dialog().TargetCombo()->setEditText(QStringLiteral("/data/x"));
    MainWindow* owner = &dialog();
    // The checks run while the notice is open, since its widgets can be reached only then.
    WhenOpen notice([owner](QWidget* window) {
        auto* dlg = qobject_cast<ExtensionNotice*>(window);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Kryptert fil"));
        EXPECT_EQ(dlg->parentWidget(), owner);
        auto* box = dlg->findChild<QCheckBox*>(QStringLiteral("dontShowAgainBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Ikke vis dette dialogvinduet i fremtiden."));
        EXPECT_EQ(dlg->focusWidget(), box);
        auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("okButton"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        EXPECT_TRUE(ok->isDefault());
        // The text is searched for among all labels of the notice, so its place in the layout
        // doesn't matter.
        bool textFound = false;
        for (const QLabel* label : dlg->findChildren<QLabel*>())
            textFound |= label->text() == QStringLiteral("Målfilen vil lagres kryptert. Filen har "
                                                         "derfor fått filendelsen \"encrypt\".");
        EXPECT_TRUE(textFound);
        dlg->reject();
    });
    dialog().ApplyTargetExtension(true);
    EXPECT_TRUE(notice.ran());
}

TEST_F(TargetExtensionTest, OkWithBoxTickedSwitchesTheNoticeOffForGood)
{
    OpenDialog();
    // The tick is stored as 1. The second call then opens no window, so its Esc is never used, yet
    // the name is still extended.
    EXPECT_TRUE(Apply(QStringLiteral("/data/a"), Answer::TickAndOk));
    EXPECT_EQ(StoredFlag(), 1);
    EXPECT_FALSE(Apply(QStringLiteral("/data/b")));
    EXPECT_EQ(Field(), QStringLiteral("/data/b.encrypt"));
}

TEST_F(TargetExtensionTest, OkWithBoxClearWritesZeroAndTheNoticeComesBack)
{
    OpenDialog();
    EXPECT_TRUE(Apply(QStringLiteral("/data/a"), Answer::Ok));
    // OK with a clear box stores an explicit 0, where Esc would leave the entry missing (-1 here).
    // Both let the notice come back.
    EXPECT_EQ(StoredFlag(), 0);
    EXPECT_TRUE(Apply(QStringLiteral("/data/b"), Answer::Escape));
    EXPECT_EQ(Field(), QStringLiteral("/data/b.encrypt"));
}

TEST_F(TargetExtensionTest, EscapeWritesNothingAndTheNoticeComesBack)
{
    OpenDialog();
    EXPECT_TRUE(Apply(QStringLiteral("/data/a"), Answer::Escape));
    // Still -1, so there is no entry: a missing setting counts as "show the notice".
    EXPECT_EQ(StoredFlag(), -1);
    EXPECT_TRUE(Apply(QStringLiteral("/data/b"), Answer::Escape));
    EXPECT_EQ(StoredFlag(), -1);
}

TEST_F(TargetExtensionTest, AnyNonZeroSettingOrNoPermissionExtendsSilently)
{
    // A stored "-1" silences the notice although a missing entry does not. StoredFlag() would give
    // -1 for both, so this test goes by the notice alone.
    for (const char* value : {"1", "7", "-1"}) {
        SCOPED_TRACE(value);
        WriteSettings(QStringLiteral("DontShowAddExtension=%1\n").arg(QLatin1String(value)));
        // The old dialog is dropped so that each value is tried on a dialog opened after that
        // value was written.
        SetDialog(nullptr);
        OpenDialog();
        EXPECT_FALSE(Apply(QStringLiteral("/data/a")));
        EXPECT_EQ(Field(), QStringLiteral("/data/a.encrypt"));
    }
    WriteSettings(QString());
    // With allowNotice false the name gets its extension without a word to the user.
    EXPECT_FALSE(Apply(QStringLiteral("/data/b"), Answer::Escape, false));
    EXPECT_EQ(Field(), QStringLiteral("/data/b.encrypt"));
}

} // namespace
} // namespace parcelock::test
