#pragma once
// Dialog units: the font-relative measure that the window layouts are given in.
// One horizontal unit is a quarter of the font's average character width, one
// vertical unit an eighth of its character height.

#include <QFont>
#include <QRect>
#include <QSize>

namespace parcelock {

class DialogUnits {
public:
    // Base units measured from a font: the average width of the 52 Latin letters,
    // rounded, and the font's line height.
    explicit DialogUnits(const QFont& font);
    // Base units given directly, in pixels.
    DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}

    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }

    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect ToPixels(int x, int y, int width, int height) const;
    QSize ToPixels(int width, int height) const;

private:
    int m_baseX;
    int m_baseY;
};

} // namespace parcelock
