#include "TrayIcon.h"

#include "platform/Symbols.h"
#include "platform/Typography.h"

#include <QFontMetrics>
#include <QPainter>

namespace ondrel {

namespace {

QPixmap trayPixmap(const TrayLabel &label, int height, const QColor &color)
{
    const QString count = label.count ? QString::number(*label.count) : QString();
    QFont countFont = platform::systemFont(height * 3 / 4, QFont::DemiBold);
    const int countWidth = count.isEmpty() ? 0 : QFontMetrics(countFont).horizontalAdvance(count) + height / 8;

    QPixmap pixmap(height + countWidth, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    platform::paintSymbol(painter, QRectF(0, 0, height, height), label.symbol, color);
    if (!count.isEmpty()) {
        painter.setFont(countFont);
        painter.setPen(color);
        painter.drawText(QRectF(height, 0, countWidth, height), Qt::AlignRight | Qt::AlignVCenter, count);
    }
    return pixmap;
}

} // namespace

QIcon trayIcon(const TrayLabel &label, const QColor &color)
{
    QIcon icon;
    for (const int height : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(trayPixmap(label, height, color));
    return icon;
}

} // namespace ondrel
