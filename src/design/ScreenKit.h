#pragma once

#include "platform/Typography.h"

#include <QColor>
#include <QFont>
#include <QMargins>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace ondrel::design {

// What every screen builds the same way: its text, its cards and the rows inside them. A screen
// passes its own spacing; the padding and the corners are those of every card.

// The rounded text of the screens, in a text style and, where it is not the regular one, a weight.
QFont textFont(platform::TextStyle style, QFont::Weight weight = QFont::Normal);

// The colour of secondary text on the paper.
QColor secondaryText();

// The accent of a symbol on the paper, deepened or lightened just enough to stand out.
QColor accentMark();

// How a label's text breaks.
enum class Wrap {
    none,
    // At word boundaries, asking for the width its longest word needs.
    words,
    // At word boundaries within whatever width the layout gives, however narrow.
    givenWidth,
};

void applyWrap(QLabel *label, Wrap wrap);

// The padding inside every card.
QMargins cardMargins();

// A card's contents: a column in `content`, padded like every card of the screens.
QVBoxLayout *cardColumn(QWidget *content, int spacing, QMargins margins = cardMargins());

// `content` on the screens' card, with their corner radius.
QWidget *card(QWidget *content);

// A card's title.
QLabel *headline(const QString &text, QWidget *parent, Wrap wrap = Wrap::none);

// Secondary text under a title or a control, in the caption style.
QLabel *caption(const QString &text, QWidget *parent, Wrap wrap = Wrap::words, const QColor &color = secondaryText());

// A run of items side by side with fixed spacing and no margins.
QHBoxLayout *row(int spacing);

// The line under a screen's cards that says what the last action did: wrapped plain text the owner
// can select, inset a little from the column's edges.
QLabel *messageText(const QFont &font, const QColor &color, QWidget *parent);

} // namespace ondrel::design
