// The main window: its controls from the table with their texts, order and
// pictures; a layout that grows with the window and keeps every control whole
// and apart at any size from the least up.

#include "layout_checks.h"
#include "ui_test_support.h"

#include "ui/log_list.h"
#include "ui/main_window_controls.h"
#include "ui/main_window_layout.h"
#include "ui/recipient_line.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <string_view>

#include <set>
#include <span>
#include <string>
#include <vector>

namespace parcelock::test {
namespace {

using MainDialogLayoutTest = DialogTest;

TEST_F(MainDialogLayoutTest, WindowOpensAtItsSizeAndMayGrow)
{
    MainWindow& dlg = OpenDialog();
    EXPECT_EQ(dlg.size(), kMainWindowStartSize);
    // Smaller only down to what the controls need; larger without bound.
    EXPECT_EQ(dlg.minimumSize(), dlg.minimumSizeHint());
    // The start size must not be below the least size, or Qt would open the window larger than
    // asked.
    EXPECT_LE(dlg.minimumWidth(), kMainWindowStartSize.width());
    EXPECT_LE(dlg.minimumHeight(), kMainWindowStartSize.height());
    // QWIDGETSIZE_MAX is Qt's default maximum and stands for no limit.
    EXPECT_EQ(dlg.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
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
    // Only direct children are searched, so a control moved into a nested container gives null
    // here. Tests that go on to use the control assert on the pointer first.
    return dlg.findChild<QWidget*>(QLatin1String(row.name), Qt::FindDirectChildrenOnly);
}

QString TextOf(const ControlSpec& row)
{
    return ControlText(row.text);
}

// Checks the table by itself, without a window. The window tests below rely on its rules, above
// all on unique names, since they find controls by name, and on the row order of labels.
TEST(MainWindowControlTable, NamesAndKindsAreConsistent)
{
    std::set<std::string> names;
    const std::span<const ControlSpec> rows = MainWindowControls();
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlSpec& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert(row.name).second) << "name twice";
        // Compares addresses: the lookup has to return the table's own row, not an equal copy. Two
        // rows with one name would fail here as well.
        EXPECT_EQ(FindMainWindowControl(row.name), &row);
        if (row.kind == ControlKind::Label) {
            EXPECT_FALSE(TextOf(row).isEmpty());
            ASSERT_LT(i + 1, rows.size()) << "a label names the control after it";
            // A label belongs to the row right after it, so moving or inserting a row between the
            // two breaks the pairing. Only path fields and the log list may be named this way.
            const ControlKind named = rows[i + 1].kind;
            EXPECT_TRUE(named == ControlKind::PathField || named == ControlKind::LogList);
        }
        if (row.kind == ControlKind::Picture) {
            EXPECT_NE(row.pictureId, 0u);
        }
        if (row.kind == ControlKind::Button) {
            // Something to read or see, and something for a screen reader to say.
            EXPECT_TRUE(row.text != nullptr || row.pictureId != 0);
            EXPECT_TRUE(row.text != nullptr || row.accessibleName != nullptr);
            // Both or neither: a picture needs an icon size above 0, and a button without a
            // picture must not have one.
            EXPECT_EQ(row.pictureId != 0, row.iconPixels > 0);
        }
        // Both texts are optional and null means none, but one that is given must not come out
        // empty.
        for (const char* text : {row.toolTip, row.accessibleName}) {
            if (text != nullptr) {
                EXPECT_FALSE(ControlText(text).isEmpty()) << text;
            }
        }
    }
    EXPECT_EQ(FindMainWindowControl("noSuchControl"), nullptr);
}

// A resize may leave layout work queued, and handling the events here lets the children reach
// their new places before a test reads their geometry.
void ResizeAndSettle(MainWindow& dlg, QSize size)
{
    dlg.resize(size);
    QCoreApplication::processEvents();
}

TEST_F(MainDialogLayoutTest, EveryControlIsWholeAndApartFromTheLeastSizeUp)
{
    MainWindow& dlg = OpenDialog();
    // Taken from the open window, so the least size follows the controls and fonts in use. The
    // sizes below squeeze one direction while the other has plenty of room, then give room in
    // both.
    const QSize least = dlg.minimumSize();
    for (const QSize size : {least, kMainWindowStartSize, QSize(least.width(), 600),
                             QSize(1200, least.height()), QSize(1600, 1000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        ResizeAndSettle(dlg, size);
        // Qt holds a resize to the window's limits, so this shows that the layout below is checked
        // at the size asked for.
        EXPECT_EQ(dlg.size(), size);
        ExpectWholeAndApart(dlg);
    }
}

TEST_F(MainDialogLayoutTest, FieldsLogAndRecipientLineTakeTheRoomTheWindowGains)
{
    MainWindow& dlg = OpenDialog();
    // Uses the found widget at once, so each name passed must exist in the window. The rectangle
    // is a copy and stays as it was when the window is resized.
    const auto rectOf = [&dlg](const char* name) {
        return dlg.findChild<QWidget*>(QLatin1String(name))->geometry();
    };
    // The order matters: further down, before[0] is read as the source field and before[2] as the
    // log.
    const char* growing[] = {"sourceField", "targetField", "logList", "recipientLine"};
    const char* steady[] = {"browseSourceButton", "browseTargetButton", "saveLogButton",
                            "runButton", "exitButton"};
    std::vector<QRect> before;
    for (const char* name : growing)
        before.push_back(rectOf(name));
    // Only the sizes are kept for these, because their positions may shift as the window grows.
    std::vector<QSize> steadyBefore;
    for (const char* name : steady)
        steadyBefore.push_back(rectOf(name).size());

    // The two gains differ, so width and height cannot be mixed up unnoticed. Each growing control
    // must take all 300 of the width, not a share of it.
    const QSize gain(300, 200);
    ResizeAndSettle(dlg, dlg.size() + gain);
    for (std::size_t i = 0; i < std::size(growing); ++i) {
        SCOPED_TRACE(growing[i]);
        const QRect now = rectOf(growing[i]);
        EXPECT_EQ(now.width(), before[i].width() + gain.width());
    }
    // The log takes the height; the fields keep theirs.
    EXPECT_EQ(rectOf("logList").height(), before[2].height() + gain.height());
    EXPECT_EQ(rectOf("sourceField").height(), before[0].height());
    for (std::size_t i = 0; i < std::size(steady); ++i) {
        SCOPED_TRACE(steady[i]);
        EXPECT_EQ(rectOf(steady[i]).size(), steadyBefore[i]);
    }
    // The run's buttons keep to the right edge, the recipient line to the bottom.
    EXPECT_GT(rectOf("runButton").left(), rectOf("logList").right());
    EXPECT_GE(rectOf("recipientLine").top(), rectOf("saveLogButton").bottom());
    // Allows a margin of about 20 pixels: in a window 500 high, the line's lowest pixel row must
    // be at 480 or further down.
    EXPECT_GE(rectOf("recipientLine").bottom(), dlg.height() - 20);
}

TEST_F(MainDialogLayoutTest, LabelsCarryTheirTextsAndNameTheControlAfterThem)
{
    MainWindow& dlg = OpenDialog();
    const std::span<const ControlSpec> rows = MainWindowControls();
    int labels = 0;
    // Stops one row early because the body reads rows[i + 1]. No label is missed, as the table
    // test does not allow one in the last row.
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
    // The exact count keeps the loop from passing with no labels found; a label added to the table
    // needs a new number here.
    EXPECT_EQ(labels, 3);
}

TEST_F(MainDialogLayoutTest, TabOrderIsTableOrderStartingInSourceField)
{
    MainWindow& dlg = OpenDialog();
    // Built from the kinds that take the keyboard, in table order, so moving a row in the table
    // changes the expected tab order with it.
    std::vector<QString> expected;
    for (const ControlSpec& row : MainWindowControls()) {
        if (row.kind == ControlKind::PathField || row.kind == ControlKind::Button ||
            row.kind == ControlKind::LogList)
            expected.push_back(QLatin1String(row.name));
    }
    // The five buttons, the two path fields and the log list.
    ASSERT_EQ(expected.size(), 8u);
    QWidget* source = dlg.SourceCombo();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->objectName(), expected.front());
    std::vector<QString> order;
    QWidget* w = source;
    // Qt's focus chain is a ring through all the window's widgets, so the walk ends when it is
    // back at the source field. It also passes inner widgets, such as a combo box's line edit, and
    // labels; the test on parent and tab focus leaves those out.
    do {
        if (w->parentWidget() == &dlg && (w->focusPolicy() & Qt::TabFocus))
            order.push_back(w->objectName());
        w = w->nextInFocusChain();
    } while (w != source);
    EXPECT_EQ(order, expected);

    // The window's focusWidget() is the child that has or would get the focus, so the check does
    // not need the window to be active.
    QWidget* focus = dlg.focusWidget();
    ASSERT_NE(focus, nullptr);
    // An editable combo box may pass the focus on to its line edit, so the box or a direct child
    // of it will do.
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
        // A picture id of 0 means no picture, so the icon must be missing exactly then.
        EXPECT_EQ(button->icon().isNull(), row.pictureId == 0);
        if (row.pictureId != 0) {
            EXPECT_EQ(button->iconSize(), QSize(row.iconPixels, row.iconPixels));
        }
        // The OK command, and only it, answers the Enter key.
        EXPECT_EQ(button->isDefault(), std::string_view(row.name) == "runButton");
    }
    EXPECT_EQ(buttons, 5);
}

TEST_F(MainDialogLayoutTest, ToolTipsAndScreenReaderNamesComeFromTheControlTable)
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
        EXPECT_EQ(control->toolTip(), ControlText(row.toolTip));
        if (row.accessibleName == nullptr)
            continue;
        const QString name = ControlText(row.accessibleName);
        EXPECT_EQ(control->accessibleName(), name);
        // In an editable combo box the line edit is what the user types in, so it must carry the
        // name too and not only the box around it.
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
        // Equal sizes mean the picture is neither cut off by its label nor surrounded by empty
        // space.
        EXPECT_EQ(pixmap.size(), picture->size());
    }
    EXPECT_EQ(pictures, 3);
}

