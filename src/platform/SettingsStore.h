#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace ondrel::platform {

// A typed key-value store kept as one JSON file. Booleans, integers, strings and lists
// keep their type; dates and bytes are stored as tagged objects ({"$date": …}, {"$data": …}),
// because the readers decide by a value's stored type.
class SettingsStore {
public:
    // The application's own store (Paths::settingsFile()).
    SettingsStore();
    // A file found damaged is kept aside first (keepDamagedSettingsAside), so that the store
    // starts empty and its first write cannot replace the owner's settings.
    explicit SettingsStore(const QString &filePath);
    ~SettingsStore();

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // The stored object as it is; invalid when the key is absent.
    QVariant object(QAnyStringView key) const;
    bool contains(QAnyStringView key) const;
    QStringList keys() const;

    // Typed reads. An absent key gives false, 0 or none.
    bool boolValue(QAnyStringView key) const;
    qint64 integer(QAnyStringView key) const;
    std::optional<QString> string(QAnyStringView key) const;
    std::optional<QStringList> stringList(QAnyStringView key) const;
    std::optional<QDateTime> date(QAnyStringView key) const;
    std::optional<QByteArray> data(QAnyStringView key) const;

    void set(QAnyStringView key, const QVariant &value);
    void remove(QAnyStringView key);

    // Writes pending changes to the file now (they are written on destruction anyway).
    void sync();
    QString filePath() const;
    bool hasWriteError() const;
    // Where this store kept the damaged file it found; none when it found none.
    std::optional<QString> damagedFileKeptAs() const { return m_damagedFileKeptAs; }

    // The registered JSON format, for opening other stores with QSettings directly.
    static QSettings::Format jsonFormat();

    // Conversions between stored values and JSON, exposed for tests and for the backup.
    static QByteArray serialize(const QSettings::SettingsMap &map);
    static bool deserialize(const QByteArray &bytes, QSettings::SettingsMap &map);

private:
    std::optional<QString> m_damagedFileKeptAs;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace ondrel::platform
