/*
 * Merges a status reply into the facts already known and returns the updated copy. A reply that
 * does not report success gives none, so the caller's facts stay as they were. A group missing
 * from the reply leaves its facts alone, while a group that is present overwrites them, mostly
 * with a fallback for fields that are missing or of the wrong type.
 */
#include "RemoteStatus.h"

namespace ondrel::formats {
namespace {

bool booleanOrFalse(const QJsonObject &group, const QString &key)
{
    // A missing key, a number such as 1 and the string "true" all count as false.
    const QJsonValue value = group.value(key);
    return value.isBool() && value.toBool();
}

// The group of that name when the reply holds it as an object.
std::optional<QJsonObject> group(const QJsonObject &reply, const QString &key)
{
    const QJsonValue value = reply.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

} // namespace

QString display(const QJsonValue &value)
{
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return notDetected;
}

std::optional<RemoteFacts> applyStatusReply(const QJsonObject &reply, RemoteFacts facts)
{
    const QJsonValue ok = reply.value(QStringLiteral("ok"));
    // Success needs a JSON true; a missing or non-boolean value is refused before any group is
    // read.
    if (!ok.isBool() || !ok.toBool())
        return std::nullopt;

    if (const auto auth = group(reply, QStringLiteral("auth"))) {
        facts.adminConfigured = booleanOrFalse(*auth, QStringLiteral("adminConfigured"));
        const QJsonValue name = auth->value(QStringLiteral("adminUsername"));
        facts.adminUsername = name.isString() && !name.toString().isEmpty() ? name.toString() : QStringLiteral("admin");
    }
    if (const auto duckdns = group(reply, QStringLiteral("duckdns"))) {
        facts.duckDNSConfigured = booleanOrFalse(*duckdns, QStringLiteral("configured"));
        const QJsonValue domain = duckdns->value(QStringLiteral("domain"));
        // Unlike the resolved address below, a missing or empty domain keeps the earlier one,
        // which the remote URL may still be built from.
        if (domain.isString() && !domain.toString().isEmpty())
            facts.duckDNSDomain = domain.toString();
        facts.duckDNSResolvedIP = display(duckdns->value(QStringLiteral("resolvedIP")));
    }
    if (const auto network = group(reply, QStringLiteral("network"))) {
        facts.lanIPAddress = display(network->value(QStringLiteral("lanIP")));
        facts.localHostname = display(network->value(QStringLiteral("hostnameLocal")));
        facts.publicIPAddress = display(network->value(QStringLiteral("publicIP")));
        facts.routerGateway = display(network->value(QStringLiteral("gateway")));
    }
    if (const auto caddy = group(reply, QStringLiteral("caddy"))) {
        facts.caddyInstalled = booleanOrFalse(*caddy, QStringLiteral("installed"));
        facts.caddyRunning = booleanOrFalse(*caddy, QStringLiteral("running"));
        const QJsonValue path = caddy->value(QStringLiteral("path"));
        facts.caddyPath = path.isString() ? path.toString() : QString();
    }
    const QJsonValue url = reply.value(QStringLiteral("remoteURL"));
    // This has to follow the duckdns group, so that the fallback uses a domain that arrived in
    // this same reply.
    facts.remoteURL = url.isString() ? url.toString() : QStringLiteral("https://") + facts.duckDNSDomain;
    return facts;
}

} // namespace ondrel::formats
