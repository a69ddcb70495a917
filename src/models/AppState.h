#pragma once

#include "AppStateTypes.h"
#include "DiagnosticsGathering.h"
#include "GatewayAutoStart.h"
#include "Published.h"
#include "formats/LibraryIndexFingerprint.h"
#include "formats/ThemeDefinition.h"
#include "platform/OndrelError.h"
#include "platform/SettingsStore.h"
#include "platform/ToolRunner.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QJsonObject>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QProcess;
class QTimer;

namespace ondrel {

namespace platform {
class SleepActivity;
}

// The one object that holds the whole state of the application. It lives on the main thread;
// screens read its published properties, call its operations and redraw on changed().
class AppState : public QObject {
    Q_OBJECT
public:
    using Section = ondrel::Section;
    using LibraryMovie = ondrel::LibraryMovie;
    using MovieTechnicalInfo = ondrel::MovieTechnicalInfo;
    using ViewerAccount = ondrel::ViewerAccount;
    using ActiveViewerSession = ondrel::ActiveViewerSession;
    using FolderAvailability = ondrel::FolderAvailability;
    using ToolResult = platform::ToolResult;

    // Whether the start-up sequence runs by itself once the event loop turns (tests that drive
    // the operations one by one start it themselves, or not at all).
    enum class Startup { deferred, manual };

    explicit AppState(QObject *parent = nullptr, Startup startup = Startup::deferred);
    ~AppState() override;

