// Reading the two fields: the typing limit of 255 characters, longer paths from
// a file dialog, and the refusal of such a path with its message.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace parcelock::test {
namespace {

using DataExchangeTest = DialogTest;

// The prefix counts towards the length: PathOf(10) is the 6 characters "/data/" and four p's. The
// length must therefore be at least 6 for the result to have it.
QString PathOf(int length)
{
    QString path = QStringLiteral("/data/");
    path += QString(length - path.size(), u'p');
    return path;
}

TEST_F(DataExchangeTest, TypingStopsAt255Characters)
{
    CConvDlg& dlg = OpenDialog();
    QLineEdit* field = dlg.SourceCombo()->lineEdit();
    // Five characters more than fit are typed; they are dropped and the first 255 stay.
    QTest::keyClicks(field, QString(260, u'x'));
    EXPECT_EQ(field->text(), QString(255, u'x'));

    // A paste is cut to what fits, keeping the text after the cursor.
    field->setText(QString(250, u'a') + QStringLiteral("END"));
    // The field holds 250 + 3 = 253 characters, which leaves room for two. Of the ten b's two go
    // in before "END", and the cursor moves from 250 to 252.
    field->setCursorPosition(250);
    field->insert(QString(10, u'b'));
    EXPECT_EQ(field->text(), QString(250, u'a') + QString(2, u'b') + QStringLiteral("END"));
    EXPECT_EQ(field->cursorPosition(), 252);
}

TEST_F(DataExchangeTest, TypingIsNotCompletedFromTheList)
{
    WriteSettings(QStringLiteral("InFile1=/data/abcdef.txt\n"));
    CConvDlg& dlg = OpenDialog();
    QLineEdit* field = dlg.SourceCombo()->lineEdit();
    field->clear();
    // The list holds /data/abcdef.txt, which matches this text if case is ignored. An editable
    // QComboBox completes inline that way by default, so the typed text would otherwise gain
    // "cdef.txt".
    QTest::keyClicks(field, QStringLiteral("/DATA/ab"));
    EXPECT_EQ(field->text(), QStringLiteral("/DATA/ab"));
}

TEST_F(DataExchangeTest, LongerPathFromFileDialogIsKeptButCannotGrow)
{
    CConvDlg& dlg = OpenDialog();
    const QString longPath = PathOf(300);
    ScriptedSeam seam;
    // The answer is queued before the click, because the click is what asks for the file.
    seam.AnswerFileDialog(longPath);
    QTest::mouseClick(Control<QPushButton>(1003), Qt::LeftButton);
    QLineEdit* field = dlg.TargetCombo()->lineEdit();
    EXPECT_EQ(field->text(), longPath);

    field->setFocus();
    // Moves the cursor to the end without selecting, so that Z would be appended and Backspace
    // removes one character, not the whole path.
    field->end(false);
    QTest::keyClick(field, Qt::Key_Z);
    EXPECT_EQ(field->text(), longPath);
    // Shortening is allowed even though the result, 299 characters, is still over the limit.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), longPath.chopped(1));

    // Choosing it again from the list puts it back whole.
    dlg.TargetCombo()->setCurrentIndex(-1);
    // The index was first set to -1, because choosing the index that is already current changes
    // nothing in a QComboBox and would leave the shortened text.
    dlg.TargetCombo()->setCurrentIndex(0);
    EXPECT_EQ(field->text(), longPath);
}

TEST_F(DataExchangeTest, UpdateDataRefusesAFieldOver255Characters)
{
    // refusedField is the control id of the field that gets the focus, 1010 for the source and
    // 1011 for the target; 0 stands for no refusal.
    struct Case {
        const char* name;
        int sourceLength;
        int targetLength;
        bool accepted;
        int refusedField;
    };
    const Case cases[] = {
        {"both at the limit", 255, 255, true, 0},
        {"source too long", 256, 10, false, 1010},
        {"target too long", 10, 300, false, 1011},
        {"both too long: the source first", 300, 300, false, 1010},
    };
    CConvDlg& dlg = OpenDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = PathOf(c.sourceLength);
        QString target = PathOf(c.targetLength);
        // Replaces one letter, giving "/Data/ppp...", so the length under test stays the same
        // while two paths of equal length still differ.
        target[1] = u'D'; // differs from the source
        dlg.SourceCombo()->setEditText(source);
        dlg.TargetCombo()->setEditText(target);
        // Marker values show afterwards which members UpdateData has written.
        dlg.m_strSourceFile = QStringLiteral("old source");
        dlg.m_strTargetFile = QStringLiteral("old target");
        // The focus starts on another control, so finding it in the refused field later proves
        // that UpdateData moved it there.
        dlg.GetDlgItem(1006)->setFocus();

        ScriptedSeam seam;
        // No answer is queued for an accepted case, where no box may appear.
        if (!c.accepted)
            seam.AnswerBox(IDOK);
        EXPECT_EQ(dlg.UpdateData(true), c.accepted);

        if (c.accepted) {
            EXPECT_TRUE(seam.boxes().empty());
            EXPECT_EQ(dlg.m_strSourceFile, source);
            EXPECT_EQ(dlg.m_strTargetFile, target);
            continue;
        }
        ASSERT_EQ(seam.boxes().size(), 1u);
        const MessageBoxRequest& box = seam.boxes()[0];
        EXPECT_EQ(box.text, QStringLiteral("Enter no more than 255 characters."));
        EXPECT_EQ(box.caption, QStringLiteral("Parcelock 2025"));
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.style & MB_BUTTONMASK, unsigned{MB_OK});
        QWidget* refused = dlg.GetDlgItem(c.refusedField);
        QWidget* focus = dlg.focusWidget();
        // An editable combo box can pass the focus to its inner line edit, so either the combo or
        // a direct child of it is accepted.
        EXPECT_TRUE(focus == refused || (focus && focus->parentWidget() == refused));
        if (c.refusedField == 1010) {
            EXPECT_EQ(dlg.m_strTargetFile, QStringLiteral("old target")); // never read
        }
        // The field keeps its text.
        EXPECT_EQ(qobject_cast<QComboBox*>(refused)->currentText(),
                  c.refusedField == 1010 ? source : target);
    }
}

TEST_F(DataExchangeTest, UpdateDataFalsePutsTheMembersIntoTheFields)
{
    CConvDlg& dlg = OpenDialog();
    dlg.m_strSourceFile = QStringLiteral("/data/in.dat");
    dlg.m_strTargetFile = QStringLiteral("/data/out.encrypt");
    // The opposite direction: false copies the members to the fields, true reads the fields into
    // the members.
    EXPECT_TRUE(dlg.UpdateData(false));
    EXPECT_EQ(dlg.SourceCombo()->currentText(), QStringLiteral("/data/in.dat"));
    EXPECT_EQ(dlg.TargetCombo()->currentText(), QStringLiteral("/data/out.encrypt"));
}

} // namespace
} // namespace parcelock::test
