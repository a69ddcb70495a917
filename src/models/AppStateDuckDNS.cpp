// DuckDNS: saving the name and token through the backend, and updating the record. The token
// passes through once, in the command, and is kept nowhere here.
#include "AppState.h"

#include "SettingsKeys.h"
#include "formats/RemoteTexts.h"

namespace ondrel {
namespace {

// The DuckDNS service's public domain, which completes a bare account name.
const QString defaultDuckDNSZone = QStringLiteral("duckdns.org");

// A missing key or a value of another type, such as a number, gives the fallback. An empty string
// is still a string and is returned as it is.
QString stringOr(const AppState::ManagementReply &reply, const QString &key, const QString &fallback)
{
    const QJsonValue value = reply.value(key);
    return value.isString() ? value.toString() : fallback;
}

} // namespace

// A zone stored as an empty string counts as none, so the result falls back to the default.
QString AppState::duckDNSZone() const
{
    const std::optional<QString> zone = m_defaults.string(keys::duckDNSZone);
    return zone && !zone->isEmpty() ? *zone : defaultDuckDNSZone;
}

// The reply handler captures the normalised name but not the token, so the name shown after a save
// is exactly the one sent.
void AppState::configureDuckDNS(const QString &domain, const QString &token)
{
    remoteActionMessage.set(std::nullopt);
    remoteActionIsError.set(false);
    const QString name = formats::normalisedDuckDNSName(domain, duckDNSZone());
    runManagementCommand({{QStringLiteral("command"), QStringLiteral("configure-duckdns")},
                          {QStringLiteral("domain"), name},
                          {QStringLiteral("token"), token}},
                         [this, name](const ManagementReply &reply) {
                             // Only a JSON true is success: a missing "ok", a 1 or the text "true"
                             // all end here, with the domain and the configured flag left as they
                             // were.
                             if (reply.value(QStringLiteral("ok")) != QJsonValue(true)) {
                                 remoteActionMessage.set(stringOr(reply, QStringLiteral("error"),
                                                                  QStringLiteral("Could not save DuckDNS settings.")));
                                 remoteActionIsError.set(true);
                                 refreshRemoteStatus();
                                 return;
                             }
                             duckDNSDomain.set(name);
                             // Set before the update below, because beginCaddyStart refuses to
                             // start the gateway while this is false.
                             duckDNSConfigured.set(true);
                             remoteURL.set(stringOr(reply, QStringLiteral("remoteURL"), QStringLiteral("https://") + name));
                             remoteActionMessage.set(stringOr(reply, QStringLiteral("message"),
                                                              QStringLiteral("DuckDNS settings saved.")));
                             remoteActionIsError.set(false);
                             // A new address needs a new test from outside.
                             clearExternalAccessConfirmation();
                             // The update's reply puts its own text over the saved message, and
                             // its own error state with it.
                             updateDuckDNS(true);
                             refreshRemoteStatus();
                         });
}

// The flag only permits a gateway start; a failed update never leads to one.
void AppState::updateDuckDNS(bool startHTTPSWhenReady)
{
    runManagementCommand({{QStringLiteral("command"), QStringLiteral("update-duckdns")}},
                         [this, startHTTPSWhenReady](const ManagementReply &reply) {
                             const bool ok = reply.value(QStringLiteral("ok")) == QJsonValue(true);
                             const QString text = ok ? stringOr(reply, QStringLiteral("message"), QStringLiteral("DuckDNS updated."))
                                                     : stringOr(reply, QStringLiteral("error"), QStringLiteral("DuckDNS update failed."));
                             remoteActionMessage.set(text);
                             remoteActionIsError.set(!ok);
                             refreshRemoteStatus();
                             // startCaddyAutomatically still declines if the owner stopped the
                             // gateway or a relaunch pause is running. A start that goes ahead
                             // replaces the update's message with its own.
                             if (startHTTPSWhenReady && ok && componentsReady() && serverRunning() && !caddyRunning())
                                 startCaddyAutomatically();
                         });
}

} // namespace ondrel
