/*
 * Renders numbered SVG resources into pixmaps. Both loaders build a path from the number, return a
 * null result for a missing or invalid drawing, and share Render for the painting.
 */
#include "res/images.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QSvgRenderer>

#include <utility>

namespace parcelock {
namespace {

QString ResourcePath(const char* folder, unsigned id)
{
    return QStringLiteral(":/%1/%2.svg").arg(QLatin1String(folder)).arg(id);
}

// Draws the whole picture into `target` of an image of `canvas` size with clear margins.
QPixmap Render(QSvgRenderer& renderer, QSize canvas, const QRectF& target)
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter has to finish before the image is moved into the pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, target);
    }
    return QPixmap::fromImage(std::move(image));
}

} // namespace

QIcon LoadIconResource(unsigned id)
{
    const QString path = ResourcePath("icons", id);
    if (!QFile::exists(path)) {
        return {};
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return {};
    }
    QIcon icon;
    // Each size is drawn from the SVG itself, not scaled from another pixmap, so the small ones
    // keep their detail.
    for (const int edge : {16, 32, 48}) {
        const QSize size(edge, edge);
        icon.addPixmap(Render(renderer, size, QRectF(QPointF(0, 0), size)));
    }
    return icon;
}

QPixmap LoadBitmapResource(unsigned id, QSize size)
{
    const QString path = ResourcePath("bitmaps", id);
    if (!QFile::exists(path)) {
        return {};
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return {};
    }
    const QSize natural = renderer.defaultSize();
    // The default QSize is invalid and counts as empty, as does one with a zero side, so both mean
    // the natural size.
    if (size.isEmpty()) {
        size = natural;
    }
    if (size.isEmpty()) {
        return {};
    }
    // Fit without distortion: a logo squeezed to a control's size would look wrong.
    const QSizeF fitted = QSizeF(natural).scaled(QSizeF(size), Qt::KeepAspectRatio);
    // Centres the drawing: 200 x 39 fitted into 100 x 100 becomes 100 x 19.5 and starts at (0,
    // 40.25).
    const QPointF origin((size.width() - fitted.width()) / 2.0,
                         (size.height() - fitted.height()) / 2.0);
    return Render(renderer, size, QRectF(origin, fitted));
}

} // namespace parcelock