    // --- Published properties, in declaration order -------------------------------------
    Published<std::optional<Section>> selection{this, Section::overview};
    Published<bool> showAbout{this, false};
    Published<bool> serverRunning{this, false};
    Published<bool> secureRemoteAccessReady{this, false};
    Published<QStringList> selectedMovieFolders{this, {}};
    Published<QString> externalFolder{this, {}};
    Published<std::optional<QString>> externalSourceMessage{this, std::nullopt};
    Published<bool> setupStarted{this, false};
    Published<QList<LibraryMovie>> libraryMovies{this, {}};
    Published<QString> backendStatusText{this, QStringLiteral("Not started")};
    Published<std::optional<QString>> backendError{this, std::nullopt};
    Published<bool> isScanning{this, false};
    Published<double> scanProgress{this, 0.0};
    Published<QString> scanProgressText{this, {}};
    Published<QString> scanCurrentFile{this, {}};
    Published<int> scanDiscovered{this, 0};
    Published<int> scanProcessed{this, 0};
    Published<int> scanTotal{this, 0};
    Published<QString> scanElapsedText{this, {}};
    Published<QString> scanCompletionSummary{this, {}};
    Published<QStringList> scanUnavailableRoots{this, {}};
    Published<bool> adminConfigured{this, false};
    Published<QString> adminUsername{this, QStringLiteral("admin")};
    Published<bool> isStartingUp{this, true};
    Published<double> startupProgress{this, 0.02};
    Published<QString> startupPhase{this, QStringLiteral("Opening Ondrel…")};
    Published<bool> duckDNSConfigured{this, false};
    Published<QString> duckDNSDomain{this, {}};
    Published<QString> lanIPAddress{this, QStringLiteral("Not detected")};
    Published<QString> localHostname{this, QStringLiteral("Not detected")};
    Published<QString> publicIPAddress{this, QStringLiteral("Not detected")};
    Published<QString> routerGateway{this, QStringLiteral("Not detected")};
    Published<bool> caddyInstalled{this, false};
    Published<bool> caddyRunning{this, false};
    Published<QString> caddyPath{this, {}};
    Published<QString> remoteURL{this, {}};
    Published<QString> remoteStatusText{this, QStringLiteral("Not checked")};
    Published<std::optional<QString>> remoteActionMessage{this, std::nullopt};
    Published<bool> remoteActionIsError{this, false};
    Published<bool> isRefreshingRemoteStatus{this, false};
    Published<bool> isTestingRemoteAccess{this, false};
    Published<bool> componentsReady{this, false};
    Published<bool> isInstallingComponents{this, false};
    Published<QString> componentsStatusText{this, QStringLiteral("Checking bundled components…")};
    Published<bool> localAccessEnabled{this, true};
    Published<QList<VeskThemeDefinition>> importedVeskThemes{this, {}};
    Published<QString> activeVeskThemeID{this, {}};
    Published<std::optional<QString>> themeImportMessage{this, std::nullopt};
    Published<bool> webFollowsVeskTheme{this, false};
    Published<int> themeRenderRevision{this, 0};
    Published<bool> launchAtLoginEnabled{this, false};
    Published<bool> startServerAtLaunch{this, true};
    Published<bool> keepMacAwakeWhileServing{this, true};
    Published<std::optional<QDateTime>> lastLibraryScanDate{this, std::nullopt};
    Published<QList<FolderAvailability>> folderAvailability{this, {}};
    Published<QList<ViewerAccount>> viewerAccounts{this, {}};
    Published<QString> diagnosticsLogText{this, QStringLiteral("No recent log output.")};
    Published<QString> cacheSizeText{this, QStringLiteral("Calculating…")};
    Published<std::optional<QString>> diagnosticsMessage{this, std::nullopt};
    Published<QString> duckDNSResolvedIP{this, QStringLiteral("Not checked")};
    Published<std::optional<QDateTime>> lastHTTPSAddressTestDate{this, std::nullopt};
    Published<std::optional<bool>> lastHTTPSAddressTestSucceeded{this, std::nullopt};
    Published<bool> externalAccessConfirmed{this, false};
    Published<std::optional<QDateTime>> externalAccessConfirmedDate{this, std::nullopt};
    Published<QString> remoteStreamingQuality{this, QStringLiteral("auto")};
    Published<int> streamingStartupBufferSeconds{this, 120};
    Published<QString> activeTranscodeText{this, QStringLiteral("Idle")};
    Published<QHash<QString, MovieTechnicalInfo>> movieTechnicalInfo{this, {}};
    // Movies whose last probe found no details (a missing or unreadable file); their sheet says so
    // instead of waiting. The next sheet for the movie asks again.
    Published<QSet<QString>> movieTechnicalInfoUnavailable{this, {}};
    Published<QList<ActiveViewerSession>> activeViewerSessions{this, {}};
    Published<QStringList> libraryHealthIssues{this, {}};
    Published<QString> libraryHealthSummary{this, QStringLiteral("Checking…")};
    Published<QStringList> libraryDuplicateDetails{this, {}};
    Published<bool> scheduledLibraryRefreshEnabled{this, false};
    Published<bool> maintenanceModeEnabled{this, false};
    Published<std::optional<QDateTime>> lastBackupDate{this, std::nullopt};
    Published<std::optional<BackupOutcome>> backupOutcome{this, std::nullopt};
    Published<QString> updateStatusText{this, QStringLiteral("Not checked")};

    // The three properties the screens set themselves.
    void setSelection(std::optional<Section> section) { selection.set(section); }
    void setShowAbout(bool shown) { showAbout.set(shown); }
    void setSetupStarted(bool started) { setupStarted.set(started); }

    // --- Plain properties: read-only views ------------------------------------------------
    QProcess *serverProcess() const { return m_serverProcess; }
    QProcess *caddyProcess() const { return m_caddyProcess; }
    QTimer *refreshTimer() const { return m_refreshTimer; }
    std::optional<QDateTime> lastLibraryIndexModificationDate() const { return m_lastLibraryIndexModificationDate; }
    std::optional<quint64> lastLibraryIndexSize() const { return m_lastLibraryIndexSize; }
    bool hasSleepActivity() const { return m_sleepActivity != nullptr; }
    int folderCheckCounter() const { return m_folderCheckCounter; }
    const QHash<QString, bool> &previousFolderAvailability() const { return m_previousFolderAvailability; }
    bool hasServerLogHandle() const { return m_serverLogHandle != nullptr; }
    bool hasCaddyLogHandle() const { return m_caddyLogHandle != nullptr; }
    bool libraryIndexLoadInFlight() const { return m_libraryIndexLoadInFlight; }

