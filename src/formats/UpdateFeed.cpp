#include "UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace ondrel::formats {

std::optional<QString> releasedVersion(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue version = document.object().value(QLatin1StringView("version"));
    if (!version.isString())
        return std::nullopt;
    return version.toString();
}

QString updateStatusForReply(const QByteArray &body, const QString &runningVersion)
{
    const std::optional<QString> released = releasedVersion(body);
    if (!released)
        return QStringLiteral("Update feed returned an invalid response.");
    if (*released == runningVersion)
        return QStringLiteral("Ondrel ") + runningVersion + QStringLiteral(" is up to date.");
    return QStringLiteral("Ondrel ") + *released + QStringLiteral(" is available.");
}

} // namespace ondrel::formats
