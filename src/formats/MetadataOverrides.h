#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace ondrel::formats {

// The owner's corrections of a movie's descriptive fields, by movie id: key → text.
using MetadataOverride = QHash<QString, QString>;
using MetadataOverrides = QHash<QString, MetadataOverride>;

// The six keys the application writes for every corrected movie.
namespace overrideKeys {
inline const QString title = QStringLiteral("title");
inline const QString year = QStringLiteral("year");
inline const QString director = QStringLiteral("director");
inline const QString genre = QStringLiteral("genre");
inline const QString cast = QStringLiteral("cast");
inline const QString description = QStringLiteral("description");
} // namespace overrideKeys

// Reads "metadata-overrides.json". None when the bytes are not JSON or their top level is not
// an object. Members that are not objects are skipped; inside an entry only the string members
// are kept (an entry without any stays, empty).
std::optional<MetadataOverrides> parseMetadataOverrides(const QByteArray &bytes);

// The file's content: pretty-printed JSON with its keys sorted at every level.
QByteArray serializeMetadataOverrides(const MetadataOverrides &overrides);

} // namespace ondrel::formats
