#pragma once

#include "design/ScreenKit.h"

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

// A title over its caption, the caption wrapping in the room the row leaves.
QVBoxLayout *titleOverCaption(QLabel *title, const QString &captionText, int spacing, QWidget *parent);

} // namespace ondrel::users
