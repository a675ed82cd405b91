/*
 * Judges window geometry through gtest expectations, so a failure is recorded in the calling test
 * instead of being returned. One check walks the control table and compares the main window's
 * visible children with the window and with each other; the other takes any widget tree and maps
 * its controls into the window's coordinates. Both read the geometry as it stands, so callers let
 * a resize settle first.
 */
#include "layout_checks.h"

#include "ui/main_window.h"
#include "ui/main_window_controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parcelock::test {
namespace {

std::string Describe(const QRect& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
           std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

bool IsControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractItemView*>(widget) != nullptr;
}

} // namespace

void ExpectWholeAndApart(const MainWindow& window)
{
    std::vector<const QWidget*> shown;
    for (const ControlSpec& row : MainWindowControls()) {
        // Direct children only, because geometry() is relative to the parent and is compared with
        // the window's own rect below.
        const auto* control =
            window.findChild<QWidget*>(QLatin1String(row.name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(control, nullptr) << row.name;
        if (control->isVisible())
            shown.push_back(control);
    }
    ASSERT_GE(shown.size(), MainWindowControls().size() - 1); // all but the progress
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QWidget* control = shown[i];
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(window.rect().contains(control->geometry()))
            << Describe(control->geometry()) << " outside " << Describe(window.rect());
        const QSize least = control->minimumSizeHint();
        // An Ignored policy tells the layout to disregard the width hint, so such a control may be
        // narrower than its hint.
        if (control->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored) {
            EXPECT_GE(control->width(), least.width());
        }
        EXPECT_GE(control->height(), least.height());
        // Starting at i + 1 tests each pair once and no control against itself.
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(control->geometry().intersects(shown[j]->geometry()))
                << "over " << shown[j]->objectName().toStdString();
        }
    }
}

void ExpectOnScreen(const QWidget& window)
{
    SCOPED_TRACE(window.metaObject()->className());
    ASSERT_NE(window.screen(), nullptr);
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << Describe(window.frameGeometry()) << " off " << Describe(available);
    int controls = 0;
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        // The window() test leaves out lists in windows of their own, such as a combo box's popup.
        if (!IsControl(child) || !child->isVisibleTo(&window) || child->window() != &window)
            continue;
        ++controls;
        const QRect place(child->mapTo(&window, QPoint(0, 0)), child->size());
        EXPECT_TRUE(window.rect().contains(place))
            << child->metaObject()->className() << " " << child->objectName().toStdString()
            << " at " << Describe(place) << " outside " << Describe(window.rect());
    }
    // Without this a window with no controls would pass.
    EXPECT_GT(controls, 0);
}

} // namespace parcelock::test
