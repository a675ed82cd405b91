// Reading the two fields: the typing limit of 4095 bytes (UTF-8), longer paths
// from a file dialog, and the refusal of such a path with its message.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "ui/typing_limit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <string_view>
#include <QTest>

namespace parcelock::test {
namespace {

using PathFieldTest = DialogTest;

constexpr int kLimit = MainWindow::kMaxPathBytes;

// "/data/" followed by `fill` up to `bytes` bytes of UTF-8 (or just under, when
// the fill's bytes do not divide the rest).
QString PathOf(int bytes, QStringView fill = u"p")
{
    QString path = QStringLiteral("/data/");
    while (Utf8Length(path) + Utf8Length(fill) <= bytes)
        path += fill;
    return path;
}

TEST_F(PathFieldTest, TypingStopsAtTheSystemsPathLimitInBytes)
{
    MainWindow& dlg = OpenDialog();
    QLineEdit* field = dlg.SourceCombo()->lineEdit();
    field->setFocus();
    // Keys typed one by one at the end of an almost full field.
    field->insert(QString(kLimit - 3, u'x'));
    QTest::keyClicks(field, QStringLiteral("abcdef"));
    EXPECT_EQ(field->text(), QString(kLimit - 3, u'x') + QStringLiteral("abc"));
    // One byte free: a letter of two bytes does not fit.
    field->setText(QString(kLimit - 1, u'x'));
    field->end(false);
    QTest::keyClicks(field, QStringLiteral("å"));
    EXPECT_EQ(field->text(), QString(kLimit - 1, u'x'));

    // Pastes into an empty field, cut to whole characters that fit.
    const struct {
        const char* name;
        QString unit;
        qsizetype keptUnits; // how many units fit in kLimit bytes
    } cases[] = {
        {"OneByte", QStringLiteral("x"), kLimit},
        {"TwoBytes", QStringLiteral("å"), kLimit / 2},
        {"ThreeBytes", QStringLiteral("€"), kLimit / 3},
        {"FourBytesNeverSplit", QString::fromUtf8("\xF0\x9D\x84\x9E"), kLimit / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->clear();
        field->insert(c.unit.repeated(kLimit)); // far more than fits
        EXPECT_EQ(field->text(), c.unit.repeated(c.keptUnits));
        EXPECT_LE(Utf8Length(field->text()), kLimit);
    }

    // A paste in the middle is cut to what fits, keeping the text after the cursor.
    field->setText(QString(kLimit - 5, u'a') + QStringLiteral("END"));
    field->setCursorPosition(kLimit - 5);
    field->insert(QStringLiteral("bbbbbbbbbb"));
    EXPECT_EQ(field->text(), QString(kLimit - 5, u'a') + QStringLiteral("bbEND"));
    EXPECT_EQ(field->cursorPosition(), kLimit - 3);
}

TEST_F(PathFieldTest, TypingIsNotCompletedFromTheList)
{
    WriteSettings(QStringLiteral("InFile1=/data/abcdef.txt\n"));
    MainWindow& dlg = OpenDialog();
    QLineEdit* field = dlg.SourceCombo()->lineEdit();
    field->clear();
    QTest::keyClicks(field, QStringLiteral("/DATA/ab"));
    EXPECT_EQ(field->text(), QStringLiteral("/DATA/ab"));
}

TEST_F(PathFieldTest, LongerPathFromFileDialogIsKeptButCannotGrow)
{
    MainWindow& dlg = OpenDialog();
    const QString longPath = PathOf(kLimit + 100);
    ScriptedSeam seam;
    seam.AnswerFileDialog(longPath);
    QTest::mouseClick(Control<QPushButton>("browseTargetButton"), Qt::LeftButton);
    QLineEdit* field = dlg.TargetCombo()->lineEdit();
    EXPECT_EQ(field->text(), longPath);

    field->setFocus();
    field->end(false);
    QTest::keyClick(field, Qt::Key_Z);
    EXPECT_EQ(field->text(), longPath);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), longPath.chopped(1));

    // Choosing it again from the list puts it back whole.
    dlg.TargetCombo()->setCurrentIndex(-1);
    dlg.TargetCombo()->setCurrentIndex(0);
    EXPECT_EQ(field->text(), longPath);
}

TEST_F(PathFieldTest, RunRefusesAFieldOverTheLimitInBytes)
{
    struct Case {
        const char* name;
        QString source;
        QString target;
        bool accepted;
        const char* refusedField; // object name
    };
    const Case cases[] = {
        {"both at the limit", PathOf(kLimit), PathOf(kLimit, u"D"), true, nullptr},
        {"letters of two bytes at the limit", PathOf(kLimit, u"ø"), PathOf(10), true, nullptr},
        {"source one byte too long", PathOf(kLimit + 1), PathOf(10), false, "sourceField"},
        // Fewer characters than the limit, but more bytes.
        {"target too long in bytes", PathOf(10), PathOf(kLimit + 2, u"ø"), false, "targetField"},
        {"both too long: the source first", PathOf(kLimit + 300), PathOf(kLimit + 300, u"D"), false,
         "sourceField"},
    };
    MainWindow& dlg = OpenDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString& source = c.source;
        const QString& target = c.target;
        dlg.SourceCombo()->setEditText(source);
        dlg.TargetCombo()->setEditText(target);
        dlg.findChild<QPushButton*>(QStringLiteral("exitButton"))->setFocus();

        ScriptedSeam seam;
        if (!c.accepted)
            seam.AnswerBox(Answer::Ok);
        EXPECT_EQ(dlg.PathFieldsFit(), c.accepted);

        if (c.accepted) {
            EXPECT_TRUE(seam.boxes().empty());
            EXPECT_EQ(dlg.SourceCombo()->currentText(), source);
            EXPECT_EQ(dlg.TargetCombo()->currentText(), target);
            continue;
        }
        ASSERT_EQ(seam.boxes().size(), 1u);
        const Prompt& box = seam.boxes()[0];
        EXPECT_EQ(box.text, QStringLiteral("Filbanen er for lang: den kan være på høyst 4095 "
                                           "byte. Velg en kortere filbane."));
        EXPECT_EQ(box.caption, QStringLiteral("Parcelock 2025"));
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.kind, PromptKind::Notice);
        QWidget* refused = dlg.findChild<QComboBox*>(QLatin1String(c.refusedField));
        ASSERT_NE(refused, nullptr);
        QWidget* focus = dlg.focusWidget();
        EXPECT_TRUE(focus == refused || (focus && focus->parentWidget() == refused));
        const bool sourceRefused = std::string_view(c.refusedField) == "sourceField";
        // The field keeps its text.
        EXPECT_EQ(qobject_cast<QComboBox*>(refused)->currentText(),
                  sourceRefused ? source : target);
    }
}

} // namespace
} // namespace parcelock::test
