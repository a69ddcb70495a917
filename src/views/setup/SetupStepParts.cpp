/*
 * Makes the layouts and labels that the step cards share, so margins and spacing are set in one
 * place. The labels start empty and the caller fills them; the two secondary ones differ only in
 * text style. Their colour is read from the palette when they are made.
 */
#include "SetupStepParts.h"

#include "design/BorderlessButton.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "platform/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ondrel::setup {
namespace {

using platform::FontDesign;
using platform::TextStyle;

QLabel *wrappingLabel(platform::TextStyle style, const QColor &color, QWidget *parent)
{
    QLabel *label = design::makeLabel(QString(), platform::font(style, FontDesign::rounded), color, parent);
    label->setWordWrap(true);
    // Long texts wrap at the card's width and never widen the page.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

QHBoxLayout *stepRow(QWidget *owner)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(stepRowSpacing);
    return row;
}

QVBoxLayout *stepTexts()
{
    // Made without a parent: the caller has to add it to another layout, which then takes
    // ownership.
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(stepTextSpacing);
    return texts;
}

QLabel *stepTitle(QWidget *parent)
{
    return design::makeLabel(QString(), platform::font(TextStyle::headline, FontDesign::rounded), QColor(), parent);
}

QLabel *secondaryText(QWidget *parent)
{
    return wrappingLabel(TextStyle::body, design::OndrelPalette::current().text().secondary, parent);
}

QLabel *secondaryCaption(QWidget *parent)
{
    return wrappingLabel(TextStyle::caption, design::OndrelPalette::current().text().secondary, parent);
}

QHBoxLayout *alignedLink(QWidget *link, int leading)
{
    auto *row = new QHBoxLayout;
    // The title starts one padding inside the button's edge, so the margin is shorter by that
    // amount and the title itself lands on `leading`.
    row->setContentsMargins(leading - design::BorderlessButton::horizontalPadding, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(link);
    // The stretch takes the spare width, so the link stays at the left.
    row->addStretch(1);
    return row;
}

} // namespace ondrel::setup
