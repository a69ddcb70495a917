#pragma once

#include "platform/Typography.h"

#include <QColor>
#include <QFont>

namespace ondrel::design {

// The rounded text of the screens, in a text style and, where it is not the regular one, a weight.
QFont textFont(platform::TextStyle style, QFont::Weight weight = QFont::Normal);

// The colour of secondary text on the paper.
QColor secondaryText();

} // namespace ondrel::design
