#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace ondrel::formats {

// The placeholder of a network fact the backend did not report.
inline const QString notDetected = QStringLiteral("Not detected");

// What the backend's "status" command says about the outside world.
struct RemoteFacts {
    bool adminConfigured = false;
    QString adminUsername = QStringLiteral("admin");
    bool duckDNSConfigured = false;
    QString duckDNSDomain;
    QString duckDNSResolvedIP = QStringLiteral("Not checked");
    QString lanIPAddress = notDetected;
    QString localHostname = notDetected;
    QString publicIPAddress = notDetected;
    QString routerGateway = notDetected;
    bool caddyInstalled = false;
    bool caddyRunning = false;
    QString caddyPath;
    QString remoteURL;

    friend bool operator==(const RemoteFacts &, const RemoteFacts &) = default;
};

// The value when it is a non-empty string, else "Not detected"; no trimming.
QString display(const QJsonValue &value);

// The facts after a status reply: a group that is absent or not an object keeps its facts; a
// group that is present resets what it leaves out. None when the reply's "ok" is not true.
std::optional<RemoteFacts> applyStatusReply(const QJsonObject &reply, RemoteFacts facts);

} // namespace ondrel::formats
