/*
 * Fetches one URL and blocks until it has an answer or gives up, returning status, error text and
 * body together. A local event loop drives the request, so a running QCoreApplication is needed.
 */
#pragma once

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace ondrel::test {

struct Fetched {
    int status = 0;
    QString error;
    QByteArray body;
};

// One GET that trusts only the given authority's root certificate (none: nothing is trusted).
inline Fetched fetchTrusting(const QString &url, const QString &rootCertificate)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request{QUrl(url)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(rootCertificate));
    request.setSslConfiguration(tls);
    request.setTransferTimeout(5000);
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after ten seconds even when data keeps trickling in, which the transfer
    // timeout alone would allow.
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // The status is 0 when no HTTP answer came, as after a failed handshake.
    Fetched result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->errorString(),
                   reply->readAll()};
    delete reply;
    return result;
}

} // namespace ondrel::test
