#pragma once

#include <QIcon>

namespace ondrel {

// The window icon: "ondrel" from the desktop's icon theme when it is installed there, else the
// rendered sizes found beside the executable. Null when there is neither.
QIcon applicationIcon();

} // namespace ondrel
