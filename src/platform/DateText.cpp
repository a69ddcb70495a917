#include "DateText.h"

#include <QRegularExpression>

namespace ondrel::platform {

QString abbreviatedDateAndShortTime(const QDateTime &moment, const QLocale &locale)
{
    // Qt has no abbreviated date style: the long one without its weekday, with short month names.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    static const QRegularExpression timeZone(QStringLiteral("\\s*t+"));
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    dateFormat.remove(weekday);
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(seconds);
    timeFormat.remove(timeZone);
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), dateFormat.trimmed()) + u' ' + locale.toString(local.time(), timeFormat.trimmed());
}

} // namespace ondrel::platform
