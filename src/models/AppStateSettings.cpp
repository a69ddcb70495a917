// The application's own settings. Each setter publishes first, then stores the value just
// published, then carries its one side effect; none restarts the server.
#include "AppState.h"

#include "SettingsKeys.h"
#include "platform/LoginItem.h"
#include "platform/OndrelError.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <array>

namespace ondrel {
namespace {

const std::array<QString, 4> streamingQualities{QStringLiteral("auto"), QStringLiteral("original"),
                                                QStringLiteral("medium"), QStringLiteral("low")};
const QString defaultStreamingQuality = QStringLiteral("auto");
constexpr std::array<int, 6> startupBufferChoices{30, 60, 90, 120, 180, 240};
constexpr int defaultStartupBufferSeconds = 120;

} // namespace

// A damaged settings file gave the defaults; the owner has to know why, and where the old ones are.
void AppState::reportDamagedSettingsKeptAside(const QString &keptAs)
{
    const QString line = QStringLiteral("Ondrel could not read its settings file and started with default settings. "
                                        "The damaged file was kept as %1.")
                             .arg(keptAs);
    qWarning().noquote() << line;
    diagnosticsMessage.set(line);
}

void AppState::refreshLaunchAtLoginStatus()
{
    launchAtLoginEnabled.set(platform::LoginItem::isRegistered());
}

// The toggle shows what is on disk after the attempt, not what was asked for.
void AppState::setLaunchAtLoginEnabled(bool enabled)
{
    const std::optional<QString> error = enabled
        ? platform::LoginItem::registerExecutable(QCoreApplication::applicationFilePath())
        : platform::LoginItem::unregister();
    QString line;
    if (error)
        line = QStringLiteral("Could not change Launch at Login: ") + *error;
    else if (enabled)
        line = QStringLiteral("Ondrel will launch when you sign in.");
    else
        line = QStringLiteral("Launch at login disabled.");
    refreshLaunchAtLoginStatus();
    diagnosticsMessage.set(line);
}

void AppState::setStartServerAtLaunch(bool value)
{
    startServerAtLaunch.set(value);
    m_defaults.set(keys::startAtLaunch, startServerAtLaunch());
}

void AppState::setKeepMacAwakeWhileServing(bool value)
{
    keepMacAwakeWhileServing.set(value);
    m_defaults.set(keys::keepAwake, keepMacAwakeWhileServing());
    updateSleepPrevention();
}

// The refresh timer's daily check reads the property; nothing else to do.
void AppState::setScheduledLibraryRefresh(bool value)
{
    scheduledLibraryRefreshEnabled.set(value);
    m_defaults.set(keys::scheduledLibraryRefresh, scheduledLibraryRefreshEnabled());
}

// The backend learns of it only through the command. A refusal undoes nothing: the setting stays
// as asked and the next change sends it again.
void AppState::setMaintenanceMode(bool enabled)
{
    maintenanceModeEnabled.set(enabled);
    m_defaults.set(keys::maintenanceMode, maintenanceModeEnabled());
    const QJsonObject payload{{QStringLiteral("command"), QStringLiteral("set-maintenance")},
                              {QStringLiteral("enabled"), enabled}};
    runManagementCommand(payload, [this](const ManagementReply &reply) {
        // Only a Boolean true counts: "true" as text is a refusal.
        const bool succeeded = reply.value(QStringLiteral("ok")) == QJsonValue(true);
        const QJsonValue text = reply.value(succeeded ? QStringLiteral("message") : QStringLiteral("error"));
        if (text.isString())
            diagnosticsMessage.set(text.toString());
        else
            diagnosticsMessage.set(succeeded ? QStringLiteral("Maintenance mode updated.")
                                             : QStringLiteral("Could not update maintenance mode."));
    });
}

// The streaming values reach the backend only through its configuration file; a failed write
// keeps the value, and the next write of any operation carries it.
void AppState::setRemoteStreamingQuality(const QString &quality)
{
    const bool allowed = std::find(streamingQualities.cbegin(), streamingQualities.cend(), quality)
        != streamingQualities.cend();
    remoteStreamingQuality.set(allowed ? quality : defaultStreamingQuality);
    m_defaults.set(keys::remoteStreamingQuality, remoteStreamingQuality());
    try {
        writeBackendConfig();
    } catch (const OndrelError &error) {
        backendError.set(error.message());
    }
}

void AppState::setStreamingStartupBufferSeconds(int seconds)
{
    const bool allowed = std::find(startupBufferChoices.cbegin(), startupBufferChoices.cend(), seconds)
        != startupBufferChoices.cend();
    streamingStartupBufferSeconds.set(allowed ? seconds : defaultStartupBufferSeconds);
    m_defaults.set(keys::streamingStartupBufferSeconds, streamingStartupBufferSeconds());
    try {
        writeBackendConfig();
    } catch (const OndrelError &error) {
        backendError.set(error.message());
    }
}

} // namespace ondrel
