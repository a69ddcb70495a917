#pragma once

#include <QRect>
#include <QSize>

namespace ondrel::design {

// Where a sheet lies over the window it belongs to: as large as it asks to be, but inside the
// window with a margin on every side, centred on it.
namespace SheetPlacement {

inline constexpr int margin = 24;

// The most room a sheet has over a window of this size.
QSize room(QSize window);

// The sheet's rectangle in the window's coordinates, for the size it asks for.
QRect place(QSize wanted, QSize window);

} // namespace SheetPlacement

} // namespace ondrel::design
