// The main window against its control table: places, sizes, order, texts,
// pictures; and the table against itself.

#include "ui_test_support.h"

#include "ui/log_list.h"
#include "ui/main_window_controls.h"
#include "ui/resource_text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <string_view>

#include <cmath>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace parcelock::test {
namespace {

// The table's numbers, converted here with the definition of a dialog unit: a quarter of the average letter width, an eighth of the line height.
struct Units {
    explicit Units(const QFont& font)
    {
        const QFontMetrics metrics(font);
        const int alphabet = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        baseX = (alphabet / 26 + 1) / 2;
        baseY = metrics.height();
    }
    int X(int units) const { return static_cast<int>(std::lround(units * baseX / 4.0)); }
    int Y(int units) const { return static_cast<int>(std::lround(units * baseY / 8.0)); }
    QRect Rect(int x, int y, int w, int h) const { return {X(x), Y(y), X(w), Y(h)}; }
    int baseX;
    int baseY;
};

using MainDialogLayoutTest = DialogTest;

TEST_F(MainDialogLayoutTest, WindowHasItsSizeTitleAndFrame)
{
    MainWindow& dlg = OpenDialog();
    const Units units(dlg.font());
    const QSize size(units.X(kMainWindowWidth), units.Y(kMainWindowHeight));
    EXPECT_EQ(dlg.size(), size);
    EXPECT_EQ(dlg.minimumSize(), size);
    EXPECT_EQ(dlg.maximumSize(), size);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Parcelock 2025"));
    EXPECT_FALSE(dlg.windowIcon().isNull());
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dlg.windowType(), Qt::Window); // its own taskbar entry
}

// The control of a table row, found by its object name.
QWidget* ControlOf(const MainWindow& dlg, const ControlSpec& row)
{
    return dlg.findChild<QWidget*>(QLatin1String(row.name), Qt::FindDirectChildrenOnly);
}

QString TextOf(const ControlSpec& row)
{
    return row.text != nullptr ? QString::fromUtf8(row.text) : QString();
}

TEST(MainWindowControlTable, NamesAndPlacesAreConsistent)
{
    std::set<std::string> names;
    const std::span<const ControlSpec> rows = MainWindowControls();
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlSpec& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second) << "name twice";
        EXPECT_EQ(FindMainWindowControl(row.name), &row);
        EXPECT_GE(row.x, 0);
        EXPECT_GE(row.y, 0);
        EXPECT_GT(row.width, 0);
        EXPECT_GT(row.height, 0);
        EXPECT_LE(row.x + row.width, kMainWindowWidth);
        if (row.kind != ControlKind::PathField) { // its open list may reach below
            EXPECT_LE(row.y + row.height, kMainWindowHeight);
        }
        if (row.kind == ControlKind::Label) {
            EXPECT_FALSE(TextOf(row).isEmpty());
            ASSERT_LT(i + 1, rows.size()) << "a label names the control after it";
            const ControlKind named = rows[i + 1].kind;
            EXPECT_TRUE(named == ControlKind::PathField || named == ControlKind::LogList);
        }
        if (row.kind == ControlKind::Picture) {
            EXPECT_NE(row.pictureId, 0u);
        }
        if (row.kind == ControlKind::Button) {
            // Something to read or see, and something for a screen reader to say.
            EXPECT_TRUE(row.text != nullptr || row.pictureId != 0);
            EXPECT_TRUE(row.text != nullptr || row.accessibleNameId != 0);
            EXPECT_EQ(row.pictureId != 0, row.iconPixels > 0);
        }
        for (const unsigned text : {row.toolTipId, row.accessibleNameId}) {
            if (text != 0) {
                EXPECT_FALSE(LoadString(text).isEmpty()) << text;
            }
        }
    }
    EXPECT_EQ(FindMainWindowControl("noSuchControl"), nullptr);
}

TEST_F(MainDialogLayoutTest, ControlsStandAtTheirTablePlacesConverted)
{
    MainWindow& dlg = OpenDialog();
    const Units units(dlg.font());
    for (const ControlSpec& row : MainWindowControls()) {
        SCOPED_TRACE(row.name);
        QWidget* control = ControlOf(dlg, row);
        ASSERT_NE(control, nullptr);
        const QRect place = units.Rect(row.x, row.y, row.width, row.height);
        if (row.kind == ControlKind::PathField) {
            // A closed combo box is as high as its font needs; the table height is
            // the dropped-down list's.
            EXPECT_EQ(control->pos(), place.topLeft());
            EXPECT_EQ(control->width(), place.width());
        } else if (row.kind == ControlKind::RecipientLine) {
            // Its right edge is the log list's, whatever the rounding.
            EXPECT_EQ(control->pos(), place.topLeft());
            EXPECT_EQ(control->height(), place.height());
            EXPECT_EQ(control->geometry().right(), dlg.LogListBox()->geometry().right());
        } else {
            EXPECT_EQ(control->geometry(), place);
        }
        // Its name finds it among the window's own children.
        EXPECT_EQ(dlg.findChild<QWidget*>(QLatin1String(row.name), Qt::FindDirectChildrenOnly),
                  control);
    }
}

