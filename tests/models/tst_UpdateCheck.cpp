/*
 * Drives the update check of AppState against small HTTP feeds on loopback and judges it by the
 * status text, the number of requests that arrive and the stored date of the last check. A test
 * first gives a manually started state its version and feed address, then starts a check by hand
 * or through the once-a-day path, and waits for the text to leave "Checking…". Feeds and state
 * share one thread, so replies move only while a waiting macro or processEvents() runs the event
 * loop. That is why texts compared straight after a call show what the call itself set.
 */
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "support/AppStateTestAccess.h"
#include "support/PeakMemory.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
namespace keys = ondrel::keys;

namespace {

// An upper bound, since the waiting macros return as soon as their condition holds. It has to stay
// well above the one-second deadline that some rows set, or the wait would end before the check
// does.
constexpr int waitMs = 20'000;
const QString checking = QStringLiteral("Checking…");
const QString invalid = QStringLiteral("Update feed returned an invalid response.");
// The clock handed to the state in the once-a-day tests. Being fixed, it lets rows sit exactly on
// the boundary of a day and lets the stored date be compared for equality.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000);

// The start of a reply naming version 2.0, open inside a "notes" member, and what closes it.
const QByteArray openReply = "{\"version\": \"2.0\", \"notes\": \"";
// Ends the string and the object, so head, fill and this form well-formed JSON with a usable
// version. A refusal of such a reply therefore comes from its size and not from its syntax.
const QByteArray replyClose = "\"}";

// A reply naming `version`, written as it stands in the JSON text.
QByteArray feedReply(const QByteArray &version)
{
    return "{\"version\": \"" + version + "\"}";
}

// A release feed on loopback: answers every GET with one status and body, and counts them.
// While held, requests wait unanswered until release().
class StandInFeed : public QTcpServer {
public:
    StandInFeed(int status, QByteArray body, QByteArray contentType = "application/json")
        : m_status(status), m_body(std::move(body)), m_contentType(std::move(contentType))
    {
        // No port is given, so the system picks a free one, which url() reads back from the
        // server.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time. The sockets are children of the server and live until it is destroyed.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may come in pieces, so the bytes are gathered per socket until the
                    // blank line that ends the headers. A GET has no body, so that line also ends
                    // the request.
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    // Counted before the hold is looked at, so tests can wait for a held request
                    // to arrive before they act on it.
                    ++requests;
                    if (!m_held)
                        answer(socket);
                });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/release.json").arg(serverPort()); }
    void hold() { m_held = true; }
    void release()
    {
        m_held = false;
        // keys() returns a list of its own, which matters because answer() removes entries from
        // the hash during the loop. A client that has gone in the meantime leaves a valid pointer
        // behind, as nothing here deletes its socket.
        for (QTcpSocket *socket : m_pending.keys())
            answer(socket);
    }

    int requests = 0;

private:
    void answer(QTcpSocket *socket)
    {
        m_pending.remove(socket);
        socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " Reply\r\nContent-Type: " + m_contentType
                      + "\r\nContent-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n"
                      + m_body);
        // Closes only after the queued bytes are written, so a body of several megabytes is not
        // cut short from this end.
        socket->disconnectFromHost();
    }

    int m_status;
    QByteArray m_body;
    QByteArray m_contentType;
    bool m_held = false;
    // What has been received so far on each socket that is still without an answer; answer() takes
    // the socket out, so release() cannot reply to it a second time.
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// A feed whose reply is declared whole up front and then sent in pieces: as fast as the reader
// takes them, one byte now and then, or never.
class StreamingFeed : public QTcpServer {
public:
    enum class Pace { flood, trickle, silent };

    StreamingFeed(Pace pace, QByteArray head, qint64 fillSize, QByteArray tail)
        : m_pace(pace), m_head(std::move(head)), m_fillSize(fillSize), m_tail(std::move(tail))
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // Deleting the socket also ends its trickle timer, which is its child, and the
                // connections that use it as context.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The buffer and the flag belong to the feed and not to a connection: one
                    // request is answered, and later ones get no reply.
                    m_request += socket->readAll();
                    if (m_request.contains("\r\n\r\n") && !m_answering)
                        answer(socket);
                });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/release.json").arg(serverPort()); }

    // Public so that a test can tell a transfer that was moving from one that never began.
    qint64 filled = 0;  // bytes of the fill sent so far

