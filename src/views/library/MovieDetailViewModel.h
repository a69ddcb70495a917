#pragma once

#include "models/AppStateTypes.h"

#include <QList>
#include <QString>

#include <optional>

namespace ondrel {

// One label and value row of the detail sheet.
struct DetailRow {
    QString label;
    QString value;

    friend bool operator==(const DetailRow &, const DetailRow &) = default;
};

// The six fields the metadata editor edits, seeded from the movie as shown (overrides included).
struct MetadataEditorFields {
    QString title;
    QString year;
    QString director;
    QString genre;
    QString cast;
    QString description;

    static MetadataEditorFields seededFrom(const LibraryMovie &movie);
    friend bool operator==(const MetadataEditorFields &, const MetadataEditorFields &) = default;
};

// Everything the movie detail sheet shows, derived from the state; the sheet only lays it out.
struct MovieDetailViewModel {
    // The movie is no longer in the library: the sheet shows only "Movie unavailable".
    bool available = false;

    QString title;
    QString year; // empty: no year line

    QList<DetailRow> movieRows;      // under "Movie details"
    bool technicalDetailsLoading = false;
    bool technicalDetailsUnavailable = false; // the probe found none: a still line instead
    QList<DetailRow> videoRows;      // under "Video", once the probe answered
    QList<DetailRow> trailingRows;   // "Audio" and "Folder", after the video rows

    QString cast;        // empty: no "Cast" section
    QString description; // empty: no "Description" section

    bool canShowInFileManager = false; // the movie has a file to show
    bool canReplacePoster = false;     // the id names a poster file
    bool showsRemovePoster = false;    // a poster file exists now

    bool showsCastOrDescription() const { return !cast.isEmpty() || !description.isEmpty(); }

    static MovieDetailViewModel make(const std::optional<LibraryMovie> &movie,
                                     const std::optional<MovieTechnicalInfo> &technicalInfo, bool posterCached,
                                     bool technicalInfoUnavailable = false);

    // "1h 30m", "45m", or "Unknown" without a positive duration; seconds are never shown.
    static QString durationText(std::optional<double> seconds);
    // Decimal units, as file managers show sizes; "Unknown" without a size.
    static QString fileSizeText(std::optional<quint64> bytes);

    friend bool operator==(const MovieDetailViewModel &, const MovieDetailViewModel &) = default;
};

// The entry of the library with that id, or none.
std::optional<LibraryMovie> findMovie(const QList<LibraryMovie> &movies, const QString &movieId);

// The fixed words of the two sheets.
namespace MovieDetailText {
inline const QString unavailableTitle = QStringLiteral("Movie unavailable");
inline const QString filmSymbol = QStringLiteral("film");
inline const QString editMetadata = QStringLiteral("Edit Metadata…");
inline const QString done = QStringLiteral("Done");
inline const QString movieDetails = QStringLiteral("Movie details");
inline const QString video = QStringLiteral("Video");
inline const QString loadingTechnicalDetails = QStringLiteral("Loading technical video details…");
inline const QString technicalDetailsUnavailable = QStringLiteral("Technical video details are not available.");
inline const QString castTitle = QStringLiteral("Cast");
inline const QString descriptionTitle = QStringLiteral("Description");
inline const QString showInFileManager = QStringLiteral("Show Movie in File Manager");
inline const QString replacePoster = QStringLiteral("Replace Poster…");
inline const QString removePoster = QStringLiteral("Remove Poster");
inline const QString resetMetadata = QStringLiteral("Reset to Scanned Metadata");
inline const QString noPoster = QStringLiteral("No cached poster");
inline const QString posterPanelTitle = QStringLiteral("Choose Poster Artwork");
inline const QString posterPanelPrompt = QStringLiteral("Choose");
inline const QStringList posterPanelTypes = {QStringLiteral("image/png"), QStringLiteral("image/jpeg")};

inline const QString editorTitle = QStringLiteral("Edit Stored Metadata");
inline const QString editorExplanation =
    QStringLiteral("These edits are saved as Ondrel overrides. The movie file itself is never modified, and rescans "
                   "will not erase your changes.");
inline const QString cancel = QStringLiteral("Cancel");
inline const QString saveMetadata = QStringLiteral("Save Metadata");
} // namespace MovieDetailText

} // namespace ondrel