    // --- Computed -------------------------------------------------------------------------
    // Sessions active less than 90 seconds ago (a time stamp in the future counts).
    int activeViewerCount() const;
    QString backupStatusText() const;

    // Medium date, short time, in the user's locale; shared by every screen.
    class DateFormatter {
    public:
        QString string(const QDateTime &date) const;
    };
    static const DateFormatter &shortDateFormatter();

    // --- Data folders and the bundled backend -------------------------------------------
    // The data folder's sub-folder of that name ("Backend" or "Runtime"); touches no file.
    static QString backendFolderURL(const QString &name);
    // The named file in "RuntimeResources" when it exists.
    static std::optional<QString> bundledRuntimeURL(const QString &named);
    // The text of "runtime-manifest.txt" in "RuntimeResources", untrimmed.
    static std::optional<QString> bundledRuntimeManifest();

    // --- Private runtimes -------------------------------------------------------------------
    // The expected digests of the runtime archives, and where a missing archive may be fetched.
    struct RuntimeIntegrity {
        QString pythonArchiveSHA256;
        QString caddyArchiveSHA256;   // of a downloaded Caddy archive
        QString downloadHost;         // empty: no download
        QString pythonDownloadPath;
        QString caddyDownloadPath;
        // The build's digests, with the download settings of the settings store.
        static RuntimeIntegrity configured();
    };
    struct BootstrapResult {
        bool ok = false;
        QString message;
    };
    // Installs what is missing into the Runtime folder; blocks, callable from any thread.
    static BootstrapResult bootstrapRuntime(const QString &runtimePath,
                                            const RuntimeIntegrity &integrity = RuntimeIntegrity::configured());
    void installRequiredComponents(bool startServerWhenReady = false);
    void refreshComponentStatus();
    static bool runtimeVersionIsCurrent(const QString &runtimePath);
    static bool bundledRuntimeAvailable();
    // Paths of the private runtime.
    static QString runtimeFolder();
    static QString pythonPath();
    static QString ffmpegPath();

    // --- Server supervision --------------------------------------------------------------------
    void startServer();
    void stopServer();
    void restartServer();
    void startConfiguredServices();

    // --- Remote status, the HTTPS gateway, the address test and DuckDNS --------------------
    // Asks the backend for its view of the outside world, unless a request is in flight; the
    // reply may start the gateway when the settings ask for it.
    void refreshRemoteStatus();
    QString remoteAccessSummary() const;
    QString routerInstruction() const;
    QString expectedRouterMapping() const;
    QString backendListenerDescription() const;
    std::optional<QString> localLANWebAddress() const;
    std::optional<QString> localHostnameWebAddress() const;
    // Opens the web library in the default browser.
    void openLocalLibrary();
    // The owner starts or stops the private Caddy on port 8443; outcomes go to
    // remoteActionMessage. The owner's stop holds until the owner starts it again.
    void startCaddy();
    void stopCaddy();
    // Requests remoteURL + "/login" (8 s, certificates verified); the outcome arrives later.
    void testRemoteAccess();
    void confirmExternalAccessWorked();
    void clearExternalAccessConfirmation();
    // Saves the DuckDNS name (normalised) and token through the backend, then updates the record.
    void configureDuckDNS(const QString &domain, const QString &token);
    void updateDuckDNS(bool startHTTPSWhenReady = false);

    // --- Administrator password and viewer accounts ----------------------------------------
    // Loads the viewer list from the backend (only once the components are ready).
    void refreshViewerAccounts();
    // Saves the administrator password after checking the two entries; the outcome goes to
    // remoteActionMessage. A saved password restarts a running server.
    void setAdminPassword(const QString &password, const QString &confirmPassword);
    // Viewer changes; each outcome goes to diagnosticsMessage. Adding, removing and a new
    // password restart a running server.
    void addViewer(const QString &username, const QString &password, bool readOnly);
    void removeViewer(const QString &username);
    void resetViewerPassword(const QString &username, const QString &password);
    void clearViewerProgress(const QString &username);
    void signOutViewerEverywhere(const QString &username);

