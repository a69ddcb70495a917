/*
 * Shows a symbol and wrapped text in a tone's colour over a faint rounded fill of the same tone.
 * The children hold text and symbol, and the row itself keeps the tone. applyTone pushes the
 * colour into the children, while paintEvent derives the fill from the tone at each paint.
 */
#include "MessageLine.h"

#include "Contrast.h"
#include "OndrelPalette.h"
#include "OndrelText.h"
#include "Squircle.h"

#include <QHBoxLayout>
#include <QPainter>

namespace ondrel::design {

MessageLine::MessageLine(const QString &symbol, const QString &text, Tone tone, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(8);
    // One text line high, so that the top-aligned symbol sits beside the first line of a wrapped
    // text.
    const int symbolSize = QFontMetrics(font()).height();
    m_symbol = new SymbolView(symbol, symbolSize, this);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    m_text = new QLabel(text, this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1);
    // Has to come after both children exist, since it colours them.
    applyTone();
}

void MessageLine::setText(const QString &text)
{
    m_text->setText(text);
}

void MessageLine::setSymbol(const QString &symbol)
{
    m_symbol->setSymbol(symbol);
}

void MessageLine::setTone(Tone tone)
{
    m_tone = tone;
    applyTone();
}

QString MessageLine::text() const
{
    return m_text->text();
}

QString MessageLine::symbol() const
{
    return m_symbol->symbol();
}

QColor MessageLine::toneColor() const
{
    const SemanticColors &colors = OndrelPalette::current().semantic();
    // This is the tone as the palette has it; applyTone adjusts it for contrast before colouring
    // the children.
    return m_tone == Tone::error ? colors.red : colors.orange;
}

void MessageLine::applyTone()
{
    const QColor paper = OndrelPalette::current().paper;
    // The opaque equivalent of the translucent fill that paintEvent lays over paper. The contrast
    // needs an opaque background, and both places must use the same opacity for it to hold.
    const QColor tint = composite(withOpacity(toneColor(), backgroundOpacity), paper);
    const QColor color = legibleText(toneColor(), tint);
    m_symbol->setColor(color);
    setTextColor(m_text, color);
    update();
}

void MessageLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), cornerRadius), withOpacity(toneColor(), backgroundOpacity));
}

} // namespace ondrel::design