TEST_F(MainDialogLayoutTest, LogListSelectsForCopyingAndReachesItsWidestLine)
{
    MainWindow& dlg = OpenDialog();
    // Casting to LogList makes this fail if the name belongs to a plain list, whose entries would
    // lack the one-line handling.
    auto* list = dlg.findChild<LogList*>(QStringLiteral("logList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, dlg.LogListBox());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(list->focusPolicy() & Qt::TabFocus);
    EXPECT_GT(list->tabStopDistance(), 0);
    // No empty scroll bar under the log: nothing is wider than the list yet.
    EXPECT_EQ(list->horizontalExtent(), 0);
    // An extent of 0 sets no least width, so only an entry wider than the list may bring the bar.
    // The short line added next must not.
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    list->addEntry(QStringLiteral("[10:15:02] Kryptering startet."));
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());

    // Lines wider than the list bring the bar, which reaches their end; more
    // lines than fit scroll.
    const QString wide(300, u'w');
    // Forty lines of 300 letters are too many for the height and too wide for the width, so both
    // scroll bars get a range.
    for (int i = 0; i < 40; ++i)
        list->addEntry(wide);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list->horizontalScrollBar()->isVisible());
    // The bar's maximum is the furthest left edge, so the viewport's width is added to get the
    // furthest right edge, which is compared with the end of the text.
    const int reach = list->horizontalScrollBar()->maximum() + list->viewport()->width();
    EXPECT_GE(reach, list->fontMetrics().horizontalAdvance(wide));
    EXPECT_GT(reach, list->viewport()->width());
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
}

TEST_F(MainDialogLayoutTest, StartingWritesNoSettingsAndNoOtherFile)
{
    MainWindow& dlg = OpenDialog();
    QCoreApplication::processEvents();
    // Closed inside the test, before the folder is looked at, so that files written on closing are
    // caught as well as those written on opening.
    dlg.close();
    EXPECT_FALSE(SettingsExist());
    EXPECT_TRUE(QDir(dir().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
} // namespace parcelock::test
