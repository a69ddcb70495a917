/*
 * Fills the state object from the stored settings, ends it again, and derives texts and counts
 * from its properties. The constructor publishes the settings first, then turns to the backend's
 * configuration file for an external folder they lack, and queues the start-up sequence last, so
 * that sequence finds the settings in place. With a manual start-up nothing is queued.
 */
#include "AppState.h"

#include "OndrelThemeStore.h"
#include "SettingsKeys.h"
#include "formats/BackendConfig.h"
#include "platform/SleepActivity.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTimer>

namespace ondrel {

namespace {
constexpr qint64 activeViewerWindowSeconds = 90;
constexpr int defaultStreamingStartupBufferSeconds = 120;
const QString backendConfigFileName = QStringLiteral("fassino-config.json");
} // namespace

AppState::AppState(QObject *parent, Startup startup)
    : QObject(parent)
{
    // Published properties already hold their initial values; the settings replace some.
    const QVariant localAccess = m_defaults.object(keys::localAccessEnabled);
    // The raw value is read because a missing or wrongly typed entry has to mean on; only a stored
    // Boolean false turns this off. The same holds for the two other settings read this way below.
    localAccessEnabled.set(localAccess.typeId() == QMetaType::Bool ? localAccess.toBool() : true);
    importedVeskThemes.set(OndrelThemeStore::importedThemes(m_defaults));
    activeVeskThemeID.set(OndrelThemeStore::activeThemeID(m_defaults).value_or(QString()));
    webFollowsVeskTheme.set(m_defaults.boolValue(keys::webFollowsVeskTheme));
    const QVariant startAtLaunch = m_defaults.object(keys::startAtLaunch);
    startServerAtLaunch.set(startAtLaunch.typeId() == QMetaType::Bool ? startAtLaunch.toBool() : true);
    const QVariant keepAwake = m_defaults.object(keys::keepAwake);
    keepMacAwakeWhileServing.set(keepAwake.typeId() == QMetaType::Bool ? keepAwake.toBool() : true);
    externalAccessConfirmed.set(m_defaults.boolValue(keys::externalAccessConfirmed));
    externalAccessConfirmedDate.set(m_defaults.date(keys::externalAccessConfirmedDate));
    remoteStreamingQuality.set(m_defaults.string(keys::remoteStreamingQuality).value_or(QStringLiteral("auto")));
    const qint64 buffer = m_defaults.integer(keys::streamingStartupBufferSeconds);
    // The range is checked on the 64-bit value before it is narrowed: 0, -5 or 3000000000 give
    // 120, while 45 is kept as stored.
    streamingStartupBufferSeconds.set(buffer > 0 && buffer <= std::numeric_limits<int>::max()
                                          ? static_cast<int>(buffer)
                                          : defaultStreamingStartupBufferSeconds);
    scheduledLibraryRefreshEnabled.set(m_defaults.boolValue(keys::scheduledLibraryRefresh));
    maintenanceModeEnabled.set(m_defaults.boolValue(keys::maintenanceMode));
    lastBackupDate.set(m_defaults.date(keys::lastBackupDate));
    if (const std::optional<QString> keptAs = m_defaults.damagedFileKeptAs())
        reportDamagedSettingsKeptAside(*keptAs);

    selectedMovieFolders.set(m_defaults.stringList(keys::movieFolders).value_or(QStringList()));
    externalFolder.set(m_defaults.string(keys::externalFolder).value_or(QString()));
    if (externalFolder().isEmpty())
        adoptExternalFolderFromBackendConfig();

    // The start-up runs after one turn of the event loop, so the window is drawn first.
    // The timer's context ends it with this object.
    if (startup == Startup::deferred)
        QTimer::singleShot(0, this, [this] { performDeferredStartup(); });
}

// Defined here because m_sleepActivity points to a type the header only declares, and destroying
// it needs the full type. tearDown() runs while the members still exist.
AppState::~AppState()
{
    tearDown();
}

void AppState::adoptExternalFolderFromBackendConfig()
{
    QFile file(backendFolderURL(QStringLiteral("Backend")) + u'/' + backendConfigFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const std::optional<QString> folder = formats::externalFolderFromBackendConfig(file.readAll());
    if (!folder)
        return;
    externalFolder.set(*folder);
    // Stored as well, so the next start takes a non-empty folder from the settings and does not
    // open the file again.
    m_defaults.set(keys::externalFolder, *folder);
}

int AppState::activeViewerCount() const
{
    int count = 0;
    for (const ActiveViewerSession &session : activeViewerSessions()) {
        const qint64 elapsedMs = session.lastSeen.msecsTo(m_now());
        // 89999 ms counts and 90000 ms does not. A time stamp in the future gives a negative
        // number and an invalid one gives 0, so both count.
        if (elapsedMs < activeViewerWindowSeconds * 1000)
            ++count;
    }
    return count;
}

QString AppState::backupStatusText() const
{
    if (!lastBackupDate())
        return QStringLiteral("No configuration backup yet");
    return QStringLiteral("Last backup: ") + shortDateFormatter().string(*lastBackupDate());
}

QString AppState::DateFormatter::string(const QDateTime &date) const
{
    // Made on each call, so a changed default locale shows in the next text.
    const QLocale locale;
    return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
}

const AppState::DateFormatter &AppState::shortDateFormatter()
{
    static const DateFormatter formatter;
    return formatter;
}

} // namespace ondrel
