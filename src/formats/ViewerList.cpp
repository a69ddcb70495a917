/*
 * Reads the viewer accounts out of a backend reply in two passes: the first looks for an entry
 * that is no object, the second builds the list, so one stray entry cannot leave a partly built
 * list.
 */
#include "ViewerList.h"

#include <QJsonArray>

namespace ondrel::formats {

std::optional<QList<ViewerAccount>> parseViewerList(const QJsonObject &reply)
{
    // Compared as a JSON value: the number 1, the string "true" and a missing key all fail.
    if (reply.value(QStringLiteral("ok")) != QJsonValue(true))
        return std::nullopt;
    const QJsonValue users = reply.value(QStringLiteral("users"));
    if (!users.isArray())
        return QList<ViewerAccount>();
    const QJsonArray entries = users.toArray();
    // One entry that is not an object makes the whole list unusable.
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            return QList<ViewerAccount>();
    }
    QList<ViewerAccount> accounts;
    for (const QJsonValue &entry : entries) {
        const QJsonObject user = entry.toObject();
        const QJsonValue username = user.value(QStringLiteral("username"));
        if (!username.isString())
            continue;
        const QJsonValue readOnly = user.value(QStringLiteral("readOnly"));
        accounts.append({username.toString(), readOnly.isBool() && readOnly.toBool()});
    }
    return accounts;
}

} // namespace ondrel::formats
