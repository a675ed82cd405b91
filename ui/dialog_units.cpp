/*
 * Measures a font once into two base sizes in pixels, then scales layout coordinates by them. Each
 * conversion ends in the same rounding helper, which divides by 4 across and by 8 down.
 */
#include "dialog_units.h"

#include <QFontMetrics>
#include <QString>

#include <cstdint>

namespace parcelock {
namespace {

// value * numerator / denominator, rounded half away from zero.
int MulDivRounded(int value, int numerator, int denominator)
{
    // Widened before the multiplication, so the product of two ints cannot overflow. With a base
    // of 7, 2 units give (14 + 2) / 4 = 4 and -2 units give (-14 - 2) / 4 = -4.
    const std::int64_t product = std::int64_t{value} * numerator;
    const std::int64_t half = denominator / 2;
    const std::int64_t rounded =
        product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<int>(rounded);
}

} // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // An advance of 390 pixels gives 390 / 26 = 15 and (15 + 1) / 2 = 8, which is 7.5 rounded up.
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Twice the average over 26, halved with rounding: the average over 52 letters.
    m_baseX = (alphabet / 26 + 1) / 2;
    m_baseY = metrics.height();
}

int DialogUnits::ToPixelsX(int units) const
{
    return MulDivRounded(units, m_baseX, 4);
}

int DialogUnits::ToPixelsY(int units) const
{
    return MulDivRounded(units, m_baseY, 8);
}

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const
{
    // Position and size are rounded separately: at a base of 7, an x of 2 and a width of 2 become
    // 4 each, while 4 units become 7.
    return {ToPixelsX(x), ToPixelsY(y), ToPixelsX(width), ToPixelsY(height)};
}

QSize DialogUnits::ToPixels(int width, int height) const
{
    return {ToPixelsX(width), ToPixelsY(height)};
}

} // namespace parcelock
