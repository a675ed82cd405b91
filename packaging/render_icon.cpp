// Build-time tool: renders the application icon's SVG into square PNGs for the icon theme.
// Usage: parcelock-render-icon SVG OUTPUT_DIR EDGE...
// Writes OUTPUT_DIR/<EDGE>x<EDGE>/apps/parcelock.png for every EDGE.

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>
#include <string>

namespace {

// Draws the SVG scaled to an edge by edge square and saves it in the folder named for that size. A
// folder that already exists is fine, and an existing picture is replaced.
bool RenderOne(QSvgRenderer& renderer, int edge, const QString& outputDir)
{
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, edge, edge));
    }
    // Both %2 places take the edge, so 48 gives "48x48/apps" under the output folder.
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(outputDir).arg(edge);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return false;
    }
    const QString file = folder + QStringLiteral("/parcelock.png");
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

} // namespace

// Returns 2 for bad arguments and 1 when the SVG or an output fails. Sizes are handled in turn, so
// those before a failing one have already been written.
int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SVG OUTPUT_DIR EDGE...\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: not a usable SVG\n", argv[1]);
        return 1;
    }
    const QString outputDir = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        bool number = false;
        const int edge = QString::fromLocal8Bit(argv[i]).toInt(&number);
        if (!number || edge < 1 || edge > 1024) {
            std::fprintf(stderr, "%s: not an icon size\n", argv[i]);
            return 2;
        }
        if (!RenderOne(renderer, edge, outputDir))
            return 1;
    }
    return 0;
}
