#pragma once

#include <QMargins>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace ondrel::setup {

// The pieces every step card of the Setup screen is made of, so the cards line up.
inline constexpr int stepRowSpacing = 16;
inline constexpr int stepTextSpacing = 5;

// The row of a step: the marker, then the texts, aligned at the top.
QHBoxLayout *stepRow(QWidget *owner);
QVBoxLayout *stepTexts();
QLabel *stepTitle(QWidget *parent);
// Wrapping text in the secondary colour, body or caption sized.
QLabel *secondaryText(QWidget *parent);
QLabel *secondaryCaption(QWidget *parent);
// A row holding a link-styled button so that its title, not its padding, starts at `leading`.
QHBoxLayout *alignedLink(QWidget *link, int leading);

} // namespace ondrel::setup
