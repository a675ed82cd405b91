#include "ui/dialog_units.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace parcelock {
namespace {

// With the classic base units 6 x 13 the conversions must give the well-known
// pixel sizes, halves rounded away from zero.
TEST(DialogUnitsTest, ConvertsWithBaseUnitsAndRoundsHalvesUp)
{
    const DialogUnits du(6, 13);
    EXPECT_EQ(du.ToPixels(417, 183), QSize(626, 297)); // 625.5 and 297.375
    EXPECT_EQ(du.ToPixels(7, 5, 143, 8), QRect(11, 8, 215, 13));
    EXPECT_EQ(du.ToPixels(302, 9, 1, 165), QRect(453, 15, 2, 268));
    EXPECT_EQ(du.ToPixelsX(0), 0);
    EXPECT_EQ(du.ToPixelsY(4), 7); // 6.5
}

TEST(DialogUnitsTest, BaseUnitsComeFromTheFont)
{
    const QFont font = QGuiApplication::font();
    const QFontMetrics metrics(font);
    const DialogUnits du(font);
    EXPECT_EQ(du.baseY(), metrics.height());
    // The average letter width, within rounding.
    const double average = metrics.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           52.0;
    EXPECT_NEAR(du.baseX(), average, 1.0);
    EXPECT_GT(du.baseX(), 0);
}

} // namespace
} // namespace parcelock
