/*
 * Fits a sheet into its window and centres it: 900 by 700 wanted over 800 by 600 becomes 752 by
 * 552 at (24, 24).
 */
#include "SheetPlacement.h"

namespace ondrel::design::SheetPlacement {

QSize room(QSize window)
{
    return {qMax(0, window.width() - 2 * margin), qMax(0, window.height() - 2 * margin)};
}

QRect place(QSize wanted, QSize window)
{
    const QSize size = wanted.boundedTo(room(window)).expandedTo(QSize(0, 0));
    return {QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 2), size};
}

} // namespace ondrel::design::SheetPlacement
