/*
 * Turns the bytes of a release feed reply into one line of status text. updateStatusForReply()
 * hands the body to releasedVersion(), which gives a version only once the size, the JSON and the
 * characters have passed, and each failure ends in the same invalid-response line. Nothing is kept
 * between calls.
 */
#include "UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace ondrel::formats {
namespace {

// The feed is not trusted: what it names goes into a line of text on screen.
bool isVersionCharacter(QChar character)
{
    const char16_t code = character.unicode();
    return (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z')
        || code == u'.' || code == u'-' || code == u'+' || code == u'_';
}

bool isPlausibleVersion(const QString &version)
{
    // The empty check is needed because all_of is true for an empty range.
    return !version.isEmpty() && version.size() <= releasedVersionMaxLength
        && std::all_of(version.cbegin(), version.cend(), isVersionCharacter);
}

} // namespace

std::optional<QString> releasedVersion(const QByteArray &body)
{
    // Tested before parsing, so an oversized body costs no parse; exactly 1048576 bytes still go
    // on.
    if (body.size() > feedReplySizeLimit)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A top-level array parses without error too, so the object test is separate.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue version = document.object().value(QLatin1StringView("version"));
    if (!version.isString() || !isPlausibleVersion(version.toString()))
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
