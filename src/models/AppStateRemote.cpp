// Remote access: the backend's view of the outside world, and the texts derived from it.
#include "AppState.h"

#include "formats/RemoteStatus.h"
#include "formats/RemoteTexts.h"

#include <QDesktopServices>
#include <QUrl>

namespace ondrel {

// Runs the management script's status command and turns its reply into the published facts about
// remote access. The reply is combined with the facts known so far, the result is published, and
// only then are readiness and the summary text derived from it; Caddy may be started at the end.
// The remaining methods build display texts and local addresses from the same published
// properties, and the best local address is the one opened in the browser.
void AppState::refreshRemoteStatus()
{
    if (isRefreshingRemoteStatus())
        return;
    // Cleared only after the reply has been applied, so two refreshes never overlap. A call made
    // in the meantime is dropped, not queued.
    isRefreshingRemoteStatus.set(true);
    runManagementCommand({{QStringLiteral("command"), QStringLiteral("status")}, {QStringLiteral("includePublicIP"), true}},
                         [this](const ManagementReply &reply) {
                             applyRemoteStatusReply(reply);
                             isRefreshingRemoteStatus.set(false);
                         });
}

void AppState::applyRemoteStatusReply(const ManagementReply &reply)
{
    formats::RemoteFacts known;
    known.adminConfigured = adminConfigured();
    known.adminUsername = adminUsername();
    known.duckDNSConfigured = duckDNSConfigured();
    known.duckDNSDomain = duckDNSDomain();
    known.duckDNSResolvedIP = duckDNSResolvedIP();
    known.lanIPAddress = lanIPAddress();
    known.localHostname = localHostname();
    known.publicIPAddress = publicIPAddress();
    known.routerGateway = routerGateway();
    known.caddyInstalled = caddyInstalled();
    known.caddyRunning = caddyRunning();
    known.caddyPath = caddyPath();
    known.remoteURL = remoteURL();

    const std::optional<formats::RemoteFacts> facts = formats::applyStatusReply(reply, known);
    // Without facts only the status text changes; the values published earlier stay.
    if (!facts) {
        remoteStatusText.set(QStringLiteral("Could not read status"));
        return;
    }
    adminConfigured.set(facts->adminConfigured);
    adminUsername.set(facts->adminUsername);
    duckDNSConfigured.set(facts->duckDNSConfigured);
    duckDNSDomain.set(facts->duckDNSDomain);
    duckDNSResolvedIP.set(facts->duckDNSResolvedIP);
    lanIPAddress.set(facts->lanIPAddress);
    localHostname.set(facts->localHostname);
    publicIPAddress.set(facts->publicIPAddress);
    routerGateway.set(facts->routerGateway);
    caddyInstalled.set(facts->caddyInstalled);
    caddyRunning.set(facts->caddyRunning);
    caddyPath.set(facts->caddyPath);
    remoteURL.set(facts->remoteURL);

    // This reads back the properties set above, so it must follow them, and the summary must
    // follow this, because it reads secureRemoteAccessReady.
    secureRemoteAccessReady.set(serverRunning() && adminConfigured() && duckDNSConfigured() && caddyRunning());
    remoteStatusText.set(remoteAccessSummary());

    // A Caddy process already held by this object rules out another start, even while the reply
    // still reports Caddy as not running.
    if (startServerAtLaunch() && serverRunning() && duckDNSConfigured() && componentsReady() && !caddyRunning()
        && !m_caddyProcess)
        startCaddyAutomatically();
}

QString AppState::remoteAccessSummary() const
{
    // The four flags are matched by position, so their order matters.
    return formats::remoteAccessSummary({externalAccessConfirmed(), secureRemoteAccessReady(), duckDNSConfigured(),
                                         caddyRunning()});
}

QString AppState::routerInstruction() const
{
    return formats::routerInstruction(lanIPAddress());
}

QString AppState::expectedRouterMapping() const
{
    return formats::expectedRouterMapping(lanIPAddress());
}

QString AppState::backendListenerDescription() const
{
    return formats::backendListenerDescription(localAccessEnabled());
}

std::optional<QString> AppState::localLANWebAddress() const
{
    return formats::localLANWebAddress(localAccessEnabled(), lanIPAddress());
}

std::optional<QString> AppState::localHostnameWebAddress() const
{
    return formats::localHostnameWebAddress(localAccessEnabled(), localHostname());
}

QString AppState::localLibraryAddress() const
{
    // The LAN address is preferred, then the host name, then loopback, which works on this
    // computer alone.
    return localLANWebAddress().value_or(localHostnameWebAddress().value_or(QStringLiteral("http://127.0.0.1:8000")));
}

void AppState::openLocalLibrary()
{
    // Strict parsing makes malformed text an invalid URL, where the default mode would try to
    // correct it.
    const QUrl url(localLibraryAddress(), QUrl::StrictMode);
    if (!url.isValid())
        return;
    QDesktopServices::openUrl(url);
}

} // namespace ondrel
