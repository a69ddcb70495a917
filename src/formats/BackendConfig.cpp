/*
 * Turns the backend's JSON configuration from bytes into bytes or a single value, without touching
 * the disk itself. All three public functions read their input through one lenient parser, so
 * broken bytes act like an empty object instead of raising an error. Merging starts from the
 * existing object and overwrites keys in it, while restoring starts from an empty object and
 * copies listed keys into it.
 */
#include "BackendConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ondrel::formats {
namespace {

QJsonObject parseObject(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

// The keys of the file: the application's, then the backend's own (the address the owner chose
// for looking up the public address).
const QStringList definedKeys = {
    QStringLiteral("videoFolders"),
    QStringLiteral("bindAddress"),
    QStringLiteral("streamingLocalQuality"),
    QStringLiteral("streamingRemoteQuality"),
    QStringLiteral("transcodeStartupBufferSeconds"),
    QStringLiteral("externalFolder"),
    QStringLiteral("externalSources"),
    QStringLiteral("duckDNSDomain"),
    QStringLiteral("publicIPLookupURL"),
};

} // namespace

QByteArray keepDefinedBackendConfigKeys(const QByteArray &restored)
{
    const QJsonObject config = parseObject(restored);
    QJsonObject kept;
    // Values are copied with whatever type they have; a listed key that is absent stays absent.
    for (const QString &key : definedKeys) {
        if (config.contains(key))
            kept.insert(key, config.value(key));
    }
    return QJsonDocument(kept).toJson(QJsonDocument::Indented);
}

QByteArray mergeBackendConfig(const QByteArray &existing, const BackendSettings &settings)
{
    QJsonObject config = parseObject(existing);
    config.insert(QStringLiteral("videoFolders"), QJsonArray::fromStringList(settings.videoFolders));
    config.insert(QStringLiteral("bindAddress"),
                  settings.localAccessEnabled ? QStringLiteral("0.0.0.0") : QStringLiteral("127.0.0.1"));
    config.insert(QStringLiteral("streamingLocalQuality"), settings.streamingQuality);
    config.insert(QStringLiteral("streamingRemoteQuality"), settings.streamingQuality);
    config.insert(QStringLiteral("transcodeStartupBufferSeconds"), settings.transcodeStartupBufferSeconds);
    config.insert(QStringLiteral("externalFolder"), settings.externalFolder);
    // Entries already in the file are dropped here.
    config.insert(QStringLiteral("externalSources"), QJsonArray());
    // Only presence counts: an existing empty or null value also keeps the setting out.
    if (!config.contains(QStringLiteral("duckDNSDomain")))
        config.insert(QStringLiteral("duckDNSDomain"), settings.duckDNSDomain);
    // QJsonObject keeps its keys sorted, so the output is in key order.
    return QJsonDocument(config).toJson(QJsonDocument::Indented);
}

std::optional<QString> externalFolderFromBackendConfig(const QByteArray &bytes)
{
    const QJsonValue value = parseObject(bytes).value(QStringLiteral("externalFolder"));
    // A missing key gives an undefined value, which fails isString just as a number or null does.
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

} // namespace ondrel::formats
