/*
 * Keeps typed settings in a JSON file through QSettings. QSettings calls readJson() and
 * writeJson(), which pass through deserialize() and serialize() to the recursive fromJson() and
 * toJson(). A value may therefore come back from disk with another type than it was set with, and
 * the getters, which all read through object(), allow for that. A damaged file is moved aside
 * before QSettings opens the path.
 */
#include "SettingsStore.h"

#include "Paths.h"
#include "SettingsFile.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ondrel::platform {
namespace {

// JSON has no dates or bytes, so they are stored as objects with one tagged key: the bytes 1 and 2
// become {"$data": "AQI="}. The tags are part of the file format; with other tags, existing files
// would load these values as plain maps.
const QString dateTag = QStringLiteral("$date");
const QString dataTag = QStringLiteral("$data");

QJsonValue toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QDateTime:
        // Writing in UTC keeps the instant the same whatever zone the file is read in. The
        // original zone is not kept.
        return QJsonObject{{dateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QByteArray:
        return QJsonObject{{dataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    // Comes back from disk as a QVariantList, which is why stringList() accepts both types.
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QString &item : value.toStringList())
            array.append(item);
        return array;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(toJson(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    default:
        // An invalid value becomes null, and deserialize() leaves out a key whose value is null.
        return value.isValid() ? QJsonValue::fromVariant(value) : QJsonValue(QJsonValue::Null);
    }
}

QVariant fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        // An integer in the text keeps all its digits; a double that is whole and fits is an
        // integer too. Any other number stays a double, never converted out of range.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return number;
        const double real = value.toDouble();
        // The upper bound is exclusive because 2^63 is one more than qint64 can hold, while -2^63
        // just fits. So 1e300 stays a double.
        if (std::trunc(real) == real && real >= -0x1p63 && real < 0x1p63)
            return QVariant::fromValue(static_cast<qint64>(real));
        return real;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &item : value.toArray())
            list.append(fromJson(item));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Anything that does not fit a tag exactly falls through to a plain map: {"$date": "soon"}
        // keeps its text under that key.
        if (object.size() == 1 && object.value(dateTag).isString()) {
            QDateTime date = QDateTime::fromString(object.value(dateTag).toString(), Qt::ISODateWithMs);
            if (date.isValid())
                return date;
        }
        if (object.size() == 1 && object.value(dataTag).isString()) {
            // Without this option, invalid characters would be skipped and altered bytes returned
            // as if they were the stored ones.
            auto decoded = QByteArray::fromBase64Encoding(object.value(dataTag).toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return *decoded;
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// Returning false makes QSettings report a format error in its status.
bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    return SettingsStore::deserialize(device.readAll(), map);
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    return device.write(SettingsStore::serialize(map)) >= 0;
}

// The whole part of the number, pinned to the range of a 64-bit integer; 0 for NaN.
qint64 pinnedInteger(double number)
{
    if (std::isnan(number))
        return 0;
    // Converting a double outside the range is undefined, so the bounds come first: 1e20 gives the
    // largest qint64, and -2.7 passes both tests and becomes -2.
    if (number >= 0x1p63)
        return std::numeric_limits<qint64>::max();
    if (number <= -0x1p63)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(number);
}

// Booleans are left out on purpose of the callers: boolValue() handles them beforehand, and
// string() gives none for them.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

} // namespace

// Keys stay flat: "window/width" is written as one member of that name, not as nested objects.
QByteArray SettingsStore::serialize(const QSettings::SettingsMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// Adds to `map` only after the whole text has parsed, so a failure leaves it untouched. Keys
// already in it that the text lacks remain.
bool SettingsStore::deserialize(const QByteArray &bytes, QSettings::SettingsMap &map)
{
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        QVariant value = fromJson(it.value());
        if (value.isValid())
            map.insert(it.key(), value);
    }
    return true;
}

// Registered once per process, because each registration uses up another of the few custom formats
// Qt provides.
QSettings::Format SettingsStore::jsonFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

SettingsStore::SettingsStore()
    : SettingsStore(Paths::settingsFile())
{
}

// Members are initialised in the order the class declares them, so m_damagedFileKeptAs must be
// declared before m_settings. Otherwise QSettings would open the damaged file before it is
// renamed, instead of starting with an empty store.
SettingsStore::SettingsStore(const QString &filePath)
    : m_damagedFileKeptAs(keepDamagedSettingsAside(filePath))
    , m_settings(std::make_unique<QSettings>(filePath, jsonFormat()))
{
}

// Destroying the QSettings writes out changes that are still pending.
SettingsStore::~SettingsStore() = default;

// A missing key gives an invalid QVariant, which matches no type in the getters and so ends in
// their fallback.
QVariant SettingsStore::object(QAnyStringView key) const
{
    return m_settings->value(key);
}

bool SettingsStore::contains(QAnyStringView key) const
{
    return m_settings->contains(key);
}

QStringList SettingsStore::keys() const
{
    return m_settings->allKeys();
}

bool SettingsStore::boolValue(QAnyStringView key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0;
    if (value.typeId() == QMetaType::QString) {
        // " Yes ", "TRUE", "1" and "-3" are true. "on" and "0.5" are false, as neither parses as a
        // whole number, although the number 0.5 itself is true.
        const QString text = value.toString().trimmed().toLower();
        return text == u"true" || text == u"yes" || text.toLongLong() != 0;
    }
    return false;
}

// Zero also stands for a missing key or an unusable value; contains() tells a missing key apart.
// The number 2.9 gives 2, but the text "2.9" gives 0.
qint64 SettingsStore::integer(QAnyStringView key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // The comparison is unsigned, so a value above the qint64 maximum is pinned to it rather
        // than turning negative.
        return qint64(std::min<quint64>(value.toULongLong(), std::numeric_limits<qint64>::max()));
    case QMetaType::Double:
        return pinnedInteger(value.toDouble());
    case QMetaType::QString:
        return value.toString().trimmed().toLongLong();
    default:
        return 0;
    }
}

std::optional<QString> SettingsStore::string(QAnyStringView key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // A number written without quotes in the file, such as 42, is still returned as "42".
    if (isNumber(value))
        return value.toString();
    return std::nullopt;
}

std::optional<QStringList> SettingsStore::stringList(QAnyStringView key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    for (const QVariant &item : value.toList()) {
        // One item of another type rejects the whole list: ["a", 1] gives none. An empty list is
        // returned as an empty list, not as none.
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

// Text that looks like a date is not parsed here; only a value set as a QDateTime or loaded from a
// "$date" object counts.
std::optional<QDateTime> SettingsStore::date(QAnyStringView key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    return std::nullopt;
}

std::optional<QByteArray> SettingsStore::data(QAnyStringView key) const
{
    const QVariant value = object(key);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return std::nullopt;
}

// The getters see the new value at once. It reaches the disk later: from the event loop, at
// sync(), or on destruction.
void SettingsStore::set(QAnyStringView key, const QVariant &value)
{
    m_settings->setValue(key, value);
}

// QSettings removes the keys below this one too: "window" also takes "window/width" with it, and
// an empty key takes everything.
void SettingsStore::remove(QAnyStringView key)
{
    m_settings->remove(key);
}

// Besides writing pending changes, this takes in those another process has made to the file.
void SettingsStore::sync()
{
    m_settings->sync();
}

QString SettingsStore::filePath() const
{
    return m_settings->fileName();
}

// The status covers reading as well, so an access or format error on load also gives true. A
// change not yet written cannot show here, so call sync() first to learn whether it was saved.
bool SettingsStore::hasWriteError() const
{
    return m_settings->status() != QSettings::NoError;
}

} // namespace ondrel::platform
