#include "DateText.h"

#include <QRegularExpression>

namespace ondrel::platform {

namespace {

// Qt has no abbreviated date style: the long one without its weekday, with short month names.
QString abbreviatedDateFormat(const QLocale &locale)
{
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

QString dateAndTime(const QDateTime &moment, const QLocale &locale, const QString &timeFormat)
{
    const QDateTime local = moment.toLocalTime();
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + u' ' + locale.toString(local.time(), timeFormat);
}

QString withoutTimeZone(QString timeFormat)
{
    static const QRegularExpression timeZone(QStringLiteral("\\s*t+"));
    timeFormat.remove(timeZone);
    return timeFormat.trimmed();
}

} // namespace

QString abbreviatedDateAndShortTime(const QDateTime &moment, const QLocale &locale)
{
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(seconds);
    return dateAndTime(moment, locale, withoutTimeZone(timeFormat));
}

QString abbreviatedDateAndTime(const QDateTime &moment, const QLocale &locale)
{
    // The long time format has the seconds, and the zone, which a local time does not need.
    return dateAndTime(moment, locale, withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

} // namespace ondrel::platform
