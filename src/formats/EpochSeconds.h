#pragma once

#include <QDateTime>

namespace ondrel::formats {

// The moment a count of seconds since 1970-01-01 00:00 UTC names (fractions allowed), in UTC, to
// the nearest millisecond. Counts too large for a date stop far in the past or future, so the
// moment shown keeps the order of the counts.
QDateTime dateFromEpochSeconds(double seconds);

} // namespace ondrel::formats
