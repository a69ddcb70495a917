/*
 * A label inside a scroll area shows the log text, over a translucent rounded background the pane
 * paints itself. setText() changes the label, which makes the scroll bar's range change, and that
 * signal moves the view to the end while m_followsEnd is set. The owner's scrolling sets or clears
 * that flag, so it decides what the next text does to the position.
 */
#include "DiagnosticsLogPane.h"

#include "design/OndrelPalette.h"
#include "design/Squircle.h"
#include "platform/Typography.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ondrel {
namespace {

// Thin handles in the ink's colour, on no track, for both directions.
QString scrollBarStyle()
{
    const QColor handle = design::withOpacity(design::OndrelPalette::current().ink, 0.28);
    const QString rgba = QStringLiteral("rgba(%1, %2, %3, %4)")
                             .arg(handle.red())
                             .arg(handle.green())
                             .arg(handle.blue())
                             .arg(handle.alpha());
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 6px 2px 6px 0; }"
                          "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 6px 2px 6px; }"
                          "QScrollBar::handle { background: %1; border-radius: 3px; }"
                          "QScrollBar::handle:vertical { min-height: 24px; }"
                          "QScrollBar::handle:horizontal { min-width: 24px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(rgba);
}

} // namespace

DiagnosticsLogPane::DiagnosticsLogPane(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Inside this class the two names mean the pane's own constants, not QWidget's getters of the
    // same name.
    setMinimumHeight(minimumHeight);
    setMaximumHeight(maximumHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The label fills the viewport when the text is short and grows past it, with scroll bars,
    // when it is longer.
    m_scroll->setWidgetResizable(true);
    m_scroll->setAutoFillBackground(false);
    // Both the area and its viewport must stay unfilled, or they would cover the background drawn
    // in paintEvent().
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setStyleSheet(scrollBarStyle());
    m_scroll->horizontalScrollBar()->setStyleSheet(scrollBarStyle());

    // The lines keep their length; a long one scrolls sideways.
    m_text = new QLabel;
    // Log lines may contain angle brackets; plain text keeps them from being read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(platform::font(platform::TextStyle::caption, platform::FontDesign::monospaced));
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_text->setMargin(padding);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setAutoFillBackground(false);
    // The scroll area takes ownership of the label, which is why it was created without a parent.
    m_scroll->setWidget(m_text);
    // setWidget() turns the background filling on; the pane draws its own.
    m_text->setAutoFillBackground(false);
    layout->addWidget(m_scroll);

    QScrollBar *vertical = m_scroll->verticalScrollBar();
    // New lines lengthen the text after the layout ran, so the end is followed as the range grows.
    connect(vertical, &QScrollBar::rangeChanged, this, [this, vertical](int, int maximum) {
        if (m_followsEnd)
            vertical->setValue(maximum);
    });
    // This signal comes from scrolling by the owner, not from setValue(), so following the end
    // never changes the flag. The slider position is already the new one here while value() is
    // still the old: with a maximum of 300, moving to 300 follows and moving to 280 stops.
    connect(vertical, &QScrollBar::actionTriggered, this, [this, vertical] {
        m_followsEnd = vertical->sliderPosition() >= vertical->maximum();
    });
    connect(vertical, &QScrollBar::sliderReleased, this,
            [this, vertical] { m_followsEnd = vertical->value() >= vertical->maximum(); });
}

void DiagnosticsLogPane::setText(const QString &text)
{
    if (text == m_text->text())
        return;
    // The label sits inside the scroll area, so the pane itself has to tell its parent layout that
    // its size hint may have changed.
    m_text->setText(text);
    updateGeometry();
}

QString DiagnosticsLogPane::text() const
{
    return m_text->text();
}

// As tall as the lines need, within the pane's bounds.
QSize DiagnosticsLogPane::sizeHint() const
{
    // Room for the horizontal bar is counted even while it is hidden. Content of 120 gives a
    // height of 170, 200 stays 200, and 400 gives 260.
    const int content = m_text->sizeHint().height() + m_scroll->horizontalScrollBar()->sizeHint().height();
    return {QWidget::sizeHint().width(), qBound(minimumHeight, content, maximumHeight)};
}

QSize DiagnosticsLogPane::minimumSizeHint() const
{
    return {0, minimumHeight};
}

void DiagnosticsLogPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(design::continuousRoundedRect(QRectF(rect()), cornerRadius),
                     QColor(0, 0, 0, qRound(255 * backgroundOpacity)));
}

} // namespace ondrel
