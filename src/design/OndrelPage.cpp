#include "OndrelPage.h"

#include "OndrelLayout.h"
#include "OndrelPalette.h"
#include "OndrelText.h"
#include "ReadingOrder.h"
#include "platform/Typography.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ondrel::design {
namespace {

constexpr int headerSpacing = 6;
// Room left around a control the keyboard reaches and around a message, so that what leads to
// them shows too.
constexpr int focusMargin = 24;
constexpr int messageMargin = 24;

QString scrollBarStyle(const OndrelPalette &palette)
{
    const QColor handle = withOpacity(palette.ink, 0.28);
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 11px; margin: 14px 3px 14px 0; }"
                          "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); border-radius: 4px;"
                          " min-height: 32px; }"
                          "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(handle.red())
        .arg(handle.green())
        .arg(handle.blue())
        .arg(handle.alpha());
}

} // namespace

void applyPageScrollBarStyle(QScrollBar *bar)
{
    bar->setStyleSheet(scrollBarStyle(OndrelPalette::current()));
}

OndrelPage::OndrelPage(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The page draws no focus of its own, so it is no Tab stop; its controls are.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    applyPageScrollBarStyle(verticalScrollBar());

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(OndrelLayout::pagePadding, OndrelLayout::pagePadding, OndrelLayout::pagePadding,
                            OndrelLayout::pagePadding);
    row->setSpacing(0);
    m_columnWidget = new QWidget(content);
    m_columnWidget->setMaximumWidth(OndrelLayout::contentMaxWidth);
    m_column = new QVBoxLayout(m_columnWidget);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(OndrelLayout::sectionSpacing);
    m_column->setAlignment(Qt::AlignTop);
    row->addWidget(m_columnWidget, 1, Qt::AlignTop);
    // The column takes the width up to its maximum; what is left stays on the trailing side.
    row->addStretch(0);
    setWidget(content);
    // setWidget() turns the background filling on; the page lies on the panel's paper.
    content->setAutoFillBackground(false);

    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(application, &QApplication::focusChanged, this, &OndrelPage::followFocus);
    // The owner scrolling elsewhere is done with the message.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_scrolling)
            m_shownMessage = nullptr;
    });
}

// Scrolling to the control Tab reaches is followFocus's alone, whichever way the focus came.
bool OndrelPage::focusNextPrevChild(bool next)
{
    return QWidget::focusNextPrevChild(next);
}

// The scroll area already watches its content; a layout pass there means controls may have
// moved, come or gone.
bool OndrelPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        scheduleTabOrder();
        // What arrives after a message (the list the action changed) can push it out of view.
        if (m_shownMessage)
            bringIntoViewLater(m_shownMessage, messageMargin);
    }
    return QScrollArea::eventFilter(watched, event);
}

void OndrelPage::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    scheduleTabOrder();
}

// Tab follows the page as it is laid out, not the order in which its controls were made: rows
// that arrive later (folders, viewers) are read where they stand.
void OndrelPage::scheduleTabOrder()
{
    if (m_tabOrderPending || !isVisible())
        return;
    m_tabOrderPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_tabOrderPending = false;
            if (isVisible())
                chainTabStops(tabStopsInReadingOrder(widget()));
        },
        Qt::QueuedConnection);
}

// The control the keyboard moved to is scrolled into view. A click needs no scrolling (and a
// scroll under the pointer could move the control away before the button is released), nor does
// the window getting its focus back.
void OndrelPage::followFocus(QWidget *previous, QWidget *focused)
{
    if (!focused || !widget()->isAncestorOf(focused))
        return;
    // The owner works elsewhere now; the message no longer pulls the page to it.
    m_shownMessage = nullptr;
    if (previous && QGuiApplication::mouseButtons() == Qt::NoButton)
        bringIntoViewLater(focused, focusMargin);
}

// The message stays in view while the page settles, until the owner scrolls or moves on.
void OndrelPage::noteMessage(QWidget *line, const QString &text)
{
    QString &said = m_messages[line];
    const bool saysSomethingNew = !text.isEmpty() && text != said;
    said = text;
    if (text.isEmpty() && m_shownMessage == line)
        m_shownMessage = nullptr;
    if (!saysSomethingNew || !isVisible())
        return;
    m_shownMessage = line;
    bringIntoViewLater(line, messageMargin);
}

// Once the layouts have placed what just changed.
void OndrelPage::bringIntoViewLater(QWidget *target, int margin)
{
    QMetaObject::invokeMethod(
        this,
        [this, target = QPointer<QWidget>(target), margin] {
            if (!target)
                return;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            bringIntoView(target, margin);
        },
        Qt::QueuedConnection);
}

void OndrelPage::bringIntoView(QWidget *target, int margin)
{
    if (!target->isVisible() || !widget()->isAncestorOf(target))
        return;
    const QRect area(target->mapTo(widget(), QPoint(0, 0)), target->size());
    const int room = viewport()->height();
    const int padding = std::clamp((room - area.height()) / 2, 0, margin);
    const int top = area.top() - padding;
    const int bottom = area.top() + area.height() + padding;
    QScrollBar *bar = verticalScrollBar();
    const QScopedValueRollback scrolling(m_scrolling, true);
    if (area.height() > room || top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + room)
        bar->setValue(bottom - room);
}

void OndrelPage::setHeader(const QString &title, const QString &explanation)
{
    auto *header = new QWidget(m_columnWidget);
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(headerSpacing);
    QFont titleFont = platform::font(platform::TextStyle::largeTitle, platform::FontDesign::rounded);
    titleFont.setWeight(QFont::Bold);
    layout->addWidget(makeLabel(title, titleFont, QColor(), header));
    if (!explanation.isEmpty()) {
        QLabel *line = makeLabel(explanation, platform::font(platform::TextStyle::body, platform::FontDesign::rounded),
                                 OndrelPalette::current().text().secondary, header);
        // A long explanation wraps rather than widening the page.
        line->setWordWrap(true);
        layout->addWidget(line);
    }
    m_column->insertWidget(0, header);
}

} // namespace ondrel::design