    // --- Management commands ---------------------------------------------------------------
    using ManagementReply = QJsonObject;
    using ManagementCompletion = std::function<void(const ManagementReply &)>;
    // Sends one command to the backend; the completion runs later, on the main thread.
    void runManagementCommand(const QJsonObject &payload, ManagementCompletion completion);
    // One exchange with backend_manager.py, synchronously on the calling thread; never throws.
    static ManagementReply executeManagementCommand(const QString &backendPath, const QString &pythonPath,
                                                    const QJsonObject &payload);

    // Settings, as stored.
    platform::SettingsStore &userDefaults() { return m_defaults; }

    // The running count text: "Running • 3 movies", or "Running • scanning library".
    QString runningStatusText() const;

    // --- Movie folders, scan status, posters and technical details ------------------------
    // Appends a folder not yet in the list, stores the list and restarts (or starts) the server.
    void addMovieFolder(const QString &path);
    // Removes the folder at that position of selectedMovieFolders; out of range does nothing.
    void removeMovieFolder(qsizetype index);
    // Checks every movie folder now. With recovery, a folder that was unreachable at the last
    // check and is back while the server runs asks for one rescan.
    void refreshFolderAvailability(bool triggerRecovery);
    // Asks the running backend to scan again; a stopped server is started instead. A reason is
    // shown in diagnosticsMessage once the backend accepted the request.
    void requestLibraryRescan(const std::optional<QString> &reason = std::nullopt);
    void cancelLibraryScan();

    // The poster file of a movie id in the backend's artwork cache; none for an id that is not
    // a plain file name. Touches no file.
    static std::optional<QString> posterFilePath(const QString &movieId);
    // The movie's poster file when one exists.
    std::optional<QString> cachedPosterURL(const LibraryMovie &movie) const;
    // Stores the chosen image as the movie's poster, converted to JPEG. An empty path (the
    // choice was cancelled) or an image that cannot be read changes nothing.
    void replacePoster(const LibraryMovie &movie, const QString &chosenImagePath);
    void removePoster(const LibraryMovie &movie);
    // Finds codec, frame size and quality of the movie file in the background; the result
    // arrives as an entry of movieTechnicalInfo.
    void inspectTechnicalInfo(const LibraryMovie &movie);

    // --- Themes and the web appearance file ---------------------------------------------
    // The open panel of the theme import, which the screen shows ("json" files only, one file).
    static QString themeImportPanelTitle();
    static QString themeImportPanelMessage();
    // Imports the chosen theme file, makes its first theme active and rebuilds the window's
    // look; the outcome goes to themeImportMessage. An empty path (cancelled) changes nothing.
    void importVeskTheme(const QString &chosenFilePath);
    // Makes the theme with this id active; an empty id returns to the built-in look.
    void selectVeskTheme(const QString &id);
    // Whether the web library follows the selected theme.
    void setWebFollowsVeskTheme(bool follows);

    // --- Library index and metadata overrides --------------------------------------------
    // What the background load of "library.json" hands to the main thread.
    struct LibrarySearchIndex {
        // The searchable texts of a run of the file's items, folded, each movie's ended by U+0000
        // (an item that is no movie has an empty one).
        struct Part {
            qsizetype first = 0;       // position in the file of the run's first item
            QString text;
            QList<qsizetype> starts;   // where each item's text begins, and the end
        };
        QList<LibraryMovie> movies;    // the list the parts belong to (shared, not copied)
        QList<Part> parts;             // in the file's order
        QList<int> places;             // each item's position in movies, by position in the file
        QList<quint64> itemHashes;     // the hash of each movie's item text, by position in movies
    };
    struct LibraryIndexLoad {
        std::optional<OndrelError> error;  // a failed load; never shown
        QList<LibraryMovie> movies;         // sorted by title
        std::optional<double> updated;      // seconds since 1970
        LibrarySearchIndex search;
        // The movies would be those of the previous load: none were built.
        bool unchanged = false;
        std::optional<formats::LibraryIndexFingerprint> fingerprint; // of what was read
    };
    // A load whose list is shown, for the next one to compare with.
    struct PreviousLibraryLoad {
        formats::LibraryIndexFingerprint fingerprint; // of the files it read
        QList<LibraryMovie> movies;                    // as it loaded them
        QList<quint64> itemHashes;                     // by position in movies
    };
    // Reads the index, applies the overrides, sorts by title and builds the search text; blocks,
    // callable from any thread. When the files would give the movies of the previous load,
    // builds nothing and says so; otherwise an item whose text that load read as well gives the
    // movie it gave then, sharing its texts, so that a scan that changed a few films costs the
    // memory of those few while both lists are held.
    static LibraryIndexLoad loadLibraryIndex(const QString &indexPath, const QString &overridesPath,
                                             const std::optional<PreviousLibraryLoad> &previous = {});
    // Positions in libraryMovies, in order, of the movies whose title, year, file name, genre,
    // director and cast (joined by spaces) contain the trimmed query, ignoring case (and how an
    // accent is encoded); every position when the trimmed query is empty.
    QList<int> searchLibrary(const QString &query) const;
    // Stores the six texts, trimmed, as the movie's override and reloads the index; a failure
    // goes to backendError.
    void saveMetadataOverride(const QString &movieID, const QString &title, const QString &year,
                              const QString &director, const QString &genre, const QString &cast,
                              const QString &description);
    void resetMetadataOverride(const QString &movieID);