private:
    void answer(QTcpSocket *socket)
    {
        m_answering = true;
        // The connection stays open without a single byte sent, so the reader's own deadline has
        // to end the check.
        if (m_pace == Pace::silent)
            return;
        // The full length is announced before the fill is sent. For the 256 MB row that is 29
        // bytes of head, 268,435,456 of fill and 2 of tail, 268,435,487 together.
        const qint64 length = m_head.size() + m_fillSize + m_tail.size();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + m_head);
        if (m_pace == Pace::trickle) {
            // One byte every 50 ms is about twenty within the one-second deadline. A limit that
            // started afresh with each byte would not expire here, so the row tells a total
            // deadline from an idle one.
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] { send(socket, 1); });
            timer->start(50);
            return;
        }
        // Only a little is ever queued here, so that the feed's own memory stays small.
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
            // A piece of 64 KiB is added only below 256 KiB, so less than 320 KiB of the fill
            // waits in the socket's queue at a time.
            if (socket->bytesToWrite() < 256 * 1024)
                send(socket, 64 * 1024);
        });
        send(socket, 64 * 1024);
    }

    void send(QTcpSocket *socket, qint64 most)
    {
        // The timer and bytesWritten keep calling after the reader has left or the fill is
        // complete. Without this return the tail would be written again on each of those calls.
        if (socket->state() != QAbstractSocket::ConnectedState || filled == m_fillSize)
            return;
        // Trims the last piece to what is left, so the bytes sent agree with the announced length
        // and `filled` lands exactly on the fill size, which the test for the end relies on.
        const qint64 count = std::min(most, m_fillSize - filled);
        socket->write(QByteArray(count, 'x'));
        filled += count;
        if (filled == m_fillSize) {
            socket->write(m_tail);
            socket->disconnectFromHost();
        }
    }

    Pace m_pace;
    QByteArray m_head;
    qint64 m_fillSize;
    QByteArray m_tail;
    QByteArray m_request;
    bool m_answering = false;
};

// The line expected when no request can be made, for example "Development build 0.1.0 · update
// feed not configured yet".
QString notConfigured(const QString &version)
{
    return QStringLiteral("Development build ") + version + QStringLiteral(" · update feed not configured yet");
}

} // namespace

// Qt Test runs a slot ending in _data first and then calls the slot of the same name once for each
// row, with init() before every call.
class TestUpdateCheck : public QObject {
    Q_OBJECT

private slots:
    // Needed before each row because the once-a-day tests leave a date in the settings, which
    // would decide whether the next row checks.
    void init() { ondrel::test::storeSettings(); }

    void reportsTheFeedsAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        // The version the state is told it has, which the feed's version is compared with.
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("expected");

