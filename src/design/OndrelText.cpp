/*
 * Builds and colours plain-text labels and paints two small widgets by hand: a label limited to a
 * number of lines and a single symbol. The label has one source of truth, visibleLines(), which
 * both its height and its painting go through, so the space it asks for matches what it draws. The
 * symbol view keeps a name, a size and an optional colour, and its setters schedule a repaint or a
 * new layout depending on what changed.
 */
#include "OndrelText.h"

#include "platform/Symbols.h"

#include <QPainter>
#include <QTextLayout>

namespace ondrel::design {

void setTextColor(QWidget *widget, const QColor &color)
{
    // Works on a copy of the widget's palette, so the roles not set here keep their colours.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    // Set explicitly because QLabel guesses the format by default and would render text that looks
    // like markup.
    label->setTextFormat(Qt::PlainText);
    if (color.isValid())
        setTextColor(label, color);
    return label;
}

ClampedLabel::ClampedLabel(int maxLines, QWidget *parent)
    : QLabel(parent)
    , m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Lays the text out again at each call and keeps nothing. With m_maxLines at 2, the first wrapped
// line is stored as it is; at the second, lines.size() is 1, so everything from there on is elided
// into one line and the loop ends.
QStringList ClampedLabel::visibleLines(int width) const
{
    QStringList lines;
    if (width <= 0)
        return lines;
    const QString content = text();
    QTextLayout layout(content, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font());
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == m_maxLines - 1) {
            // The last line that shows takes the rest, cut short.
            const QString rest = content.mid(line.textStart()).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << content.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Counts at least one line, so a width of zero, for which visibleLines() is empty, still gets the
// height of a line.
int ClampedLabel::heightForWidth(int width) const
{
    const int lines = qMax<qsizetype>(1, visibleLines(width).size());
    return lines * QFontMetrics(font()).lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Long text asks for 240 pixels and grows in height instead: text 600 pixels wide hints at 240
    // by the height of its wrapped lines.
    const int width = qMin(metrics.horizontalAdvance(text()), 240);
    return {width, heightForWidth(qMax(width, 1))};
}

QSize ClampedLabel::minimumSizeHint() const
{
    // A zero width lets a layout squeeze the label as far as it likes; the text then wraps or is
    // elided.
    return {0, QFontMetrics(font()).lineSpacing()};
}

void ClampedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const int lineSpacing = QFontMetrics(font()).lineSpacing();
    int y = 0;
    for (const QString &line : visibleLines(width())) {
        painter.drawText(QRect(0, y, width(), lineSpacing), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineSpacing;
    }
}

SymbolView::SymbolView(const QString &name, int pixelSize, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_pixelSize(pixelSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(const QString &name)
{
    m_name = name;
    update();
}

void SymbolView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void SymbolView::setFrameWidth(int width)
{
    m_frameWidth = width;
    // The frame width feeds sizeHint(), so the layout has to ask again; a new name or colour only
    // needs a repaint.
    updateGeometry();
}

QSize SymbolView::sizeHint() const
{
    return {qMax(m_pixelSize, m_frameWidth), m_pixelSize};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    // Centres the square in the widget: a 16 pixel symbol in a 24 pixel frame starts 4 pixels from
    // the left.
    const QRectF square((width() - m_pixelSize) / 2.0, (height() - m_pixelSize) / 2.0, m_pixelSize, m_pixelSize);
    platform::paintSymbol(painter, square, m_name, color);
}

} // namespace ondrel::design
