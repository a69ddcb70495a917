#pragma once

#include "design/ScreenText.h"

#include <QColor>
#include <QFont>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

// The pieces the cards of the Users screen share.
namespace ondrel::users {

inline constexpr int cardSpacing = 12;
inline constexpr int rowSpacing = 12;
inline constexpr int formRowSpacing = 10;

using design::secondaryText;
using design::textFont;
QFont semiboldFont(platform::TextStyle style);
// The accent of a symbol, deepened or lightened just enough to stand out on the card.
QColor accentMark();

// A card's content: a leading column with 12 between its parts, padded like every card.
QVBoxLayout *cardColumn(QWidget *content);
QWidget *onCard(QWidget *content);
QLabel *cardTitle(const QString &text, QWidget *parent);
// A caption in the secondary style, wrapping.
QLabel *caption(const QString &text, QWidget *parent);
QHBoxLayout *row(int spacing);
// A title over its caption, the caption wrapping in the room the row leaves.
QVBoxLayout *titleOverCaption(QLabel *title, const QString &captionText, int spacing, QWidget *parent);

} // namespace ondrel::users
