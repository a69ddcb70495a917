#include "MetadataOverrides.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace ondrel::formats {

std::optional<MetadataOverrides> parseMetadataOverrides(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    MetadataOverrides overrides;
    overrides.reserve(top.size());
    for (auto member = top.begin(); member != top.end(); ++member) {
        if (!member->isObject())
            continue;
        const QJsonObject fields = member->toObject();
        MetadataOverride entry;
        for (auto field = fields.begin(); field != fields.end(); ++field) {
            if (field->isString())
                entry.insert(field.key(), field->toString());
        }
        overrides.insert(member.key(), entry);
    }
    return overrides;
}

QByteArray serializeMetadataOverrides(const MetadataOverrides &overrides)
{
    // QJsonObject keeps its keys sorted, so both levels come out in key order. It makes room for
    // each key where it belongs: keys given in that order go at the end, while the hash's own
    // order would move the keys behind each one, for a time that grows with the square of their
    // number.
    QStringList ids = overrides.keys();
    std::sort(ids.begin(), ids.end());
    QJsonObject top;
    for (const QString &id : std::as_const(ids)) {
        const MetadataOverride &entry = *overrides.constFind(id);
        QJsonObject fields;
        for (auto field = entry.begin(); field != entry.end(); ++field)
            fields.insert(field.key(), field.value());
        top.insert(id, fields);
    }
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

} // namespace ondrel::formats
