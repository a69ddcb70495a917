#pragma once

#include "LibrarySearchMemo.h"

#include <QList>
#include <QString>

#include <optional>

namespace ondrel {

class AppState;

// What the Library screen shows, derived from the state's values and the search text.
struct LibraryViewModel {
    // The colour a text or symbol is drawn in.
    enum class ColorRole { primary, secondary, tertiary, green, orange, red };

    // A symbol and a text in one colour.
    struct SymbolText {
        QString symbol;
        QString text;
        ColorRole color = ColorRole::secondary;
        friend bool operator==(const SymbolText &, const SymbolText &) = default;
    };

    struct ScanCard {
        QString title;                       // the progress text, or "Scanning library…"
        std::optional<QString> percentText;  // "13%", only with a known total
        bool indeterminate = true;           // no total yet
        double progress = 0;                 // 0 to 1 when determinate
        QString currentFile;                 // empty: no line
        QString elapsedText;                 // empty: not shown
        std::optional<SymbolText> unavailable;  // "2 folder unavailable"
    };

    struct FolderRow {
        QString path;
        std::optional<SymbolText> availability;  // none until the folder was checked
    };

    struct EmptyState {
        QString symbol;
        QString title;
        QString description;
    };

    // Control row.
    SymbolText status;
    bool showsStartServer = true;  // otherwise "Stop Server"
    bool showsRescan = true;       // otherwise "Cancel Scan"
    bool rescanEnabled = false;

    // Scan and its outcome.
    std::optional<ScanCard> scanCard;
    std::optional<SymbolText> completionSummary;
    std::optional<QString> lastScanText;
    std::optional<SymbolText> errorLine;

    // Folders.
    QList<FolderRow> folders;
    std::optional<EmptyState> foldersEmptyState;
    bool showsFolderHint = false;

    // Movies.
    std::optional<EmptyState> moviesEmptyState;  // the whole card when there are no movies
    QList<int> shownMovies;                      // positions in libraryMovies, in order
    QString movieCountText;                      // "12 of 240"
    bool showsClearSearch = false;

    static LibraryViewModel make(const AppState &state, const QString &searchText);
    // The same, with the search kept in `search` from one call to the next.
    static LibraryViewModel make(const AppState &state, const QString &searchText, LibrarySearchMemo &search);
    // "13%" for 0.125: the fraction in whole per cent, halves away from zero.
    static QString percentText(double fraction);

    // The fixed texts of the screen.
    static inline const QString title = QStringLiteral("Movie Library");
    static inline const QString subtitle =
        QStringLiteral("Ondrel uses the same proven backend that powers the working web player.");
    static inline const QString startServerTitle = QStringLiteral("Start Server");
    static inline const QString stopServerTitle = QStringLiteral("Stop Server");
    static inline const QString rescanTitle = QStringLiteral("Rescan Library");
    static inline const QString cancelScanTitle = QStringLiteral("Cancel Scan");
    static inline const QString foldersTitle = QStringLiteral("Movie folders");
    static inline const QString folderSymbol = QStringLiteral("folder.fill");
    static inline const QString removeTitle = QStringLiteral("Remove");
    static inline const QString addFolderTitle = QStringLiteral("Add Movie Folder…");
    static inline const QString folderHint =
        QStringLiteral("Adding or removing a folder automatically restarts the local backend and rescans.");
    static inline const QString moviesTitle = QStringLiteral("Movies");
    static inline const QString moviesSource = QStringLiteral("From the web backend index");
    static inline const QString searchSymbol = QStringLiteral("magnifyingglass");
    static inline const QString searchPrompt = QStringLiteral("Search title, year, director, genre or cast…");
    static inline const QString clearSearchSymbol = QStringLiteral("xmark.circle.fill");
    static inline const QString movieSymbol = QStringLiteral("film");
    static inline const QString chevronSymbol = QStringLiteral("chevron.right");
    static inline const QString chooseFolderTitle = QStringLiteral("Choose a Movie Folder");
    static inline const QString chooseFolderMessage = QStringLiteral("Select a folder containing movies for Ondrel.");
    static inline const QString chooseFolderPrompt = QStringLiteral("Choose Folder");
};

} // namespace ondrel
