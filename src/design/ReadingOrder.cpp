/*
 * Sorts boxes into lines and reads each line from its leading edge, then applies that order to
 * widgets and to the window's Tab chain. The widget walk goes depth first: each container's shown
 * children are ordered by their boxes, and those that are not Tab stops are entered in turn.
 * Collecting the stops changes nothing; chaining them is a separate step. Boxes are compared
 * within one parent, so positions need no mapping between containers.
 */
#include "ReadingOrder.h"

#include <QSet>
#include <QWidget>

#include <algorithm>
#include <numeric>

namespace ondrel::design {
namespace {

bool isTabStop(const QWidget *widget)
{
    // Tests the Tab bit, so Qt::StrongFocus passes and Qt::ClickFocus does not.
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

void collectStops(QWidget *container, QList<QWidget *> &stops)
{
    // The two lists run in parallel: an index returned for a box also finds its widget.
    QList<QWidget *> shown;
    QList<QRect> boxes;
    for (QObject *child : container->children()) {
        if (!child->isWidgetType())
            continue;
        auto *widget = static_cast<QWidget *>(child);
        // A hidden widget's box is stale; it is placed again when it shows.
        if (widget->isWindow() || widget->isHidden())
            continue;
        shown << widget;
        boxes << widget->geometry();
    }
    for (qsizetype index : readingOrder(boxes, container->layoutDirection())) {
        QWidget *widget = shown.at(index);
        if (isTabStop(widget))
            stops << widget;
        else
            collectStops(widget, stops);
    }
}

} // namespace

QList<qsizetype> readingOrder(const QList<QRect> &boxes, Qt::LayoutDirection direction)
{
    QList<qsizetype> order(boxes.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Stable, so boxes with the same top keep the order they came in.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return boxes.at(a).top() < boxes.at(b).top(); });

    // The leading edge's distance from the start of the line.
    const auto lead = [&](qsizetype index) {
        const QRect &box = boxes.at(index);
        // Right to left, the right edge counts, negated: edges at 300 and 100 give -300 and -100,
        // so the rightmost box sorts first.
        return direction == Qt::RightToLeft ? -(box.x() + box.width()) : box.x();
    };
    QList<qsizetype> read;
    read.reserve(order.size());
    qsizetype lineStart = 0;
    while (lineStart < order.size()) {
        // A box belongs to the line while it starts above the line's lowest edge so far.
        int lineEnd = boxes.at(order.at(lineStart)).top() + boxes.at(order.at(lineStart)).height();
        // Starting one past lineStart, each pass takes at least one box, so the loop ends even
        // with boxes of no height.
        qsizetype next = lineStart + 1;
        // The comparison is strict: after a box from 0 to 20, one with its top at 20 opens a new
        // line.
        while (next < order.size() && boxes.at(order.at(next)).top() < lineEnd) {
            const QRect &box = boxes.at(order.at(next));
            lineEnd = std::max(lineEnd, box.top() + box.height());
            ++next;
        }
        QList<qsizetype> line(order.begin() + lineStart, order.begin() + next);
        // A tall box at x 0 spanning 0 to 100 shares its line with two short ones at x 120 with
        // tops 0 and 50. The leads 0, 120, 120 put the tall one first, and the tops settle the tie
        // between the others.
        std::stable_sort(line.begin(), line.end(), [&](qsizetype a, qsizetype b) {
            if (lead(a) != lead(b))
                return lead(a) < lead(b);
            return boxes.at(a).top() < boxes.at(b).top();
        });
        read << line;
        lineStart = next;
    }
    return read;
}

QList<QWidget *> tabStopsInReadingOrder(QWidget *root)
{
    QList<QWidget *> stops;
    collectStops(root, stops);
    return stops;
}

void chainTabStops(const QList<QWidget *> &stops)
{
    if (stops.isEmpty())
        return;
    // The last stop of the chain before the first of the run: the run follows it.
    const QSet<QWidget *> run(stops.begin(), stops.end());
    QWidget *window = stops.first()->window();
    QWidget *before = nullptr;
    // The chain is a ring, so coming back to the window means that all of it was walked.
    for (QWidget *widget = window->nextInFocusChain(); widget != window; widget = widget->nextInFocusChain()) {
        if (run.contains(widget))
            break;
        if (widget->focusPolicy() != Qt::NoFocus)
            before = widget;
    }
    QWidget *previous = before;
    // Each stop is placed right after the previous one. Without a widget before the run, the first
    // stop stays where it is and the others follow it.
    for (QWidget *stop : stops) {
        if (previous)
            QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

} // namespace ondrel::design
