/*
 * Lays items out left to right, or mirrored, and breaks to a new line when the next one does not
 * fit. arrange() does this for measuring and placing alike, so heightForWidth(), lineCount() and
 * setGeometry() agree on the breaks. Empty items, such as hidden widgets, take neither room nor
 * spacing.
 */
#include "WrappingRow.h"

#include <QWidget>

namespace ondrel::design {

WrappingRow::WrappingRow(int spacing, QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

WrappingRow::~WrappingRow()
{
    // takeAt() hands over ownership, so each item is deleted here; the widgets themselves belong
    // to their parent widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WrappingRow::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *WrappingRow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int WrappingRow::heightForWidth(int width) const
{
    // The height of 0 does no harm, since arrange() decides the breaks from the width alone.
    return arrange(QRect(0, 0, width, 0), false);
}

int WrappingRow::lineCount(int width) const
{
    int lines = 0;
    arrange(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

// On one line: every item side by side.
QSize WrappingRow::sizeHint() const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        width += size.width() + (shown++ > 0 ? spacing() : 0);
        height = qMax(height, size.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width, height).grownBy(margins);
}

// At the least, the widest item on a line of its own.
QSize WrappingRow::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    return size.grownBy(contentsMargins());
}

void WrappingRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrappingRow::arrange(const QRect &rect, bool place, int *lines) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rightToLeft = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    int lineTotal = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the row is narrowed to it; its height is practically unlimited.
        const QSize size = item->sizeHint().boundedTo(QSize(qMax(0, area.width()), QWIDGETSIZE_MAX));
        // The first visible item never wraps and gets no spacing. After it, with width 100,
        // spacing 8 and items of 40, 40 and 30, the second ends at 88 and the third would need
        // 126, so it starts line two. An exact fit stays on the line.
        if (lineTotal == 0) {
            lineTotal = 1;
        } else if (x + spacing() + size.width() > area.width()) {
            y += lineHeight + spacing();
            x = 0;
            lineHeight = 0;
            ++lineTotal;
        } else {
            x += spacing();
        }
        if (place) {
            // QRect::right() is the last pixel inside, hence the + 1: in an area 100 wide starting
            // at 0, a first item of 40 lands at 60.
            const int left = rightToLeft ? area.right() + 1 - x - size.width() : area.left() + x;
            item->setGeometry(QRect(QPoint(left, area.top() + y), size));
        }
        x += size.width();
        lineHeight = qMax(lineHeight, size.height());
    }
    if (lines)
        *lines = lineTotal;
    const QMargins margins = contentsMargins();
    // With no visible items this is just the margins, and the line count is 0.
    return y + lineHeight + margins.top() + margins.bottom();
}

} // namespace ondrel::design
