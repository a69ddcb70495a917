#include "EpochSeconds.h"

#include <algorithm>
#include <cmath>

namespace ondrel::formats {

QDateTime dateFromEpochSeconds(double seconds)
{
    // Far beyond any real date, yet inside what QDateTime and a 64-bit count of milliseconds hold.
    constexpr double limitMs = 0x1p62;
    const double ms = std::clamp(seconds * 1000.0, -limitMs, limitMs);
    return QDateTime::fromMSecsSinceEpoch(std::llround(ms), Qt::UTC);
}

} // namespace ondrel::formats
