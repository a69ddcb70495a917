/*
 * Fits one string into the current width by trying smaller fonts, and wraps it at full size when
 * none fits. The full text and the base font are the inputs; the text and font that QLabel holds
 * are results, which fit() rewrites when the text, the width or the outside font changes. Size
 * hints use the base font, so shrinking does not feed back into the layout.
 */
#include "FittingLabel.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

namespace ondrel::design {
namespace {

// With a least scale of 0.8 the sizes tried are 1.0, 0.96, 0.92, 0.88, 0.84 and 0.8.
constexpr qreal scaleStep = 0.04;

// Always starts from the base font, so scales do not compound. A font sized in points reports a
// pixel size of -1 and is scaled in points instead.
QFont scaled(const QFont &base, qreal scale, bool tightened)
{
    QFont font = base;
    if (base.pixelSize() > 0)
        font.setPixelSize(qMax(1, int(std::floor(base.pixelSize() * scale))));
    else
        font.setPointSizeF(base.pointSizeF() * scale);
    if (tightened)
        font.setLetterSpacing(QFont::PercentageSpacing, FittingLabel::tightenedSpacing);
    return font;
}

bool fits(const QFont &font, const QString &text, int width)
{
    // The unrounded width counts, so a text that is a fraction of a pixel too wide does not pass.
    return QFontMetricsF(font).horizontalAdvance(text) <= width;
}

int pixelSizeOf(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// The text broken at word boundaries into lines of a width, at most maxLines; the last one that
// shows takes the rest, cut short with an ellipsis.
QStringList wrapped(const QFont &font, const QString &text, int width, int maxLines, bool &cut)
{
    QStringList lines;
    cut = false;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With two lines allowed, the second line (lines.size() is 1) takes everything from its
        // start on, not just what the layout would place there.
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            // Compared with the simplified rest, so collapsed white space alone does not count as
            // a cut.
            cut = shown != rest;
            lines << shown;
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

FittingLabel::FittingLabel(qreal minimumScale, QWidget *parent)
    : QLabel(parent)
    , m_minimumScale(minimumScale)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Selectable with the pointer only: it is no stop of the Tab cycle.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The layout may give any width regardless of the hint; the text adapts to the width, not the
    // other way round.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_baseFont = font();
}

void FittingLabel::setFullText(const QString &text)
{
    m_fullText = text;
    fit();
}

int FittingLabel::heightFor(int lines) const
{
    const QFontMetrics metrics(m_baseFont);
    // The first line needs only its height; each further one adds a full line spacing, leading
    // included.
    return metrics.height() + (lines - 1) * metrics.lineSpacing();
}

QSize FittingLabel::sizeHint() const
{
    return {QFontMetrics(m_baseFont).horizontalAdvance(m_fullText), heightFor(m_lineCount)};
}

QSize FittingLabel::minimumSizeHint() const
{
    return {0, heightFor(m_lineCount)};
}

void FittingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FittingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A font set from outside becomes the full size; the label's own fitting does not.
    if (event->type() == QEvent::FontChange && !m_fitting) {
        m_baseFont = font();
        updateGeometry();
        fit();
    }
}

void FittingLabel::fit()
{
    const int available = contentsRect().width();
    QFont chosen = m_baseFont;
    QString shown = m_fullText;
    bool cut = false;
    int lines = 1;
    if (!fits(m_baseFont, m_fullText, available)) {
        // Smaller, but never too small to read.
        const qreal leastScale = qMax(m_minimumScale, qreal(leastLegiblePixelSize) / qMax(1, pixelSizeOf(m_baseFont)));
        // A 13-pixel base with a minimum scale of 0.7 gets a least scale of 11/13, about 0.85, so
        // the loop tries 1.0, 0.96, 0.92 and 0.88, which floor to 13, 12, 11 and 11 pixels.
        bool found = false;
        // From the full size down to the least scale, each size first as it is, then tightened.
        for (qreal scale = 1.0; scale >= leastScale - 1e-9 && !found; scale -= scaleStep) {
            for (bool tightened : {false, true}) {
                // Repeated subtraction can land a hair below the least scale; the loop's tolerance
                // still admits that step, and qMax lifts it back to the limit.
                const QFont candidate = scaled(m_baseFont, qMax(scale, leastScale), tightened);
                if (fits(candidate, m_fullText, available)) {
                    chosen = candidate;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            const QStringList parts = wrapped(m_baseFont, m_fullText, qMax(1, available), maximumLines, cut);
            lines = qMax<qsizetype>(1, parts.size());
            shown = parts.join(u'\n');
        }
    }
    // setFont sends its FontChange event before it returns. Without the flag, changeEvent would
    // take the shrunken font for the new base and call fit() again.
    m_fitting = true;
    setFont(chosen);
    m_fitting = false;
    m_truncated = cut;
    if (text() != shown)
        QLabel::setText(shown);
    // Only a new line count changes the hinted height. Since fit() also runs on resize, asking for
    // a new layout each time would be needless work.
    if (lines != m_lineCount) {
        m_lineCount = lines;
        updateGeometry();
    }
}

} // namespace ondrel::design
