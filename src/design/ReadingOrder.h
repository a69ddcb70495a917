#pragma once

#include <QList>
#include <QRect>

class QWidget;

namespace ondrel::design {

// The order in which a reader meets boxes laid out on a page: lines from top to bottom, boxes
// that share some height forming one line, read from the leading edge. A tall box beside a stack
// of short ones is read first, then the stack from the top: a column is finished before the next.
// Returns the boxes' indices in that order.
QList<qsizetype> readingOrder(const QList<QRect> &boxes, Qt::LayoutDirection direction = Qt::LeftToRight);

// The Tab stops inside root in reading order: the shown children of each widget are ordered by
// their boxes, and a child's own stops come before those of the child read after it. A stop's
// insides (a list's viewport, a compound control's parts) are its own business and not listed.
QList<QWidget *> tabStopsInReadingOrder(QWidget *root);

// Puts the stops one after the other in the window's Tab chain, where the first of them in the
// chain was, so that Tab and Shift+Tab walk them in the given order.
void chainTabStops(const QList<QWidget *> &stops);

} // namespace ondrel::design