        const QByteArray json = "application/json";
        QTest::newRow("equal") << 200 << QByteArray(R"({"version": "1.4.0"})") << json << QStringLiteral("1.4.0")
                               << QStringLiteral("Ondrel 1.4.0 is up to date.");
        QTest::newRow("different") << 200 << QByteArray(R"({"version": "1.5.0", "notes": "x"})") << json
                                   << QStringLiteral("1.4.0") << QStringLiteral("Ondrel 1.5.0 is available.");
        // A lower version is announced like a higher one: the check asks whether the two texts
        // differ and does not order them.
        QTest::newRow("older") << 200 << QByteArray(R"({"version": "1.3.9"})") << json << QStringLiteral("1.4.0")
                               << QStringLiteral("Ondrel 1.3.9 is available.");
        // Turned into text, the number would equal the running version and read as up to date. The
        // row requires a JSON string instead.
        QTest::newRow("a number") << 200 << QByteArray(R"({"version": 1.4})") << json << QStringLiteral("1.4") << invalid;
        QTest::newRow("HTML error page") << 503 << QByteArray("<html><body>Service Unavailable</body></html>")
                                         << QByteArray("text/html") << QStringLiteral("1.4.0") << invalid;
        QTest::newRow("HTML with success status") << 200 << QByteArray("<!doctype html><p>Moved</p>")
                                                  << QByteArray("text/html") << QStringLiteral("1.4.0") << invalid;
        QTest::newRow("empty body") << 200 << QByteArray() << json << QStringLiteral("1.4.0") << invalid;
        // What the feed names goes on screen: only a plain version of a sensible length does.
        QTest::newRow("version of 8 MB") << 200 << feedReply(QByteArray(8 << 20, '9'))
                                         << json << QStringLiteral("1.4.0") << invalid;
        // The reply is short and well-formed, so the refusal can only come from the length of the
        // version, 65 characters.
        QTest::newRow("version too long") << 200 << feedReply(QByteArray(65, '9'))
                                          << json << QStringLiteral("1.4.0") << invalid;
        QTest::newRow("markup in the version") << 200 << QByteArray(R"({"version": "<a href=x>2.0</a>"})") << json
                                               << QStringLiteral("1.4.0") << invalid;
        // 2 << 20 is 2,097,152 bytes of notes around a valid version "2.0", twice the mebibyte
        // that a check reads.
        QTest::newRow("reply past the size limit")
            << 200 << openReply + QByteArray(2 << 20, 'x') + replyClose << json
            << QStringLiteral("1.4.0") << invalid;
        // Together with the 503 row this shows that the body decides and not the HTTP status: a
        // readable version is reported even with a 404.
        QTest::newRow("error status with a feed body still read")
            << 404 << QByteArray(R"({"version": "2.0"})") << json << QStringLiteral("1.4.0")
            << QStringLiteral("Ondrel 2.0 is available.");
    }

    void reportsTheFeedsAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, running);
        QFETCH(QString, expected);

        StandInFeed feed(status, body, contentType);
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setBuild(state, running, feed.url());
        state.checkForUpdates();
        // Set within the call itself, as no events have run that could have brought an answer.
        QCOMPARE(state.updateStatusText(), checking);
        // Waits for any change and compares afterwards, so a wrong answer fails at once and shows
        // its text instead of using up the whole wait.
        QTRY_VERIFY_WITH_TIMEOUT(state.updateStatusText() != checking, waitMs);
        QCOMPARE(state.updateStatusText(), expected);
        QCOMPARE(feed.requests, 1);
    }

    void closedPortIsATransportError()
    {
        quint16 port = 0;
        {
            // Listening for a moment finds a free port, and the end of the scope closes it again,
            // so the check meets a port where nobody listens. The number must be read before that.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setBuild(state, QStringLiteral("1.4.0"),
                                     QStringLiteral("http://127.0.0.1:%1/release.json").arg(port));
        state.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(state.updateStatusText() != checking, waitMs);
        const QString text = state.updateStatusText();
        QVERIFY2(text.startsWith(QStringLiteral("Update check failed: ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(text));
    }

    // A feed that floods, trickles or stays silent: the check reads at most a mebibyte and ends
    // by its one deadline, however the bytes come.
    void hostileFeedsCannotHoldTheCheck_data()
    {
        QTest::addColumn<StreamingFeed::Pace>("pace");
        QTest::addColumn<qint64>("fillSize");
        // Gives the check one second. The flood row keeps the normal limit, so its result has to
        // come from the amount of data.
        QTest::addColumn<bool>("shortDeadline");
        QTest::addColumn<QString>("expected");

        const QString timedOut = QStringLiteral("Update check failed: The request timed out.");
        // The casts give the values the column's type, qint64, which Qt Test requires to match
        // exactly.
        QTest::newRow("reply of 256 MB as fast as it is read")
            << StreamingFeed::Pace::flood << (qint64(256) << 20) << false << invalid;
        QTest::newRow("one byte now and then") << StreamingFeed::Pace::trickle << (qint64(1) << 30) << true << timedOut;
        QTest::newRow("never answering") << StreamingFeed::Pace::silent << qint64(0) << true << timedOut;
    }

    void hostileFeedsCannotHoldTheCheck()
    {
        QFETCH(StreamingFeed::Pace, pace);
        QFETCH(qint64, fillSize);
        QFETCH(bool, shortDeadline);
        QFETCH(QString, expected);

        StreamingFeed feed(pace, openReply, fillSize, replyClose);
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setBuild(state, QStringLiteral("1.4.0"), feed.url());
        if (shortDeadline)
            AppStateTestAccess::setUpdateCheckTimeLimit(state, std::chrono::seconds(1));
        // Set up before the check so that the rise covers it. The feed runs in the same process
        // and counts too, yet 64 MiB stays far below the 256 MiB that holding the whole reply
        // would take.
        ondrel::test::PeakMemoryRise memory;
        state.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(state.updateStatusText() != checking, waitMs);
        QCOMPARE(state.updateStatusText(), expected);
        if (pace == StreamingFeed::Pace::trickle)
            QVERIFY(feed.filled > 0);
        if (memory.isMeasuring())
            QCOMPARE_LT(memory.riseMiB(), 64);
    }

    void withoutAUsableFeedNothingIsAsked_data()
    {
        QTest::addColumn<QString>("feedURL");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no feed configured") << QString() << QStringLiteral("0.1.0") << notConfigured(QStringLiteral("0.1.0"));
        // With an empty version the word "Development" takes its place, so the line reads
        // "Development build Development".
        QTest::newRow("no version either") << QString() << QString() << notConfigured(QStringLiteral("Development"));
        QTest::newRow("not an absolute address") << QStringLiteral("releases/latest.json") << QStringLiteral("0.1.0")
                                                 << notConfigured(QStringLiteral("0.1.0"));
        // The bracket of the IPv6 host is not closed, so the text cannot be parsed as a URL. It is
        // treated like having no feed and does not end in a transport error.
        QTest::newRow("not a valid address") << QStringLiteral("http://[::1/feed") << QStringLiteral("0.1.0")
                                             << notConfigured(QStringLiteral("0.1.0"));
    }

    void withoutAUsableFeedNothingIsAsked()
    {
        QFETCH(QString, feedURL);
        QFETCH(QString, version);
        QFETCH(QString, expected);

        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setBuild(state, version, feedURL);
        state.checkForUpdates();
        QCOMPARE(state.updateStatusText(), expected);
    }

    // The address compiled into this build: a default build has none.
    void theBuildsOwnFeedAddress()
    {
        if (!QStringLiteral(ONDREL_UPDATE_FEED_URL).isEmpty())
            QSKIP("This build was configured with a release feed.");
        // setBuild() is left out on purpose here, so the state keeps the version and address it
        // was compiled with.
        AppState state(nullptr, AppState::Startup::manual);
        state.checkForUpdates();
        QCOMPARE(state.updateStatusText(), notConfigured(QStringLiteral(ONDREL_VERSION)));
    }

    void automaticCheckAtMostOnceADay_data()
    {
        QTest::addColumn<QVariant>("stored");  // invalid: no value
        QTest::addColumn<bool>("checks");

        QTest::newRow("never checked") << QVariant() << true;
        // A value that is not a date counts as no date, so a damaged setting cannot block the
        // automatic check.
        QTest::newRow("stored value not a date") << QVariant(QStringLiteral("yesterday")) << true;
        QTest::newRow("ten days ago") << QVariant(now.addDays(-10)) << true;
        // The boundary belongs to the checking side: 86,400 seconds are enough and 86,399 in the
        // next row are not.
        QTest::newRow("exactly a day ago") << QVariant(now.addSecs(-86'400)) << true;
        QTest::newRow("a second short of a day") << QVariant(now.addSecs(-86'399)) << false;
        QTest::newRow("an hour ago") << QVariant(now.addSecs(-3'600)) << false;
        QTest::newRow("just now") << QVariant(now) << false;
        // The time since the last check is then minus three days, which is less than a day, so no
        // check is made.
        QTest::newRow("in the future") << QVariant(now.addDays(3)) << false;
    }

    void automaticCheckAtMostOnceADay()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, checks);

        if (stored.isValid())
            ondrel::test::storeSettings({{QString(keys::lastUpdateCheck), stored}});
        StandInFeed feed(200, R"({"version": "9.9"})");
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setBuild(state, QStringLiteral("1.0"), feed.url());
        AppStateTestAccess::setNow(state, now);
        AppStateTestAccess::checkForUpdatesIfDue(state);

        if (checks) {
            QCOMPARE(state.updateStatusText(), checking);
            QTRY_COMPARE_WITH_TIMEOUT(state.updateStatusText(), QStringLiteral("Ondrel 9.9 is available."), waitMs);
            QCOMPARE(feed.requests, 1);
            // The date comes from the clock set above and not from the real time, so it can be
            // compared exactly.
            QCOMPARE(state.userDefaults().date(keys::lastUpdateCheck), std::optional<QDateTime>(now));
        } else {
            QCOMPARE(state.updateStatusText(), QStringLiteral("Not checked"));
            QCOMPARE(feed.requests, 0);
            QCOMPARE(state.userDefaults().date(keys::lastUpdateCheck), std::optional<QDateTime>(stored.toDateTime()));
        }
    }

    // The date is taken before the check, so a failing feed is not asked again at every launch.
    void dateStoredWhenTheCheckFails()
    {
        StandInFeed feed(200, "not json");
        {
            AppState state(nullptr, AppState::Startup::manual);
            AppStateTestAccess::setBuild(state, QStringLiteral("1.0"), feed.url());
            AppStateTestAccess::setNow(state, now);
            AppStateTestAccess::checkForUpdatesIfDue(state);
            QTRY_COMPARE_WITH_TIMEOUT(state.updateStatusText(), invalid, waitMs);
            QCOMPARE(state.userDefaults().date(keys::lastUpdateCheck), std::optional<QDateTime>(now));
        }
        // A second state on the same settings plays the next launch. One hour is less than a day,
        // so the date left by the failed check alone keeps it from asking.
        AppState relaunched(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setBuild(relaunched, QStringLiteral("1.0"), feed.url());
        AppStateTestAccess::setNow(relaunched, now.addSecs(3'600));
        AppStateTestAccess::checkForUpdatesIfDue(relaunched);
        QCOMPARE(relaunched.updateStatusText(), QStringLiteral("Not checked"));
        QCOMPARE(feed.requests, 1);
    }

    void secondLaunchWithinADayChecksOnlyByHand()
    {
        StandInFeed feed(200, R"({"version": "1.0"})");
        {
            AppState first(nullptr, AppState::Startup::manual);
            AppStateTestAccess::setBuild(first, QStringLiteral("1.0"), feed.url());
            AppStateTestAccess::setNow(first, now);
            AppStateTestAccess::checkForUpdatesIfDue(first);
            QTRY_COMPARE_WITH_TIMEOUT(first.updateStatusText(), QStringLiteral("Ondrel 1.0 is up to date."), waitMs);
        }
        AppState second(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setBuild(second, QStringLiteral("1.0"), feed.url());
        AppStateTestAccess::setNow(second, now.addSecs(7'200));
        AppStateTestAccess::checkForUpdatesIfDue(second);
        QCOMPARE(feed.requests, 1);
        // A check by hand ignores the daily limit and leaves the date alone, as the last
        // comparison shows: it is still `now`, not two hours later.
        second.checkForUpdates();
        QTRY_COMPARE_WITH_TIMEOUT(second.updateStatusText(), QStringLiteral("Ondrel 1.0 is up to date."), waitMs);
        QCOMPARE(feed.requests, 2);
        QCOMPARE(second.userDefaults().date(keys::lastUpdateCheck), std::optional<QDateTime>(now));
    }

    // Repeated presses: "Checking…" stays until the first answer, then each answer overwrites.
    void overlappingChecksEachReport()
    {
        StandInFeed feed(200, R"({"version": "2.0"})");
        feed.hold();
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setBuild(state, QStringLiteral("2.0"), feed.url());
        state.checkForUpdates();
        state.checkForUpdates();
        // Both requests have to reach the feed, so a second press is not dropped while the first
        // is still waiting.
        QTRY_COMPARE_WITH_TIMEOUT(feed.requests, 2, waitMs);
        QCOMPARE(state.updateStatusText(), checking);
        feed.release();
        QTRY_COMPARE_WITH_TIMEOUT(state.updateStatusText(), QStringLiteral("Ondrel 2.0 is up to date."), waitMs);
    }

    // An answer that arrives after the state is gone changes nothing and does not crash.
    void answerAfterTheStateIsGone()
    {
        StandInFeed feed(200, R"({"version": "2.0"})");
        feed.hold();
        auto state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setBuild(*state, QStringLiteral("1.0"), feed.url());
        state->checkForUpdates();
        // The request must have reached the feed before the state is destroyed; otherwise no
        // answer would be outstanding and the test would show nothing.
        QTRY_COMPARE_WITH_TIMEOUT(feed.requests, 1, waitMs);
        state.reset();
        feed.release();
        QCoreApplication::processEvents();
        QCOMPARE(feed.requests, 1);
    }
};

ONDREL_TEST_MAIN(TestUpdateCheck)
#include "tst_UpdateCheck.moc"
