#pragma once

#include <QString>

#include <optional>

namespace ondrel::formats {

// The one-line state of remote access.
struct RemoteSummaryInputs {
    bool externalAccessConfirmed = false;
    bool secureRemoteAccessReady = false;
    bool duckDNSConfigured = false;
    bool caddyRunning = false;
};
QString remoteAccessSummary(const RemoteSummaryInputs &inputs);

// The router rule for public 443 → this computer's port 8443, and its short form.
QString routerInstruction(const QString &lanIPAddress);
QString expectedRouterMapping(const QString &lanIPAddress);

QString backendListenerDescription(bool localAccessEnabled);

// The library's addresses on the home network; none without local access or a known fact.
std::optional<QString> localLANWebAddress(bool localAccessEnabled, const QString &lanIPAddress);
std::optional<QString> localHostnameWebAddress(bool localAccessEnabled, const QString &localHostname);

// The DuckDNS name as it is sent: trimmed, lower case, and a bare name (no dot) completed with
// the provider's zone. An empty name stays empty.
QString normalisedDuckDNSName(const QString &typed, const QString &zone);

} // namespace ondrel::formats
