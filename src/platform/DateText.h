#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace ondrel::platform {

// A moment as a person reads it in their language: the abbreviated date and the time without
// seconds, in local time ("Mar 14, 2026 9:26 AM", "14.03.2026 09:26", "14 Mar 2026 09:26").
QString abbreviatedDateAndShortTime(const QDateTime &moment, const QLocale &locale = QLocale());
// The same with the seconds ("Mar 14, 2026 9:26:41 AM", "14.03.2026 09:26:41").
QString abbreviatedDateAndTime(const QDateTime &moment, const QLocale &locale = QLocale());

} // namespace ondrel::platform
