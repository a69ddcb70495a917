// Renders the application icon, the brand emblem in its default colours, into an icon theme
// folder: "<theme>/<N>x<N>/apps/ondrel.png" for every size given and
// "<theme>/scalable/apps/ondrel.svg". A file whose content would stay the same is not rewritten,
// so the icons' time stamps move only when the emblem's drawing does.

#include "design/VeskEmblem.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int svgSide = 512;

// The part of the unit square the emblem's strokes cover. The emblem leaves more room below its
// strokes than above them; the icon centres what is drawn, not the square it is drawn in.
QRectF emblemInk()
{
    constexpr int side = 1024;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ondrel::design::paintEmblem(painter, QRectF(0, 0, side, side));
    painter.end();
    int left = side, top = side, right = 0, bottom = 0;
    for (int y = 0; y < side; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    return QRectF(qreal(left) / side, qreal(top) / side, qreal(right - left) / side, qreal(bottom - top) / side);
}

// The square to draw the emblem in so that its ink is centred in a square of side `side` and
// fills it but for a margin of a sixteenth on each edge.
QRectF emblemFrame(const QRectF &ink, qreal side)
{
    const qreal margin = side / 16;
    const qreal scale = (side - 2 * margin) / std::max(ink.width(), ink.height());
    const QPointF origin = QPointF(side / 2, side / 2) - ink.center() * scale;
    return QRectF(origin, QSizeF(scale, scale));
}

QByteArray png(const QRectF &ink, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ondrel::design::paintEmblem(painter, emblemFrame(ink, side));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray svg(const QRectF &ink)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(svgSide, svgSide));
    generator.setViewBox(QRect(0, 0, svgSide, svgSide));
    generator.setTitle(QStringLiteral("Ondrel"));
    QPainter painter(&generator);
    ondrel::design::paintEmblem(painter, emblemFrame(ink, svgSide));
    painter.end();
    return bytes;
}

bool writeIfChanged(const QString &path, const QByteArray &content)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    existing.close();
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly)
        || file.write(content) != content.size()) {
        std::fprintf(stderr, "ondrel-icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: ondrel-icons <icon theme folder> <size>...\n", stderr);
        return 2;
    }
    const QDir theme(arguments.at(1));
    const QRectF ink = emblemInk();
    bool written = writeIfChanged(theme.filePath(QStringLiteral("scalable/apps/ondrel.svg")), svg(ink));
    for (const QString &argument : arguments.mid(2)) {
        const int side = argument.toInt();
        if (side <= 0) {
            std::fprintf(stderr, "ondrel-icons: not a size: %s\n", qPrintable(argument));
            return 2;
        }
        const QString path = theme.filePath(QStringLiteral("%1x%1/apps/ondrel.png").arg(side));
        written = writeIfChanged(path, png(ink, side)) && written;
    }
    return written ? 0 : 1;
}
