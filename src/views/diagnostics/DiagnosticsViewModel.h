/*
 * Holds everything the Diagnostics screen draws, as plain values and ready-made strings. make
 * turns an AppState into one snapshot, and a later change of the state needs a new call. Empty
 * lists and empty optionals are meaningful: they select a fallback text or leave a block out. The
 * small row types compare member by member, so whole lists of them can be compared with ==; the
 * model itself has no such operator. The fixed texts are static and therefore no part of a
 * snapshot.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ondrel {

class AppState;

// What the Diagnostics screen shows, derived from the state's published facts.
struct DiagnosticsViewModel {
    // A status tile: its value is drawn in the primary style when good, else the secondary.
    struct Tile {
        QString symbol;
        QString title;
        QString value;
        bool good = false;
        // Compares all four members, so a tile whose value text stays the same but whose good flag
        // flips counts as changed. QList's own == relies on this operator.
        friend bool operator==(const Tile &, const Tile &) = default;
    };

    // A label and its value, both already formatted. There is no good or bad flag as in Tile, so a
    // row can express a state only through its text.
    struct Fact {
        QString label;
        QString value;
        friend bool operator==(const Fact &, const Fact &) = default;
    };

    struct ViewerRow {
        // Takes part in the comparison below, so two rows with the same texts but different ids
        // are unequal.
        QString id;
        bool streaming = false;  // the green play symbol, else the person symbol
        QString symbol;
        QString username;
        QString detail;          // state, title and quality, the empty ones left out
        QString place;           // "Remote" or "Local"
        QString ip;
        friend bool operator==(const ViewerRow &, const ViewerRow &) = default;
    };

    struct FolderRow {
        QString path;
        // The flag and the two strings are stored separately and nothing here ties them together,
        // so whoever fills a row has to set them in agreement.
        bool available = false;
        QString symbol;
        QString status;
        friend bool operator==(const FolderRow &, const FolderRow &) = default;
    };

    QList<Tile> tiles;

    // The Network card's rows; a divider follows each position in networkDividersAfter.
    QList<Fact> networkFacts;

    // Stored apart from the list below and not computed from its size, so the two have to be
    // filled from the same data.
    QString activeViewersText;        // "2 active"
    QList<ViewerRow> viewers;         // empty: noViewersText
    std::optional<QString> transcode; // none while the transcoder is idle

    QString healthSummary;
    // Starts as true while healthSummary starts empty: a default-constructed model already counts
    // as healthy, so code that finds problems has to clear the flag itself.
    bool healthy = true;              // the summary in green, else orange
    QStringList healthIssues;         // empty: the check-mark label
    QStringList duplicateLines;       // at most maxDuplicateLines; empty: no duplicates block
    // Kept outside duplicateLines, so this line does not count towards the limit of
    // maxDuplicateLines.
    std::optional<QString> moreDuplicates;

    // Off by default, like restartEnabled: an action stays disabled unless make turns it on.
    bool rescanEnabled = false;
    QString moviesIndexed;
    QString lastScan;
    QList<FolderRow> folders;         // empty: noFoldersText

    bool restartEnabled = false;
    QString logText;
    std::optional<QString> message;

    // Reads the state through a const reference and returns by value, so the result can be kept
    // and compared with a later one.
    static DiagnosticsViewModel make(const AppState &state);

    // The optional bool has three states: no result, succeeded and failed. Testing the optional
    // itself only tells whether there is a result; the outcome needs a dereference. The date may
    // be missing independently of it.
    static QString httpsTestDescription(const std::optional<bool> &succeeded, const std::optional<QDateTime> &date);
    // Unlike the HTTPS test, this takes a plain bool, so "not confirmed" and "never tried" look
    // the same unless the date tells them apart.
    static QString externalTestDescription(bool confirmed, const std::optional<QDateTime> &date);
    // Every date of the screen: abbreviated date, time with seconds, in the reader's language.
    static QString dateText(const QDateTime &date);

    static constexpr int maxDuplicateLines = 12;
    // Tied to the order and number of networkFacts: seven rows lie between the two dividers, and
    // adding or removing a row before either one means changing these positions too.
    static inline const QList<int> networkDividersAfter = {3, 10};

    // The fixed texts and symbols of the screen.
    static inline const QString title = QStringLiteral("Diagnostics");
    // Being inline, each text is one object shared by all the sources that include the header.
    // They are initialised at run time, so the initialiser of a global in another source should
    // not read them.
    static inline const QString subtitle =
        QStringLiteral("A simple view of the server, storage and library state — without needing a terminal.");

    static inline const QString networkTitle = QStringLiteral("Network");
    static inline const QString refreshTitle = QStringLiteral("Refresh");
    // Adjacent literals are joined into one string without a separator, so the space at the end of
    // each piece is what keeps the words apart.
    static inline const QString networkCaption =
        QStringLiteral("The computer can verify its own backend, DuckDNS resolution and HTTPS listener. The external "
                       "mobile-data confirmation is kept separate because the app cannot reliably inspect the Virgin "
                       "Hub and Deco forwarding path from inside your home network.");

    static inline const QString viewersTitle = QStringLiteral("Active viewers");
    static inline const QString noViewersText = QStringLiteral("No recent viewer activity.");
    static inline const QString transcodeSymbol = QStringLiteral("bolt.horizontal.circle");

    static inline const QString healthTitle = QStringLiteral("Library health");
    static inline const QString issueSymbol = QStringLiteral("exclamationmark.triangle");
    // Shown with healthySymbol when healthIssues is empty, so it has to cover each kind of issue
    // that can appear in that list.
    static inline const QString healthyText =
        QStringLiteral("No missing files, duplicate title/year entries, or cache/metadata issues detected.");
    static inline const QString healthySymbol = QStringLiteral("checkmark.circle.fill");
    static inline const QString duplicatesTitle = QStringLiteral("Possible duplicates");
    static inline const QString healthCaption =
        QStringLiteral("Health checks use the existing library index and cache. They do not trigger a library rescan.");

    static inline const QString libraryTitle = QStringLiteral("Library");
    static inline const QString rescanTitle = QStringLiteral("Rescan Library");
    static inline const QString moviesIndexedLabel = QStringLiteral("Movies indexed");
    static inline const QString lastScanLabel = QStringLiteral("Last scan");
    static inline const QString noFoldersText = QStringLiteral("No movie folders configured.");
    static inline const QString libraryCaption =
        QStringLiteral("If an external movie drive is disconnected, Ondrel keeps its existing library index and "
                       "automatically requests a rescan when the drive returns.");

    static inline const QString maintenanceTitle = QStringLiteral("Maintenance");
    static inline const QString restartTitle = QStringLiteral("Restart Server");
    static inline const QString revealServerTitle = QStringLiteral("Reveal Server Folder");
    static inline const QString revealCacheTitle = QStringLiteral("Reveal Cache");
    static inline const QString rebuildTitle = QStringLiteral("Rebuild Metadata Cache");
    static inline const QString maintenanceCaption =
        QStringLiteral("Rebuilding the cache does not alter your movie files. It clears Ondrel's generated "
                       "metadata/artwork and scans the configured folders again.");

    static inline const QString logTitle = QStringLiteral("Recent service log");
    static inline const QString messageSymbol = QStringLiteral("info.circle");

    // The question has its own title and button texts, separate from rebuildTitle, so renaming the
    // button on the card does not change the alert.
    static inline const QString rebuildAlertTitle = QStringLiteral("Rebuild Ondrel cache?");
    static inline const QString rebuildAlertMessage =
        QStringLiteral("Your movie files are not changed. Ondrel will regenerate its cached metadata and artwork.");
    static inline const QString rebuildAlertCancel = QStringLiteral("Cancel");
    static inline const QString rebuildAlertConfirm = QStringLiteral("Rebuild");
};

} // namespace ondrel
