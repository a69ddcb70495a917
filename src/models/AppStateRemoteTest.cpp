// The test of the public HTTPS address from this computer, and the owner's confirmation that
// remote access works from outside.
#include "AppState.h"

#include "SettingsKeys.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace ondrel {
namespace {

constexpr int addressTestTimeoutMs = 8000;

// The reason shown when the address could not be reached. Qt ends a request whose transfer
// time-out passes as if it were cancelled, and nothing else cancels this one, so a cancelled
// request is one that timed out.
QString unreachableReason(const QNetworkReply &reply)
{
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The request timed out");
    default:
        return reply.errorString();
    }
}

} // namespace

void AppState::testRemoteAccess()
{
    const QUrl url(remoteURL() + QStringLiteral("/login"), QUrl::StrictMode);
    if (remoteURL().isEmpty() || !url.isValid()) {
        remoteActionMessage.set(QStringLiteral("Configure the remote address first."));
        remoteActionIsError.set(true);
        return;
    }
    isTestingRemoteAccess.set(true);
    remoteActionMessage.set(std::nullopt);

    // Certificates are verified as Qt does by default: an untrusted one is a transport error.
    QNetworkRequest request(url);
    request.setTransferTimeout(addressTestTimeoutMs);
    QNetworkReply *reply = network()->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        applyRemoteAccessTestOutcome(*reply);
    });
}

void AppState::applyRemoteAccessTestOutcome(const QNetworkReply &reply)
{
    isTestingRemoteAccess.set(false);
    lastHTTPSAddressTestDate.set(m_now());
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() && reply.error() != QNetworkReply::NoError) {
        lastHTTPSAddressTestSucceeded.set(false);
        remoteActionMessage.set(QStringLiteral("Could not reach %1 from this computer: %2. If local setup is green, "
                                               "check DuckDNS and your router's TCP 443 forwarding rule.")
                                    .arg(remoteURL(), unreachableReason(reply)));
        remoteActionIsError.set(true);
        return;
    }
    const int code = status.isValid() ? status.toInt() : 0;
    if (code >= 200 && code <= 399) {
        lastHTTPSAddressTestSucceeded.set(true);
        remoteActionMessage.set(QStringLiteral("HTTPS address responded successfully from this computer. Test once "
                                               "from your phone on mobile data, then confirm that external test "
                                               "below."));
        remoteActionIsError.set(false);
        return;
    }
    lastHTTPSAddressTestSucceeded.set(false);
    remoteActionMessage.set(QStringLiteral("The HTTPS address responded unexpectedly. Check the remote setup status "
                                           "and router rule."));
    remoteActionIsError.set(true);
}

void AppState::confirmExternalAccessWorked()
{
    const QDateTime now = m_now();
    externalAccessConfirmed.set(true);
    externalAccessConfirmedDate.set(now);
    m_defaults.set(keys::externalAccessConfirmed, true);
    m_defaults.set(keys::externalAccessConfirmedDate, now);
    remoteActionMessage.set(QStringLiteral("External access confirmed from mobile data. Ondrel will now report "
                                           "remote access as working."));
    remoteActionIsError.set(false);
}

void AppState::clearExternalAccessConfirmation()
{
    externalAccessConfirmed.set(false);
    externalAccessConfirmedDate.set(std::nullopt);
    m_defaults.set(keys::externalAccessConfirmed, false);
    m_defaults.remove(keys::externalAccessConfirmedDate);
}

} // namespace ondrel
