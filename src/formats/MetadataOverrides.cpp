#include "MetadataOverrides.h"

#include <QJsonDocument>
#include <QJsonObject>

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
    // QJsonObject keeps its keys sorted, so both levels come out in key order.
    QJsonObject top;
    for (auto entry = overrides.begin(); entry != overrides.end(); ++entry) {
        QJsonObject fields;
        for (auto field = entry->begin(); field != entry->end(); ++field)
            fields.insert(field.key(), field.value());
        top.insert(entry.key(), fields);
    }
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

} // namespace ondrel::formats