    // --- Diagnostics -----------------------------------------------------------------------
    // Gathers the cache size, log tails, live transcoding, recent viewers and the library's
    // health in the background and publishes them together. Runs may overlap; one that ends
    // after a later-started run has published is dropped.
    void refreshDiagnostics(DiagnosticsScope scope = DiagnosticsScope::everything);
    // The Diagnostics screen says when it is shown. The cache size, the log tails and the
    // library's health are only on that screen: while it is not shown, the periodic refresh
    // gathers only what the tray shows (live transcoding and recent viewers).
    void setDiagnosticsShown(bool shown);
    // Stops the server and, once its own child has ended, empties the backend's cache folder,
    // forgets the loaded library and starts the server again, which rescans the movie folders.
    void clearAndRebuildCache();
    // Ask the desktop's file manager to show the backend folder, or its cache folder,
    // selected in its parent. Neither checks that the folder exists.
    void revealBackendFolder();
    void revealCacheFolder();

    // --- External folder -----------------------------------------------------------------
    // The folder panel the screen shows (folders only, one item, new folders allowed; it opens
    // at externalFolder when one is set).
    static QString externalFolderPanelTitle();
    static QString externalFolderPanelMessage();
    // Stores the chosen folder and rewrites the configuration; the outcome goes to
    // externalSourceMessage. An empty path (the panel was cancelled) changes nothing.
    void chooseExternalFolder(const QString &chosenFolderPath);
    void clearExternalFolder();

    // --- Application settings ------------------------------------------------------------
    // Each setter publishes the value, stores it and carries its one side effect; none restarts
    // the server.
    // Reads whether the autostart entry is registered into launchAtLoginEnabled.
    void refreshLaunchAtLoginStatus();
    // Writes or removes the autostart entry; the property then follows what is on disk and the
    // outcome goes to diagnosticsMessage.
    void setLaunchAtLoginEnabled(bool enabled);
    void setStartServerAtLaunch(bool value);
    // Re-evaluates sleep prevention.
    void setKeepMacAwakeWhileServing(bool value);
    void setScheduledLibraryRefresh(bool value);
    // Sends "set-maintenance"; the reply's text goes to diagnosticsMessage.
    void setMaintenanceMode(bool enabled);
    // Forced into "auto", "original", "medium", "low" ("auto" otherwise); rewrites the
    // configuration file.
    void setRemoteStreamingQuality(const QString &quality);
    // Forced into 30, 60, 90, 120, 180, 240 (120 otherwise); rewrites the configuration file.
    void setStreamingStartupBufferSeconds(int seconds);