TEST_F(MainDialogLayoutTest, LabelsCarryTheirTextsAndNameTheControlAfterThem)
{
    MainWindow& dlg = OpenDialog();
    const std::span<const ControlSpec> rows = MainWindowControls();
    int labels = 0;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        if (rows[i].kind != ControlKind::Label)
            continue;
        SCOPED_TRACE(rows[i].name);
        ++labels;
        auto* label = qobject_cast<QLabel*>(ControlOf(dlg, rows[i]));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), TextOf(rows[i]));
        EXPECT_EQ(label->buddy(), ControlOf(dlg, rows[i + 1]));
    }
    EXPECT_EQ(labels, 3);
}

TEST_F(MainDialogLayoutTest, TabOrderIsTableOrderStartingInSourceField)
{
    MainWindow& dlg = OpenDialog();
    std::vector<QString> expected;
    for (const ControlSpec& row : MainWindowControls()) {
        if (row.kind == ControlKind::PathField || row.kind == ControlKind::Button ||
            row.kind == ControlKind::LogList)
            expected.push_back(QLatin1String(row.name));
    }
    ASSERT_EQ(expected.size(), 8u);
    QWidget* source = dlg.SourceCombo();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->objectName(), expected.front());
    std::vector<QString> order;
    QWidget* w = source;
    do {
        if (w->parentWidget() == &dlg && (w->focusPolicy() & Qt::TabFocus))
            order.push_back(w->objectName());
        w = w->nextInFocusChain();
    } while (w != source);
    EXPECT_EQ(order, expected);

    QWidget* focus = dlg.focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == source || focus->parentWidget() == source);
}

TEST_F(MainDialogLayoutTest, ButtonsCarryTheirTextsAndIcons)
{
    MainWindow& dlg = OpenDialog();
    int buttons = 0;
    for (const ControlSpec& row : MainWindowControls()) {
        if (row.kind != ControlKind::Button)
            continue;
        SCOPED_TRACE(row.name);
        ++buttons;
        auto* button = qobject_cast<QPushButton*>(ControlOf(dlg, row));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), TextOf(row));
        EXPECT_FALSE(button->isFlat());
        EXPECT_EQ(button->icon().isNull(), row.pictureId == 0);
        if (row.pictureId != 0) {
            EXPECT_EQ(button->iconSize(), QSize(row.iconPixels, row.iconPixels));
        }
        // The OK command, and only it, answers the Enter key.
        EXPECT_EQ(button->isDefault(), std::string_view(row.name) == "runButton");
    }
    EXPECT_EQ(buttons, 5);
}

TEST_F(MainDialogLayoutTest, ToolTipsAndScreenReaderNamesComeFromTheStringTable)
{
    MainWindow& dlg = OpenDialog();
    for (const ControlSpec& row : MainWindowControls()) {
        SCOPED_TRACE(row.name);
        QWidget* control = ControlOf(dlg, row);
        ASSERT_NE(control, nullptr);
        // The badge names the cipher in use, which the table cannot know
        // (see the cipher's window tests).
        if (std::string_view(row.name) == "creditPicture")
            continue;
        EXPECT_EQ(control->toolTip(), row.toolTipId != 0 ? LoadString(row.toolTipId) : QString());
        if (row.accessibleNameId == 0)
            continue;
        const QString name = LoadString(row.accessibleNameId);
        EXPECT_EQ(control->accessibleName(), name);
        if (auto* field = qobject_cast<QComboBox*>(control)) {
            EXPECT_EQ(field->lineEdit()->accessibleName(), name);
        }
    }
}

TEST_F(MainDialogLayoutTest, DividerAndPicturesFillTheirPlaces)
{
    MainWindow& dlg = OpenDialog();
    auto* divider = dlg.findChild<QFrame*>(QStringLiteral("divider"));
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->frameShape(), QFrame::VLine);
    EXPECT_EQ(divider->frameShadow(), QFrame::Sunken);
    int pictures = 0;
    for (const ControlSpec& row : MainWindowControls()) {
        if (row.kind != ControlKind::Picture)
            continue;
        SCOPED_TRACE(row.name);
        ++pictures;
        auto* picture = qobject_cast<QLabel*>(ControlOf(dlg, row));
        ASSERT_NE(picture, nullptr);
        const QPixmap pixmap = picture->pixmap();
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), picture->size());
    }
    EXPECT_EQ(pictures, 3);
}

TEST_F(MainDialogLayoutTest, LogListSelectsForCopyingAndReachesItsWidestLine)
{
    MainWindow& dlg = OpenDialog();
    auto* list = dlg.findChild<LogList*>(QStringLiteral("logList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, dlg.LogListBox());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->horizontalExtent(), 1000);
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 1000 - list->viewport()->width());
    EXPECT_TRUE(list->focusPolicy() & Qt::TabFocus);
    EXPECT_GT(list->tabStopDistance(), 0);

    // Lines wider than the extent widen it; more lines than fit scroll.
    const QString wide(300, u'w');
    for (int i = 0; i < 40; ++i)
        list->addEntry(wide);
    QCoreApplication::processEvents();
    const int reach = list->horizontalScrollBar()->maximum() + list->viewport()->width();
    EXPECT_GE(reach, list->fontMetrics().horizontalAdvance(wide));
    EXPECT_GT(reach, 1000);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
}

TEST_F(MainDialogLayoutTest, StartingWritesNoSettingsAndNoOtherFile)
{
    MainWindow& dlg = OpenDialog();
    QCoreApplication::processEvents();
    dlg.close();
    EXPECT_FALSE(SettingsExist());
    EXPECT_TRUE(QDir(dir().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
} // namespace parcelock::test
