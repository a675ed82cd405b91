// The main window against its template: places, sizes, order, texts, pictures.

#include "ui_test_support.h"

#include "ui/log_list.h"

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

#include <cmath>
#include <vector>

namespace parcelock::test {
namespace {

// The template's own numbers, converted here with the definition of a dialog
// unit: a quarter of the average letter width, an eighth of the line height.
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

TEST_F(MainDialogLayoutTest, WindowHasTemplateSizeTitleAndFrame)
{
    CConvDlg& dlg = OpenDialog();
    const Units units(dlg.font());
    const QSize size(units.X(417), units.Y(183));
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

TEST_F(MainDialogLayoutTest, ControlsStandAtTheirTemplatePlacesConverted)
{
    CConvDlg& dlg = OpenDialog();
    const Units units(dlg.font());
    struct Place {
        int id;
        int x, y, w, h;
    };
    const Place places[] = {
        {1001, 277, 10, 17, 17},  {1003, 277, 39, 17, 17}, {1015, 7, 81, 287, 80},
        {1016, 7, 164, 69, 14},   {1024, 302, 9, 1, 165},  {1, 309, 8, 102, 25},
        {1006, 309, 39, 102, 19}, {1026, 337, 82, 43, 40}, {1027, 315, 130, 88, 16},
        {1028, 315, 153, 88, 21},
    };
    for (const Place& place : places) {
        QWidget* control = dlg.GetDlgItem(place.id);
        ASSERT_NE(control, nullptr) << place.id;
        EXPECT_EQ(control->geometry(), units.Rect(place.x, place.y, place.w, place.h))
            << "control " << place.id;
    }
    // A closed combo box is as high as its font needs; the template height is the
    // dropped-down list's.
    const Place combos[] = {{1010, 7, 15, 266, 146}, {1011, 7, 44, 266, 146}};
    for (const Place& place : combos) {
        QWidget* combo = dlg.GetDlgItem(place.id);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->pos(), QPoint(units.X(place.x), units.Y(place.y))) << place.id;
        EXPECT_EQ(combo->width(), units.X(place.w)) << place.id;
    }

    struct Label {
        QString text;
        int x, y, w, h;
        int buddy;
    };
    const Label labels[] = {
        {QStringLiteral("Kildefil (&flatfil):"), 7, 5, 143, 8, 1010},
        {QStringLiteral("Målfil (&kryptert fil):"), 8, 35, 143, 8, 1011},
        {QStringLiteral("Logg:"), 7, 71, 19, 8, 0},
    };
    for (const Label& expected : labels) {
        const QLabel* found = nullptr;
        for (const QLabel* label : dlg.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->text() == expected.text)
                found = label;
        ASSERT_NE(found, nullptr) << expected.text.toStdString();
        EXPECT_EQ(found->geometry(), units.Rect(expected.x, expected.y, expected.w, expected.h));
        if (expected.buddy != 0) {
            EXPECT_EQ(found->buddy(), dlg.GetDlgItem(expected.buddy));
        }
    }
}

TEST_F(MainDialogLayoutTest, TabOrderIsTemplateOrderStartingInSourceField)
{
    CConvDlg& dlg = OpenDialog();
    QWidget* source = dlg.GetDlgItem(1010);
    ASSERT_NE(source, nullptr);
    std::vector<int> order;
    QWidget* w = source;
    do {
        if (w->parentWidget() == &dlg && (w->focusPolicy() & Qt::TabFocus))
            order.push_back(w->objectName().toInt());
        w = w->nextInFocusChain();
    } while (w != source);
    EXPECT_EQ(order, (std::vector<int>{1010, 1001, 1011, 1003, 1015, 1016, 1, 1006}));

    QWidget* focus = dlg.focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == source || focus->parentWidget() == source);
}

TEST_F(MainDialogLayoutTest, ButtonsCarryTheirTextsAndIcons)
{
    CConvDlg& dlg = OpenDialog();
    struct Button {
        int id;
        QString text;
        int iconPixels;
    };
    const Button buttons[] = {
        {1001, QString(), 16},
        {1003, QString(), 16},
        {1016, QStringLiteral("Lagre &logg..."), 0},
        {1, QStringLiteral("&Utfør kryptering"), 32},
        {1006, QStringLiteral("&Avslutt"), 32},
    };
    for (const Button& expected : buttons) {
        auto* button = qobject_cast<QPushButton*>(dlg.GetDlgItem(expected.id));
        ASSERT_NE(button, nullptr) << expected.id;
        EXPECT_EQ(button->text(), expected.text) << expected.id;
        EXPECT_FALSE(button->isFlat()) << expected.id;
        if (expected.iconPixels > 0) {
            EXPECT_FALSE(button->icon().isNull()) << expected.id;
            EXPECT_EQ(button->iconSize(), QSize(expected.iconPixels, expected.iconPixels));
        }
    }
    EXPECT_TRUE(qobject_cast<QPushButton*>(dlg.GetDlgItem(1))->isDefault());
}

TEST_F(MainDialogLayoutTest, DividerAndPicturesFillTheirPlaces)
{
    CConvDlg& dlg = OpenDialog();
    auto* divider = qobject_cast<QFrame*>(dlg.GetDlgItem(1024));
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->frameShape(), QFrame::VLine);
    EXPECT_EQ(divider->frameShadow(), QFrame::Sunken);
    for (const int id : {1026, 1027, 1028}) {
        auto* picture = qobject_cast<QLabel*>(dlg.GetDlgItem(id));
        ASSERT_NE(picture, nullptr) << id;
        const QPixmap pixmap = picture->pixmap();
        ASSERT_FALSE(pixmap.isNull()) << id;
        EXPECT_EQ(pixmap.size(), picture->size()) << id;
    }
}

TEST_F(MainDialogLayoutTest, LogListSelectsForCopyingAndReachesItsWidestLine)
{
    CConvDlg& dlg = OpenDialog();
    auto* list = qobject_cast<LogList*>(dlg.GetDlgItem(1015));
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
    CConvDlg& dlg = OpenDialog();
    QCoreApplication::processEvents();
    dlg.close();
    EXPECT_FALSE(SettingsExist());
    EXPECT_TRUE(QDir(dir().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
} // namespace parcelock::test
