#include "TrayIcon.h"

#include "platform/Symbols.h"
#include "platform/Typography.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace ondrel {

namespace {

const QColor glyphColor(0xff, 0xff, 0xff);
const QColor rimColor(0x10, 0x10, 0x10);

// About one pixel of rim per 16 pixels of height, at least one.
int rimWidth(int height)
{
    return qMax(1, qRound(height / 16.0));
}

// The symbol and the count in the glyph colour, inset by the rim so that the rim fits around them.
QImage glyphShape(const TrayLabel &label, int height, int rim)
{
    const QString count = label.count ? QString::number(*label.count) : QString();
    const int glyphHeight = height - 2 * rim;
    const QFont countFont = platform::systemFont(glyphHeight * 3 / 4, QFont::DemiBold);
    const int countWidth = count.isEmpty() ? 0 : QFontMetrics(countFont).horizontalAdvance(count) + height / 8;

    QImage shape(height + countWidth, height, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    platform::paintSymbol(painter, QRectF(rim, rim, glyphHeight, glyphHeight), label.symbol, glyphColor);
    if (!count.isEmpty()) {
        painter.setFont(countFont);
        painter.setPen(glyphColor);
        painter.drawText(QRectF(height, rim, countWidth - rim, glyphHeight), Qt::AlignRight | Qt::AlignVCenter, count);
    }
    return shape;
}

// The shape widened by the rim in every direction, in the rim colour.
QImage rimAround(const QImage &shape, int rim)
{
    QImage dark = shape;
    {
        QPainter tint(&dark);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(dark.rect(), rimColor);
    }
    QImage widened(shape.size(), QImage::Format_ARGB32_Premultiplied);
    widened.fill(Qt::transparent);
    QPainter painter(&widened);
    for (int dy = -rim; dy <= rim; ++dy) {
        for (int dx = -rim; dx <= rim; ++dx) {
            if (std::hypot(dx, dy) <= rim + 0.5)
                painter.drawImage(dx, dy, dark);
        }
    }
    return widened;
}

QPixmap trayPixmap(const TrayLabel &label, int height)
{
    const int rim = rimWidth(height);
    const QImage shape = glyphShape(label, height, rim);
    QImage icon = rimAround(shape, rim);
    QPainter painter(&icon);
    painter.drawImage(0, 0, shape);
    painter.end();
    return QPixmap::fromImage(icon);
}

} // namespace

QIcon trayIcon(const TrayLabel &label)
{
    QIcon icon;
    for (const int height : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(trayPixmap(label, height));
    return icon;
}

} // namespace ondrel
