/*
 * Supplies a semibold font and a title-and-caption column, which the caller must add to a layout
 * because it is returned without a parent.
 */
#include "UsersCardParts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ondrel::users {

using platform::TextStyle;

QFont semiboldFont(TextStyle style)
{
    return textFont(style, QFont::DemiBold);
}

QVBoxLayout *titleOverCaption(QLabel *title, const QString &captionText, int spacing, QWidget *parent)
{
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spacing);
    texts->addWidget(title);
    texts->addWidget(design::caption(captionText, parent));
    return texts;
}

} // namespace ondrel::users
