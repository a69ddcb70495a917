/*
 * Builds a one-line text about transcoding from the bytes of a JSON status. transcodeStatusText
 * chooses between two forms: runningText when at least one transcode is active, else
 * lastAttemptText. Both read members through stringAt, which treats a missing member and one of
 * another type alike, and join their parts with the separator. Input that is not a JSON object
 * ends as "Idle", as does a status with neither active work nor a last attempt.
 */
#include "TranscodeStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ondrel::formats {
namespace {

const QString separator = QStringLiteral(" · ");
const QString idle = QStringLiteral("Idle");

std::optional<QString> stringAt(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    // An empty string counts as present, so a value_or fallback at the callers does not replace
    // it.
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A JSON number that is a whole number; 2.5 or "2" is not a count.
std::optional<qint64> integerAt(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The limit lies just below 2^53, where doubles still hold each whole number exactly, and it
    // keeps the cast in range. NaN is rejected by the first test because it is unequal to itself,
    // and infinity by the second.
    if (std::trunc(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

// Each word's first letter in upper case, the rest in lower case.
QString capitalized(const QString &text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar &character : result) {
        character = wordStart ? character.toUpper() : character.toLower();
        // Only white space starts a new word: "very HIGH" becomes "Very High", but "full-hd"
        // becomes "Full-hd".
        wordStart = character.isSpace();
    }
    return result;
}

std::optional<QJsonObject> firstStream(const QJsonObject &status)
{
    const QJsonValue streams = status.value(QLatin1String("streams"));
    if (!streams.isArray())
        return std::nullopt;
    const QJsonArray array = streams.toArray();
    // One entry that is not an object rejects the whole array, although only the first is used.
    // The empty test also has to come before first() below.
    if (array.isEmpty() || !std::all_of(array.begin(), array.end(), [](const QJsonValue &item) { return item.isObject(); }))
        return std::nullopt;
    return array.first().toObject();
}

QString runningText(const QJsonObject &status, qint64 active)
{
    const std::optional<QJsonObject> stream = firstStream(status);
    if (!stream) {
        // Without a usable stream the line falls back to the count and the status's own quality:
        // two active with "high" give "2 active · High".
        const QString quality = stringAt(status, QLatin1String("quality")).value_or(QStringLiteral("reduced"));
        return QString::number(active) + QStringLiteral(" active") + separator + capitalized(quality);
    }
    QStringList parts;
    parts << stringAt(*stream, QLatin1String("title")).value_or(QStringLiteral("Movie"));
    parts << capitalized(stringAt(*stream, QLatin1String("quality")).value_or(QStringLiteral("reduced")));
    // The bitrate has no default text and is left out when missing or empty, so no gap appears
    // between separators.
    const QString bitrate = stringAt(*stream, QLatin1String("bitrate")).value_or(QString());
    if (!bitrate.isEmpty())
        parts << bitrate;
    parts << stringAt(*stream, QLatin1String("encoder")).value_or(QStringLiteral("VideoToolbox"));
    return parts.join(separator);
}

QString lastAttemptText(const QJsonObject &status)
{
    const QJsonValue value = status.value(QLatin1String("lastAttempt"));
    // An empty object counts as no attempt; otherwise the line would read just "Last attempt".
    if (!value.isObject() || value.toObject().isEmpty())
        return idle;
    const QJsonObject attempt = value.toObject();
    QStringList parts;
    parts << stringAt(attempt, QLatin1String("phase")).value_or(QStringLiteral("Last attempt"));
    // A resolved quality that is there but empty still hides the requested one.
    const QString quality = stringAt(attempt, QLatin1String("resolvedQuality"))
                                .value_or(stringAt(attempt, QLatin1String("requestedQuality")).value_or(QString()));
    if (!quality.isEmpty())
        parts << capitalized(quality);
    // The key order fixes the order in the text. With phase "failed", requested quality "high" and
    // error "timeout" the line is "failed · High · timeout".
    for (const char *key : {"encoder", "error", "detail"}) {
        const QString text = stringAt(attempt, QLatin1String(key)).value_or(QString());
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(separator);
}

} // namespace

QString transcodeStatusText(const QByteArray &bytes)
{
    // A parse error gives a null document, which is not an object, so the test below covers it
    // too.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return idle;
    const QJsonObject status = document.object();
    const std::optional<qint64> active = integerAt(status, QLatin1String("active"));
    // A missing, fractional, zero or negative count leads to the last attempt.
    if (active && *active >= 1)
        return runningText(status, *active);
    return lastAttemptText(status);
}

} // namespace ondrel::formats
