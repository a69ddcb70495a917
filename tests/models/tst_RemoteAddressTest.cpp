/*
 * Checks how AppState tests its own remote address and how it remembers that access from outside
 * was confirmed. A test publishes an address, calls testRemoteAccess(), lets the event loop run
 * until isTestingRemoteAccess() turns false, and then compares the outcome, its date, the message
 * and the error flag. The servers are local: one answers with a chosen status, others stay silent,
 * present a self-signed certificate or have already closed. The confirmation tests read the
 * settings back through a second state and a fresh store.
 */
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
namespace keys = ondrel::keys;

namespace {

// Upper limit for a single wait. The silent rows pass only if the state's own time-out fires
// within these 20 seconds.
constexpr int waitMs = 20'000;
const QString successLine = QStringLiteral("HTTPS address responded successfully from this computer. Test once from "
                                           "your phone on mobile data, then confirm that external test below.");
const QString unexpectedLine = QStringLiteral("The HTTPS address responded unexpectedly. Check the remote setup status "
                                              "and router rule.");
// Starts with the full stop because the reason for the failure is placed directly in front of it.
const QString transportEnd = QStringLiteral(". If local setup is green, check DuckDNS and your router's TCP 443 "
                                            "forwarding rule.");

// Answers every request on loopback with one status line and an empty body.
class StatusServer : public QTcpServer {
public:
    explicit StatusServer(int status) : m_status(status)
    {
        // No port is given, so the system picks a free one and the tests ask serverPort() for it.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A blank line ends the headers of an HTTP request; until one arrives there is
                    // nothing to answer.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // For status 503 the first line reads "HTTP/1.1 503 Status". The zero length
                    // tells the client not to wait for a body.
                    socket->write(QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(m_status)
                                  + " Status\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closes after the pending bytes are written, so the answer is not cut off.
                    socket->disconnectFromHost();
                });
            }
        });
    }

private:
    int m_status;
};

} // namespace

class TestRemoteAddressTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_certificates;

    static QString address(quint16 port, const QString &scheme = QStringLiteral("http"))
    {
        return QStringLiteral("%1://localhost:%2").arg(scheme).arg(port);
    }

