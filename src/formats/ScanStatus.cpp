/*
 * Reads the scan status JSON into a ScanStatus and derives the texts and progress value of the
 * scan from it. parseScanStatus fails only on the document as a whole; single members go through
 * small converters that replace a wrong type with a default, so the later functions need no type
 * checks. scanElapsedText and scanPhaseTexts then work on the parsed struct alone. In the phase
 * texts the scanning flag is decided before the phase, so a phase of "complete" has no effect
 * while scanning is still true.
 */
#include "ScanStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ondrel::formats {
namespace {

const QString separator = QStringLiteral(" • ");

// Counts are whole numbers; a value the file should never hold is pinned to the nearest end
// instead of being converted out of range.
int countFrom(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    // Truncation goes toward zero, so 3.9 gives 3 and -3.9 gives -3.
    const double number = std::trunc(value.toDouble());
    // NaN makes both range comparisons below false and would reach the cast, whose result is then
    // undefined.
    if (std::isnan(number))
        return 0;
    if (number >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (number <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(number);
}

std::optional<double> secondsFrom(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

QString stringFrom(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

QStringList rootsFrom(const QJsonValue &value)
{
    QStringList roots;
    for (const QJsonValue &item : value.toArray()) {
        // One item that is not a string discards the whole list, not just that item. A value that
        // is not an array gives an empty list through toArray().
        if (!item.isString())
            return {};
        roots << item.toString();
    }
    return roots;
}

QString plural(qint64 count, const QString &noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

// Total and unchanged are listed even when zero; the other counts appear only when positive. Total
// 120, unchanged 117 and added 3 give "120 scanned • 117 unchanged • 3 added".
QString completionSummary(const ScanStatus &status)
{
    QStringList parts;
    parts << QString::number(status.total) + QStringLiteral(" scanned");
    parts << QString::number(status.unchanged) + QStringLiteral(" unchanged");
    if (status.added > 0)
        parts << QString::number(status.added) + QStringLiteral(" added");
    if (status.updated > 0)
        parts << QString::number(status.updated) + QStringLiteral(" updated");
    if (status.removed > 0)
        parts << QString::number(status.removed) + QStringLiteral(" removed");
    if (!status.unavailableRoots.isEmpty())
        parts << plural(status.unavailableRoots.size(), QStringLiteral("folder")) + QStringLiteral(" unavailable");
    return parts.join(separator);
}

} // namespace

std::optional<ScanStatus> parseScanStatus(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    ScanStatus status;
    const QJsonValue scanning = object.value(QStringLiteral("scanning"));
    status.scanning = scanning.isBool() && scanning.toBool();
    // The type test keeps the struct's default "idle"; a plain toString() would replace it with an
    // empty string.
    const QJsonValue phase = object.value(QStringLiteral("phase"));
    if (phase.isString())
        status.phase = phase.toString();
    status.discovered = countFrom(object.value(QStringLiteral("discovered")));
    status.processed = countFrom(object.value(QStringLiteral("processed")));
    status.total = countFrom(object.value(QStringLiteral("total")));
    status.currentFile = stringFrom(object.value(QStringLiteral("currentFile")));
    status.startedAt = secondsFrom(object.value(QStringLiteral("startedAt")));
    status.completedAt = secondsFrom(object.value(QStringLiteral("completedAt")));
    status.added = countFrom(object.value(QStringLiteral("added")));
    status.updated = countFrom(object.value(QStringLiteral("updated")));
    status.unchanged = countFrom(object.value(QStringLiteral("unchanged")));
    status.removed = countFrom(object.value(QStringLiteral("removed")));
    status.unavailableRoots = rootsFrom(object.value(QStringLiteral("unavailableRoots")));
    const QJsonValue lastError = object.value(QStringLiteral("lastError"));
    if (lastError.isString())
        status.lastError = lastError.toString();
    return status;
}

QString scanElapsedText(const ScanStatus &status, double nowSeconds)
{
    if (!status.startedAt)
        return {};
    // The end is completedAt when present, else nowSeconds. A start of 100.0 and an end of 225.7
    // truncate to 125 seconds, shown as "Elapsed 2m 5s". Minutes are not split into hours, so 7200
    // seconds read "Elapsed 120m 0s".
    const double difference = std::trunc(status.completedAt.value_or(nowSeconds) - *status.startedAt);
    // Negative and meaningless differences count as no time at all; absurd ones are pinned.
    qint64 seconds = 0;
    // As a double the qint64 maximum rounds up to 2^63, so this comparison must include equality:
    // 2^63 itself would overflow the cast below. NaN fails both tests and leaves zero.
    if (difference >= static_cast<double>(std::numeric_limits<qint64>::max()))
        seconds = std::numeric_limits<qint64>::max();
    else if (difference > 0)
        seconds = static_cast<qint64>(difference);
    if (seconds > 59)
        return QStringLiteral("Elapsed %1m %2s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("Elapsed %1s").arg(seconds);
}

ScanPhaseTexts scanPhaseTexts(const ScanStatus &status)
{
    // All optionals start unset, and a phase without a branch below, such as "idle", returns them
    // that way.
    ScanPhaseTexts texts;
    if (status.scanning) {
        // This is a set value holding an empty string, which clears the summary of an earlier
        // scan; leaving it unset would keep that summary.
        texts.completionSummary = QString();
        texts.progressIsServerLine = true;
        if (status.phase == QLatin1StringView("discovering")) {
            texts.progress = 0.0;
            texts.progressText = status.discovered < 1
                ? QStringLiteral("Discovering movies…")
                : QStringLiteral("Discovering movies… %1 found").arg(status.discovered);
        } else if (status.phase == QLatin1StringView("processing")) {
            // This guards the division below: a total of zero or less has no meaningful fraction.
            if (status.total < 1) {
                texts.progress = 0.0;
                texts.progressText = QStringLiteral("Building library…");
            } else {
                const double fraction = static_cast<double>(status.processed) / static_cast<double>(status.total);
                // 30 of 120 gives 0.25. Counts come straight from the file, so 130 of 120 is held
                // at 1.0 and a negative count at 0.0, while the text shows the counts as read.
                texts.progress = std::clamp(fraction, 0.0, 1.0);
                texts.progressText =
                    QStringLiteral("Building library… %1 of %2").arg(status.processed).arg(status.total);
            }
        } else {
            // A phase not known here still counts as a running scan, with a general text.
            texts.progress = 0.0;
            texts.progressText = QStringLiteral("Scanning library…");
        }
        return texts;
    }

    if (status.phase == QLatin1StringView("complete")) {
        // A finished scan that found nothing shows an empty bar, not a full one.
        texts.progress = status.total >= 1 ? 1.0 : 0.0;
        texts.progressText =
            QStringLiteral("Scan complete") + separator + plural(status.total, QStringLiteral("movie"));
        texts.completionSummary = completionSummary(status);
    } else if (status.phase == QLatin1StringView("cancelled")) {
        // This branch and the error branch leave progress unset, so the bar stays where the scan
        // stopped. The error branch leaves the summary unset too.
        texts.progressText = QStringLiteral("Scan cancelled");
        texts.completionSummary = QStringLiteral("Existing library index kept unchanged.");
    } else if (status.phase == QLatin1StringView("error")) {
        texts.progressText =
            status.lastError ? QStringLiteral("Scan error: ") + *status.lastError : QStringLiteral("Scan failed");
    }
    return texts;
}

} // namespace ondrel::formats
