/*
 * Holds the values, choices and fixed texts of the Settings screen as plain data, separate from
 * the widgets that show them. make() reads the application state once and returns a filled
 * snapshot, which does not follow later changes, so a new one is made for each redraw. Selections
 * are kept as indexes into the choice lists, and optional members stand for lines that can be
 * absent. The view takes its labels from the constants here, so wording can change without
 * touching the layout.
 */
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ondrel {

// A forward declaration is enough, since make() only takes a reference; users of this header are
// spared the state's own header.
class AppState;

// What the Settings screen shows, derived from the state's values.
struct SettingsViewModel {
    // One choice of a picker: its title and the value it stands for.
    template <typename Value>
    struct Choice {
        // The title is only shown. Lookups compare the value, so a title can be reworded without
        // affecting stored settings.
        QString title;
        Value value;
    };

    // General.
    bool launchAtLogin = false;
    bool startServerAtLaunch = false;
    bool keepAwakeWhileServing = false;
    // Streaming; -1: the stored value is none of the choices.
    int qualityIndex = -1;
    // An index into bufferChoices(), not a number of seconds: a stored 120 gives 3.
    int bufferIndex = -1;
    // Library maintenance.
    bool scheduledRefresh = false;
    bool maintenanceMode = false;
    // What the last export or restore came to, shown where the owner asked for it.
    struct BackupOutcome {
        // One of successSymbol and errorSymbol, picked by make() from the same flag that sets
        // isError, so symbol and colour agree.
        QString symbol;
        QString text;
        // Decides the colour of the line in the view: red when set, green otherwise.
        bool isError = false;
    };

    // Data safety and updates.
    QString backupStatus;
    // None hides the whole outcome line, symbol included.
    std::optional<BackupOutcome> backupOutcome;
    QString updateStatus;
    // Appearance: the theme menu ("Ondrel Default" first), the chosen item (-1 when the active
    // theme is none of them), the status line and the web library.
    QList<Choice<QString>> themeItems;
    // A position in themeItems, so it is meaningful only together with the list of the same model.
    // The default theme is 0, and imported themes count from 1 in the state's order.
    int themeIndex = -1;
    // True whenever the active theme id is not empty, even if themeIndex is -1 because no item
    // carries that id.
    bool showsUseDefault = false;
    // A theme message from the state, or else a line naming the active imported theme; none hides
    // the label.
    std::optional<QString> themeStatus;
    // Unlike the other indexes this one cannot become -1 in make(), since the two choices cover
    // both values of a bool.
    int webLibraryIndex = 0;
    QString webLibraryCaption;

    // Takes the state as const and only reads it, so it can be called as often as the screen needs
    // redrawing.
    static SettingsViewModel make(const AppState &state);

    // The pickers' choices, in order.
    static const QList<Choice<QString>> &qualityChoices();
    // The picker handlers call at(index) on these lists, so reordering one moves titles and values
    // together, while a separate copy of the titles could drift apart.
    static const QList<Choice<int>> &bufferChoices();
    static const QList<Choice<bool>> &webLibraryChoices();

    // The fixed texts of the screen.
    static inline const QString title = QStringLiteral("Settings");
    static inline const QString subtitle = QStringLiteral("Choose how Ondrel starts, streams and looks.");

    static inline const QString generalTitle = QStringLiteral("General");
    static inline const QString launchAtLoginLabel = QStringLiteral("Launch Ondrel at login");
    static inline const QString startServerLabel = QStringLiteral("Start the server automatically when Ondrel opens");
    static inline const QString keepAwakeLabel = QStringLiteral("Keep this computer awake while the server is running");
    static inline const QString keepAwakeCaption =
        QStringLiteral("The display can still sleep. Ondrel only prevents idle system sleep while it is serving your "
                       "library.");

    static inline const QString streamingTitle = QStringLiteral("Streaming");
    static inline const QString qualityLabel = QStringLiteral("Streaming quality");
    static inline const QString bufferLabel = QStringLiteral("Transcode buffer");
    // The resolutions named here repeat those in the titles of qualityChoices(), 720p for Medium
    // and 480p for Low, so a change to one needs the other.
    static inline const QString qualityCaption =
        QStringLiteral("This is the server default for browser playback on both local and remote connections. "
                       "Original always direct-plays the source file. Auto chooses a reduced seekable transcode, "
                       "Medium targets about 720p / 2.5 Mbps, and Low targets about 480p / 0.9 Mbps. Individual "
                       "browser accounts or movie pages can still override it.");
    // The 120 seconds named as the default must remain one of bufferChoices(); a stored value
    // missing from that list would leave the menu with no item chosen.
    static inline const QString bufferCaption =
        QStringLiteral("The transcode buffer controls how much reduced-quality video is prepared before playback "
                       "starts. 120 seconds is the default and gives the encoder a comfortable lead on most "
                       "computers; shorter values start faster, while longer values are more resistant to playback "
                       "catching the encoder.");
    static inline const QString transcodeNote =
        QStringLiteral("Reduced-quality streams are created only while you watch and are not stored as permanent "
                       "movie copies.");
    // A symbol name handed to the view's SymbolView, not text for the reader.
    static inline const QString transcodeNoteSymbol = QStringLiteral("bolt.horizontal.circle");

    static inline const QString maintenanceTitle = QStringLiteral("Library maintenance");
    static inline const QString scheduledRefreshLabel = QStringLiteral("Run one library refresh each day after 3:00 AM");
    static inline const QString scheduledRefreshCaption =
        QStringLiteral("The scan only runs while Ondrel is open and the server is running. It is intentionally once "
                       "daily, not a frequent background rescan.");
    static inline const QString maintenanceModeLabel = QStringLiteral("Maintenance mode");
    static inline const QString maintenanceModeCaption =
        QStringLiteral("While enabled, viewer accounts see a simple maintenance message. The administrator can still "
                       "sign in and manage the server.");

    static inline const QString dataSafetyTitle = QStringLiteral("Data safety");
    static inline const QString exportTitle = QStringLiteral("Export Configuration Backup…");
    static inline const QString restoreTitle = QStringLiteral("Restore Backup…");
    // make() chooses between this symbol and the next by whether the last backup operation failed.
    static inline const QString successSymbol = QStringLiteral("checkmark.circle.fill");
    static inline const QString errorSymbol = QStringLiteral("exclamationmark.triangle.fill");
    static inline const QString backupCaption =
        QStringLiteral("Backups include users, DuckDNS/server configuration, metadata corrections, watch progress, "
                       "browser preferences, and imported Vesk themes. Movie files and generated caches are not "
                       "copied.");

    static inline const QString updatesTitle = QStringLiteral("Updates");
    static inline const QString checkUpdatesTitle = QStringLiteral("Check for Updates");
    static inline const QString updatesCaption =
        QStringLiteral("The update checker is ready for a release feed. Development builds report that no feed is "
                       "configured until Ondrel has a distribution location.");

    static inline const QString appearanceTitle = QStringLiteral("Appearance");
    static inline const QString appearanceCaption =
        QStringLiteral("Ondrel can read the same Theme Pack JSON files exported by Kimbra.");
    static inline const QString themeLabel = QStringLiteral("Theme");
    // The title of the theme menu's first item, which carries an empty id. It is only a label: an
    // imported theme of the same name would still be told apart by its id.
    static inline const QString defaultThemeTitle = QStringLiteral("Ondrel Default");
    static inline const QString importThemeTitle = QStringLiteral("Import Vesk Theme…");
    static inline const QString useDefaultTitle = QStringLiteral("Use Default");
    static inline const QString webLibraryLabel = QStringLiteral("Web Library");
    // The text says "selected above", which holds because the view places the theme menu higher on
    // the same card than this caption.
    static inline const QString webFollowsCaption =
        QStringLiteral("The browser library follows the Vesk theme selected above. Refresh an open browser page to "
                       "see a change.");
    // Quotes the title of the second web library choice, "Follow Vesk Theme", so the two have to
    // be renamed together. make() shows this caption while the web library does not follow the
    // theme.
    static inline const QString webOriginalCaption =
        QStringLiteral("The browser library keeps its original simple dark appearance. Choose Follow Vesk Theme to "
                       "apply the selected Kimbra theme there too.");
};

} // namespace ondrel