private slots:
    void init() { ondrel::test::storeSettings(); }

    // With no address the call ends at once: it reports an error, but the last result and its date
    // stay unset, because nothing was tested.
    void emptyAddressAsksForOne()
    {
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.remoteURL, QString());
        state.testRemoteAccess();
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>(QStringLiteral("Configure the remote address first.")));
        QVERIFY(state.remoteActionIsError());
        QVERIFY(!state.isTestingRemoteAccess());
        QCOMPARE(state.lastHTTPSAddressTestSucceeded(), std::optional<bool>());
        QCOMPARE(state.lastHTTPSAddressTestDate(), std::optional<QDateTime>());
    }

    // Success runs from 200 to 399; the rows 199 and 400 sit just outside it.
    void statusCodes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("399") << 399 << true;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("503") << 503 << false;
        QTest::newRow("199") << 199 << false;
    }

    void statusCodes()
    {
        QFETCH(int, status);
        QFETCH(bool, succeeded);
        StatusServer server(status);
        AppState state(nullptr, AppState::Startup::manual);
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        AppStateTestAccess::setNow(state, now);
        AppStateTestAccess::publish(state.remoteURL, address(server.serverPort()));
        // An old message and a raised error flag are planted so that the test can see the message
        // go at the start and the flag change with the outcome.
        AppStateTestAccess::publish(state.remoteActionMessage, QStringLiteral("earlier line"));
        AppStateTestAccess::publish(state.remoteActionIsError, true);

        state.testRemoteAccess();
        // The server runs on this same thread and cannot answer before the event loop turns, so
        // the test is certain to be still in progress here.
        QVERIFY(state.isTestingRemoteAccess());
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>());
        QVERIFY(state.remoteActionIsError());  // kept until the outcome
        QTRY_VERIFY_WITH_TIMEOUT(!state.isTestingRemoteAccess(), waitMs);
        QCOMPARE(state.lastHTTPSAddressTestSucceeded(), std::optional<bool>(succeeded));
        QCOMPARE(state.lastHTTPSAddressTestDate(), std::optional<QDateTime>(now));
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>(succeeded ? successLine : unexpectedLine));
        QCOMPARE(state.remoteActionIsError(), !succeeded);
    }

    void transportErrors_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("scheme");
        // The reason in the line; empty for the platform's own description.
        QTest::addColumn<QString>("reason");
        const QString timedOut = QStringLiteral("The request timed out");
        // With https the connection opens but the TLS handshake gets no reply; with http it is the
        // request that goes unanswered. Both must end in the same words.
        QTest::newRow("silent port") << QStringLiteral("silent") << QStringLiteral("https") << timedOut;
        QTest::newRow("silent web server") << QStringLiteral("silent") << QStringLiteral("http") << timedOut;
        QTest::newRow("untrusted self-signed certificate") << QStringLiteral("self-signed") << QStringLiteral("https")
                                                           << QString();
        QTest::newRow("nothing listening") << QStringLiteral("closed") << QStringLiteral("https") << QString();
    }

    void transportErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QString, scheme);
        QFETCH(QString, reason);
        // Accepts every connection and never answers.
        QTcpServer silent;
        // Both servers are declared outside the branches so that the one in use keeps listening
        // until the function ends.
        QSslServer selfSigned;
        QString url;
        if (kind == QStringLiteral("silent")) {
            QVERIFY(silent.listen(QHostAddress::LocalHost));
            url = address(silent.serverPort(), scheme);
        } else if (kind == QStringLiteral("self-signed")) {
            const QString key = m_certificates.filePath(QStringLiteral("key.pem"));
            const QString certificate = m_certificates.filePath(QStringLiteral("certificate.pem"));
            QProcess openssl;
            openssl.setStandardOutputFile(QProcess::nullDevice());
            openssl.setStandardErrorFile(QProcess::nullDevice());
            // The key is written without a passphrase so that it can be loaded below, and the
            // certificate names localhost, which leaves its missing trust as the objection.
            openssl.start(QStringLiteral("/usr/bin/openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                           QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("1"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                           QStringLiteral("subjectAltName=DNS:localhost")});
            QVERIFY(openssl.waitForFinished(waitMs));
            QCOMPARE(openssl.exitCode(), 0);
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            // fromPath() returns a list; value(0) yields a null certificate instead of failing
            // when the list is empty.
            tls.setLocalCertificate(QSslCertificate::fromPath(certificate).value(0));
            QFile keyFile(key);
            QVERIFY(keyFile.open(QIODevice::ReadOnly));
            tls.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
            selfSigned.setSslConfiguration(tls);
            QVERIFY(selfSigned.listen(QHostAddress::LocalHost));
            url = address(selfSigned.serverPort(), scheme);
        } else {
            // The probe server closes at the end of this block, so url keeps a port that was free
            // a moment ago and on which nothing listens now.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            url = address(probe.serverPort(), scheme);
        }

        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.remoteURL, url);
        state.testRemoteAccess();
        QTRY_VERIFY_WITH_TIMEOUT(!state.isTestingRemoteAccess(), waitMs);
        // A failed connection counts as a test with result false, unlike the empty address, which
        // leaves the result unset.
        QCOMPARE(state.lastHTTPSAddressTestSucceeded(), std::optional<bool>(false));
        QVERIFY(state.remoteActionIsError());
        const QString line = state.remoteActionMessage().value_or(QString());
        // The address without "/login", and the platform's reason between the fixed parts.
        const QString start = QStringLiteral("Could not reach ") + url + QStringLiteral(" from this computer: ");
        QVERIFY2(line.startsWith(start) && line.endsWith(transportEnd), qPrintable(line));
        // The line must be longer than its two fixed parts together, which proves that some reason
        // stands between them even where its wording is left to the platform.
        QVERIFY2(line.size() > start.size() + transportEnd.size(), qPrintable(line));
        if (!reason.isEmpty())
            QCOMPARE(line, start + reason + transportEnd);
    }

    // Confirming twice, 90 seconds apart, has to move the date to the later moment rather than
    // keep the first.
    void confirmationIsRemembered()
    {
        AppState state(nullptr, AppState::Startup::manual);
        const QDateTime first(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        const QDateTime later = first.addSecs(90);
        for (const QDateTime &when : {first, later}) {
            AppStateTestAccess::setNow(state, when);
            state.confirmExternalAccessWorked();
            QVERIFY(state.externalAccessConfirmed());
            QCOMPARE(state.externalAccessConfirmedDate(), std::optional<QDateTime>(when));
        }
        QCOMPARE(state.remoteActionMessage(),
                 std::optional<QString>(QStringLiteral("External access confirmed from mobile data. Ondrel will now "
                                                       "report remote access as working.")));
        QVERIFY(!state.remoteActionIsError());
        {
            // A second state shares no memory with the first, so what it reports must have come
            // from the stored settings.
            AppState relaunched(nullptr, AppState::Startup::manual);
            QVERIFY(relaunched.externalAccessConfirmed());
            QCOMPARE(relaunched.externalAccessConfirmedDate(), std::optional<QDateTime>(later));
        }

        AppStateTestAccess::publish(state.remoteActionMessage, QStringLiteral("earlier line"));
        for (int round = 0; round < 2; ++round) {  // clearing what is already clear still writes
            state.clearExternalAccessConfirmation();
            QVERIFY(!state.externalAccessConfirmed());
            QCOMPARE(state.externalAccessConfirmedDate(), std::optional<QDateTime>());
            ondrel::platform::SettingsStore stored;
            // Clearing leaves the flag stored as false but removes the date. contains() is needed
            // because boolValue() alone might not tell a stored false from a missing key.
            QVERIFY(stored.contains(keys::externalAccessConfirmed));
            QVERIFY(!stored.boolValue(keys::externalAccessConfirmed));
            QVERIFY(!stored.contains(keys::externalAccessConfirmedDate));
        }
        // Clearing the confirmation must leave the message line alone, unlike confirming, which
        // replaces it.
        QCOMPARE(state.remoteActionMessage(), std::optional<QString>(QStringLiteral("earlier line")));
    }
};

ONDREL_TEST_MAIN(TestRemoteAddressTest)
#include "tst_RemoteAddressTest.moc"