    // --- Configuration backup and restore ------------------------------------------------
    // The panels the Settings screen shows before calling these.
    static QString backupExportPanelTitle();       // "Export Ondrel Backup"
    static QString backupProposedFileName();       // "Ondrel-Backup.ondrel-backup.zip"
    static QString backupRestorePanelTitle();      // "Restore Ondrel Backup"
    // Writes the configuration archive to the chosen path; the outcome goes to diagnosticsMessage
    // and backupOutcome. An empty path (cancelled) does nothing.
    void exportConfigurationBackup(const QString &destinationPath);
    // Checks and unpacks the chosen archive, then stops the server, puts the files and settings
    // in place and starts it again; the outcome goes to diagnosticsMessage and backupOutcome. An
    // empty path does nothing.
    void restoreConfigurationBackup(const QString &archivePath);

    // --- Update check ------------------------------------------------------------------------
    // Asks the release feed for the newest version; the outcome arrives later in updateStatusText.
    void checkForUpdates();

signals:
    // Sent on every write of a published property.
    void changed();

private:
    template <typename T>
    friend class Published;
    friend struct AppStateTestAccess;

    QCoro::Task<> performDeferredStartup();
    void setStartupStep(double progress, const QString &phase);
    void adoptExternalFolderFromBackendConfig();
    void reportDamagedSettingsKeptAside(const QString &keptAs);

    // Backend folder and configuration.
    void prepareBackend();
    bool bundledBackendNeedsInstall() const;
    void writeBackendConfig();
    void writeExternalFolderConfig(const QString &successMessage);

    // Child processes.
    static ToolResult runTool(const QString &executablePath, const QStringList &arguments,
                              const QProcessEnvironment &environment = QProcessEnvironment(QProcessEnvironment::InheritFromParent));
    std::unique_ptr<QFile> prepareLogHandle(const QString &path) const;

    // Server supervision.
    void launchServerProcess();
    void serverProcessEnded(QProcess *process, int status);
    // stopServer(), then `whenEnded` once the own child has ended (at once without one).
    QProcess *runningServerProcess() const;  // the own child while it runs, else none
    void stopServerThen(std::function<void()> whenEnded);
    // Runs whenEnded once the stopped child has ended (at once without one).
    void afterServerEnds(QProcess *previous, std::function<void()> whenEnded);
    // True when a stale server of ours was asked to stop.
    bool terminateStaleBackendListener();
    void tearDown();

    // Health probes, the refresh timer and sleep prevention.
    QNetworkAccessManager *network();
    void checkLocalServerHealth(std::function<void(bool)> completion);
    QCoro::Task<bool> localServerHealthyAsync();
    void probeServer();
    void applyProbeResult(bool healthy);
    void startRefreshTimer();
    void refreshTick();
    void checkScheduledLibraryRefresh();
    void updateSleepPrevention();

    // The library index, the scan, folders and posters.
    void refreshLibraryIndex(bool force);
    void applyLibraryIndexLoad(LibraryIndexLoad load);
    // Whether libraryMovies is the list the last load built (and its search text belongs to it).
    bool libraryListFromIndex() const;
    static QString libraryIndexPath();
    static QString metadataOverridesPath();
    // The overrides in the backend folder; empty when the file is missing or unreadable.
    QHash<QString, QHash<QString, QString>> metadataOverrides() const;
    void writeMetadataOverrides(const QString &movieID, const std::optional<QHash<QString, QString>> &entry,
                                const QString &failurePrefix);
    void refreshScanProgress();
    void saveFoldersAndRescan();
    // Runs FFmpeg on one regular file and reads its description; blocks, callable from any
    // thread. A child still running after timeoutMs is ended and gives none.
    static std::optional<MovieTechnicalInfo> probeTechnicalInfo(const QString &ffmpegPath, const QString &sourcePath,
                                                                int timeoutMs);

    // Themes.
    void writeWebAppearanceConfig();

    // Configuration backup: the outcome line, on the shared action line and on the backup card.
    void reportBackupOutcome(const QString &message, bool failed);

    // Viewer accounts.
    struct ViewerCommand;
    void runViewerCommand(const QJsonObject &payload, const ViewerCommand &command);

    // Operations of remote access, accounts, diagnostics and the update check, called by the
    // start-up, the timer and the supervision; they arrive with those features.
    void checkForUpdatesIfDue();

