/*
 * Small builders for fonts, colours, labels and layouts that keep the cards of one screen alike.
 * cardColumn() installs its layout on the widget it is given, while row() and titleOverCaption()
 * return layouts without an owner, which the caller has to add to another layout. The accent
 * colour is worked out from the current palette at each call.
 */
#include "UsersCardParts.h"

#include "design/Contrast.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel::users {

using design::OndrelPalette;
namespace layout = design::OndrelLayout;
using platform::TextStyle;

QFont semiboldFont(TextStyle style)
{
    QFont font = textFont(style);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor accentMark()
{
    const OndrelPalette &palette = OndrelPalette::current();
    return design::legibleMark(palette.accent, palette.paper);
}

QVBoxLayout *cardColumn(QWidget *content)
{
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(layout::cardPadding, layout::cardPadding, layout::cardPadding, layout::cardPadding);
    column->setSpacing(cardSpacing);
    return column;
}

QWidget *onCard(QWidget *content)
{
    return design::ondrelCard(content, false, layout::cardCornerRadius);
}

QLabel *cardTitle(const QString &text, QWidget *parent)
{
    return design::makeLabel(text, textFont(TextStyle::headline), QColor(), parent);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    QLabel *label = design::makeLabel(text, textFont(TextStyle::caption), secondaryText(), parent);
    label->setWordWrap(true);
    return label;
}

QHBoxLayout *row(int spacing)
{
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    return line;
}

// The title label is made by the caller; the parent is used for the caption created here.
QVBoxLayout *titleOverCaption(QLabel *title, const QString &captionText, int spacing, QWidget *parent)
{
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spacing);
    texts->addWidget(title);
    // Going through caption() gives the text its secondary colour and its word wrap.
    texts->addWidget(caption(captionText, parent));
    return texts;
}

} // namespace ondrel::users
