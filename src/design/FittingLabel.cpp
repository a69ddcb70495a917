#include "FittingLabel.h"

#include <QEvent>
#include <QFontMetricsF>

#include <cmath>

namespace ondrel::design {
namespace {

constexpr qreal scaleStep = 0.04;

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
    return QFontMetricsF(font).horizontalAdvance(text) <= width;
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
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_baseFont = font();
}

void FittingLabel::setFullText(const QString &text)
{
    m_fullText = text;
    fit();
}

QSize FittingLabel::sizeHint() const
{
    const QFontMetrics metrics(m_baseFont);
    return {metrics.horizontalAdvance(m_fullText), metrics.height()};
}

QSize FittingLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(m_baseFont).height()};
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
    if (!fits(m_baseFont, m_fullText, available)) {
        bool found = false;
        // From the full size down to the least scale, each size first as it is, then tightened.
        for (qreal scale = 1.0; scale >= m_minimumScale - 1e-9 && !found; scale -= scaleStep) {
            for (bool tightened : {false, true}) {
                const QFont candidate = scaled(m_baseFont, qMax(scale, m_minimumScale), tightened);
                if (fits(candidate, m_fullText, available)) {
                    chosen = candidate;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            chosen = scaled(m_baseFont, m_minimumScale, true);
            shown = QFontMetrics(chosen).elidedText(m_fullText, Qt::ElideRight, qMax(0, available));
        }
    }
    m_fitting = true;
    setFont(chosen);
    m_fitting = false;
    if (text() != shown)
        QLabel::setText(shown);
}

} // namespace ondrel::design
