/*
 * Supplies the fonts, colours, labels and layouts that screens are put together from. The label
 * helpers share one path: textFont() picks the font, makeLabel() builds a plain-text label, and
 * applyWrap() decides how it breaks. Colours are looked up in the current palette at the time of
 * the call, so a label already made keeps the one it was given.
 */
#include "ScreenKit.h"

#include "Contrast.h"
#include "OndrelLayout.h"
#include "OndrelPalette.h"
#include "OndrelSurface.h"
#include "OndrelText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel::design {

namespace {

constexpr int messageInset = 2;

} // namespace

QFont textFont(platform::TextStyle style, QFont::Weight weight)
{
    QFont font = platform::font(style, platform::FontDesign::rounded);
    // QFont::Normal means "no wish": the font keeps whatever weight platform::font() gave it.
    if (weight != QFont::Normal)
        font.setWeight(weight);
    return font;
}

QColor secondaryText()
{
    return OndrelPalette::current().text().secondary;
}

QColor accentMark()
{
    const OndrelPalette &palette = OndrelPalette::current();
    return legibleMark(palette.accent, palette.paper);
}

void applyWrap(QLabel *label, Wrap wrap)
{
    if (wrap == Wrap::none)
        return;
    label->setWordWrap(true);
    if (wrap == Wrap::givenWidth) {
        // Set after the wrapping, which would otherwise keep a policy of its own.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A fresh policy has this off, and the layout would then not ask how tall the wrapped text
        // is at its width.
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
}

QMargins cardMargins()
{
    const int padding = OndrelLayout::cardPadding;
    return {padding, padding, padding, padding};
}

QVBoxLayout *cardColumn(QWidget *content, int spacing, QMargins margins)
{
    // Passing the widget installs the layout on it, so `content` must not have a layout yet.
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

QWidget *card(QWidget *content)
{
    return ondrelCard(content, false, OndrelLayout::cardCornerRadius);
}

QLabel *headline(const QString &text, QWidget *parent, Wrap wrap)
{
    // The invalid colour leaves the label with the ink it inherits.
    QLabel *label = makeLabel(text, textFont(platform::TextStyle::headline), QColor(), parent);
    applyWrap(label, wrap);
    return label;
}

QLabel *caption(const QString &text, QWidget *parent, Wrap wrap, const QColor &color)
{
    QLabel *label = makeLabel(text, textFont(platform::TextStyle::caption), color, parent);
    applyWrap(label, wrap);
    return label;
}

QHBoxLayout *row(int spacing)
{
    // Made without a parent: the caller adds it to another layout or sets it on a widget, which
    // then owns it.
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    return line;
}

QLabel *messageText(const QFont &font, const QColor &color, QWidget *parent)
{
    // Starts empty; the text is set later, once there is something to report.
    QLabel *label = makeLabel(QString(), font, color, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(messageInset, 0, messageInset, 0);
    return label;
}

} // namespace ondrel::design