    // The build's version and release feed address; tests point them elsewhere.
    QString m_buildVersion = QStringLiteral(ONDREL_VERSION);
    QString m_updateFeedURL = QStringLiteral(ONDREL_UPDATE_FEED_URL);
    // How long one update check may take in all; tests shorten it.
    std::chrono::milliseconds m_updateCheckTimeLimit{60'000};

    // Remote access.
    void applyRemoteStatusReply(const ManagementReply &reply);
    QString localLibraryAddress() const;
    // A start the owner did not ask for: none while the owner's stop holds, while a gateway
    // that ended by itself waits out its pause, or once its tries are used up.
    void startCaddyAutomatically();
    void beginCaddyStart();
    void launchCaddy(const ManagementReply &caddyfileReply);
    void caddyProcessEnded(QProcess *process, int status);
    void pauseBeforeRelaunch();
    void applyRemoteAccessTestOutcome(const QNetworkReply &reply);
    QString duckDNSZone() const;

    platform::SettingsStore m_defaults;
    QNetworkAccessManager *m_network = nullptr;
    // A clock the tests can set; the current time otherwise.
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    // The longest the start-up waits for the server, the library and the remote status;
    // shorter in tests, which would otherwise wait minutes to see a wait end.
    struct StartupWaitLimits {
        std::chrono::milliseconds server = std::chrono::seconds(120);
        std::chrono::milliseconds library = std::chrono::seconds(120);
        std::chrono::milliseconds remoteStatus = std::chrono::seconds(20);
    };
    StartupWaitLimits m_startupWaitLimits;

    // --- Plain properties, in declaration order -------------------------------------------
    QProcess *m_serverProcess = nullptr;
    QProcess *m_caddyProcess = nullptr;
    QTimer *m_refreshTimer = nullptr;
    std::optional<QDateTime> m_lastLibraryIndexModificationDate;
    std::optional<quint64> m_lastLibraryIndexSize;
    std::unique_ptr<platform::SleepActivity> m_sleepActivity;
    int m_folderCheckCounter = 0;
    QHash<QString, bool> m_previousFolderAvailability;
    std::unique_ptr<QFile> m_serverLogHandle;
    std::unique_ptr<QFile> m_caddyLogHandle;
    bool m_libraryIndexLoadInFlight = false;

    // Bookkeeping of the library features.
    bool m_libraryIndexReloadQueued = false;  // a forced load asked for while one ran
    LibrarySearchIndex m_librarySearch;
    // The files that gave libraryMovies, while it holds the list the last load built.
    std::optional<formats::LibraryIndexFingerprint> m_libraryIndexFingerprint;
    QSet<QString> m_technicalInfoProbes;     // movie ids whose probe runs now

    // Bookkeeping of remote access.
    bool m_caddyStartInFlight = false;       // between the write-caddyfile request and the launch
    QDateTime m_caddyLaunchedAt;             // of the gateway held now: a long run starts the tries over
    GatewayAutoStart m_gatewayAutoStart;
    QTimer *m_gatewayRelaunchPause = nullptr;  // active while a gateway that ended waits to be tried again

    // Bookkeeping of diagnostics: runs are numbered as they start.
    quint64 m_diagnosticsRunsStarted = 0;
    quint64 m_diagnosticsRunPublished = 0;   // the run whose live transcoding and viewers are shown
    quint64 m_diagnosticsScreenRunPublished = 0;  // the run whose cache size, logs and health are shown
    bool m_diagnosticsShown = false;
    // Kept between runs, so that a run looks again only at what changed.
    std::shared_ptr<formats::LibraryHealthCheck> m_libraryHealthCheck = std::make_shared<formats::LibraryHealthCheck>();
    // What a run does off the main thread; tests hold a run back with it.
    std::function<DiagnosticsReport(const DiagnosticsInputs &)> m_gatherDiagnostics = gatherDiagnostics;
};

template <typename T>
void Published<T>::set(T value)
{
    m_value = std::move(value);
    emit m_owner->changed();
}

template <typename T>
void Published<T>::update(T value)
{
    if (m_value == value)
        return;
    set(std::move(value));
}

} // namespace ondrel
