/*
 * Turns remote-access flags and detected network facts into short English texts and http
 * addresses. Each function works from its arguments and fixed constants alone and keeps no state,
 * so callers may use them in any order. The two router texts put a generic phrase where the
 * address is the notDetected placeholder, while the two web address builders return none when the
 * fact is unknown.
 */
#include "RemoteTexts.h"

#include "RemoteStatus.h"

namespace ondrel::formats {
namespace {

bool isKnown(const QString &fact)
{
    return !fact.isEmpty() && fact != notDetected;
}

} // namespace

QString remoteAccessSummary(const RemoteSummaryInputs &inputs)
{
    // The tests run from the most to the least complete state and the first match wins. Confirmed
    // external access does not count by itself: without secureRemoteAccessReady it falls through
    // to the setup test.
    if (inputs.externalAccessConfirmed && inputs.secureRemoteAccessReady)
        return QStringLiteral("Remote access working");
    if (inputs.secureRemoteAccessReady)
        return QStringLiteral("HTTPS ready — router test required");
    if (inputs.duckDNSConfigured || inputs.caddyRunning)
        return QStringLiteral("Setup incomplete");
    return QStringLiteral("Not configured yet");
}

QString routerInstruction(const QString &lanIPAddress)
{
    const QString target = lanIPAddress == notDetected ? QStringLiteral("this computer's LAN address") : lanIPAddress;
    return QStringLiteral("Forward external TCP port 443 on your router to %1, internal port 8443. "
                          "Do not forward port 8000.")
        .arg(target);
}

QString expectedRouterMapping(const QString &lanIPAddress)
{
    const QString target = lanIPAddress == notDetected ? QStringLiteral("computer LAN IP") : lanIPAddress;
    return QStringLiteral("Public TCP 443 → %1:8443").arg(target);
}

QString backendListenerDescription(bool localAccessEnabled)
{
    return localAccessEnabled ? QStringLiteral("LAN + localhost on TCP 8000") : QStringLiteral("localhost only on TCP 8000");
}

std::optional<QString> localLANWebAddress(bool localAccessEnabled, const QString &lanIPAddress)
{
    if (!localAccessEnabled || !isKnown(lanIPAddress))
        return std::nullopt;
    return QStringLiteral("http://%1:8000").arg(lanIPAddress);
}

std::optional<QString> localHostnameWebAddress(bool localAccessEnabled, const QString &localHostname)
{
    if (!localAccessEnabled || !isKnown(localHostname))
        return std::nullopt;
    // Case-sensitive on purpose: "NAME.LOCAL" gets the suffix too.
    const QString host = localHostname.endsWith(QStringLiteral(".local"))
                             ? localHostname
                             : localHostname + QStringLiteral(".local");
    return QStringLiteral("http://%1:8000").arg(host);
}

QString normalisedDuckDNSName(const QString &typed, const QString &zone)
{
    const QString name = typed.trimmed().toLower();
    // The empty test keeps a blank entry from turning into "." plus the zone. " MyFilms " becomes
    // "myfilms." plus the zone, while "a.b" is returned without it.
    if (name.isEmpty() || name.contains(u'.'))
        return name;
    return name + u'.' + zone;
}

} // namespace ondrel::formats
