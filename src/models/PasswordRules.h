#pragma once

#include <QString>

namespace ondrel {

// The shortest administrator password the backend accepts, in characters as the owner sees them.
inline constexpr qsizetype adminPasswordMinimumLength = 12;

// Characters as the owner sees them: "é" typed as e + accent and a flag are one each.
qsizetype userPerceivedLength(const QString &text);

} // namespace ondrel
