#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace ondrel::formats {

// The settings the application owns in the backend's "fassino-config.json".
struct BackendSettings {
    QStringList videoFolders;
    bool localAccessEnabled = true;
    QString streamingQuality;
    qint64 transcodeStartupBufferSeconds = 0;
    QString externalFolder;
    QString duckDNSDomain; // written only when the file has no such key
};

// Merges the application's keys into an existing configuration file's bytes and returns the
// new file content (pretty-printed, keys sorted). Keys the application does not own survive;
// bytes that are not a JSON object start a fresh one.
QByteArray mergeBackendConfig(const QByteArray &existing, const BackendSettings &settings);

// A restored configuration file's bytes as a restore keeps them: only the keys the file defines,
// the application's own and the backend's settings, pretty-printed with sorted keys. Any other key,
// such as a switch that only tests may set, is left out; bytes that are not a JSON object give an
// empty object.
QByteArray keepDefinedBackendConfigKeys(const QByteArray &restored);

// The non-empty string under "externalFolder", if the bytes hold a JSON object with one.
std::optional<QString> externalFolderFromBackendConfig(const QByteArray &bytes);

} // namespace ondrel::formats
