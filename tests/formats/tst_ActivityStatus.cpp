/*
 * Checks how recentViewerSessions turns the bytes of a sessions file and a given time into the
 * list of sessions to show. The helpers build such files as text around one fixed time, so a
 * session's age in seconds decides whether it counts as recent. Qt Test runs a _data method first
 * and then its test once per row, with the columns passed by name through QFETCH. The tests cover
 * which files and elements are accepted, the order of the result, times too large for a date, and
 * the defaults for absent or mistyped members.
 */
#include "formats/ActivityStatus.h"
#include "support/TestEnvironment.h"

using ondrel::ActiveViewerSession;
using ondrel::formats::recentViewerSessions;

namespace {

// Passed in place of the clock, so that the limits at 299 and 300 seconds give the same answer on
// every run.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// Pastes the text between the array brackets unchanged: callers write the commas between elements
// and can add things that are no session, such as the 7 below.
QByteArray sessionsFile(const QByteArray &sessions)
{
    return R"({"sessions": [)" + sessions + "]}";
}

// The age is subtracted from now, so a negative one lies ahead: -60 writes 1700000060.000. The
// extra text lands inside the object after lastSeen and must start with its own comma. Nothing is
// escaped.
QByteArray session(const QByteArray &username, double secondsAgo, const QByteArray &extra = {})
{
    return R"({"username": ")" + username + R"(", "ip": "192.168.1.20", "lastSeen": )"
        + QByteArray::number(now.toSecsSinceEpoch() - secondsAgo, 'f', 3) + extra + "}";
}

QStringList usernames(const QList<ActiveViewerSession> &sessions)
{
    QStringList names;
    for (const ActiveViewerSession &item : sessions)
        names << item.username;
    return names;
}

} // namespace

// A Q_OBJECT class defined in a .cpp file needs the .moc file included at the end.
class TestActivityStatus : public QObject {
    Q_OBJECT

private slots:
    void acceptsRecentWellFormedSessions_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("listed");

        QTest::newRow("missing file") << QByteArray() << QStringList();
        QTest::newRow("not JSON") << QByteArray("sessions") << QStringList();
        // The same session is listed when it stands in a sessions array, so the outer shape alone
        // empties this list.
        QTest::newRow("not an object") << QByteArray("[" + session("ana", 1) + "]") << QStringList();
        QTest::newRow("no sessions") << QByteArray("{}") << QStringList();
        QTest::newRow("sessions not an array") << QByteArray(R"({"sessions": {"ana": 1}})") << QStringList();
        QTest::newRow("one element not an object drops all")
            << sessionsFile(session("ana", 1) + ", 7") << QStringList();
        // The limit is exclusive: a lastSeen of 1699999701 is listed, 1699999700 is not.
        QTest::newRow("299 s ago is listed") << sessionsFile(session("ana", 299)) << QStringList{"ana"};
        QTest::newRow("300 s ago is not") << sessionsFile(session("ana", 300)) << QStringList();
        QTest::newRow("in the future is listed") << sessionsFile(session("ana", -60)) << QStringList{"ana"};
        // lastSeen equals now here, so the absent ip is the reason for the skip. Unlike the 7
        // above, an object lacking a member does not cost the others their place.
        QTest::newRow("without ip skipped, others kept")
            << sessionsFile(R"({"username": "ana", "lastSeen": 1700000000}, )" + session("ben", 5))
            << QStringList{"ben"};
        QTest::newRow("username not a string")
            << sessionsFile(R"({"username": 4, "ip": "10.0.0.2", "lastSeen": 1700000000})") << QStringList();
        QTest::newRow("lastSeen as text")
            << sessionsFile(R"({"username": "ana", "ip": "10.0.0.2", "lastSeen": "1700000000"})") << QStringList();
        QTest::newRow("newest first")
            << sessionsFile(session("old", 200) + ", " + session("new", 10) + ", " + session("mid", 100))
            << QStringList{"new", "mid", "old"};
        // Both sessions of 30 s ago carry 1699999970.000. The newest stands last in the file, so
        // the list has to be sorted, and by a sort that leaves equal elements in their order.
        QTest::newRow("equal times keep file order")
            << sessionsFile(session("first", 30) + ", " + session("second", 30) + ", " + session("newer", 2))
            << QStringList{"newer", "first", "second"};
    }

    void acceptsRecentWellFormedSessions()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, listed);
        QCOMPARE(usernames(recentViewerSessions(bytes, now)), listed);
    }

    // However far in the future a session's time lies, it shows as a moment later than now and
    // than the sessions listed after it: the date agrees with the order.
    void farFutureTimesShowInTheFuture_data()
    {
        QTest::addColumn<QByteArray>("lastSeen");
        QTest::newRow("beyond 64-bit milliseconds") << QByteArray("1e16");
        // This many seconds are 9223372036854776000 ms, 193 more than the largest signed 64-bit
        // number.
        QTest::newRow("just beyond 64-bit milliseconds") << QByteArray("9223372036854776");
        QTest::newRow("beyond any date") << QByteArray("1e300");
    }

    void farFutureTimesShowInTheFuture()
    {
        QFETCH(QByteArray, lastSeen);
        const QList<ActiveViewerSession> sessions = recentViewerSessions(
            sessionsFile(session("soon", -60) + R"(, {"username": "far", "ip": "10.0.0.2", "lastSeen": )" + lastSeen + "}"),
            now);
        // The inner parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(usernames(sessions), (QStringList{"far", "soon"}));
        QVERIFY(sessions.at(0).lastSeen.isValid());
        QVERIFY2(sessions.at(0).lastSeen > sessions.at(1).lastSeen, qPrintable(sessions.at(0).lastSeen.toString()));
        // The huge time beside it must not shift an ordinary one.
        QCOMPARE(sessions.at(1).lastSeen, now.addSecs(60));
    }

    void readsEveryFieldWithItsDefault()
    {
        const QList<ActiveViewerSession> sessions = recentViewerSessions(
            sessionsFile(session("ana", 20, R"(, "bytesSent": 123456789012, "role": "admin", "remote": true,)"
                                            R"( "state": "Watching", "title": "Heat", "quality": "medium")")
                         + ", "
                         + session("ben", 40, R"(, "bytesSent": "12", "role": 1, "remote": "yes", "state": null)")),
            now);
        QCOMPARE(sessions.size(), 2);

        const ActiveViewerSession &full = sessions.at(0);
        QCOMPARE(full.username, QStringLiteral("ana"));
        QCOMPARE(full.ip, QStringLiteral("192.168.1.20"));
        QCOMPARE(full.role, QStringLiteral("admin"));
        QVERIFY(full.remote);
        QCOMPARE(full.state, QStringLiteral("Watching"));
        QCOMPARE(full.title, QStringLiteral("Heat"));
        QCOMPARE(full.quality, QStringLiteral("medium"));
        // Larger than 32 bits can hold, so a narrower conversion on the way would show.
        QCOMPARE(full.bytesSent, quint64(123456789012));
        QCOMPARE(full.lastSeen, now.addSecs(-20));

        // ben's members have the wrong type (text for bytesSent and remote, a number for role,
        // null for state), while title and quality are absent; both cases end in defaults.
        const ActiveViewerSession &defaults = sessions.at(1);
        QCOMPARE(defaults.role, QStringLiteral("viewer"));
        QVERIFY(!defaults.remote);
        QCOMPARE(defaults.state, QStringLiteral("Browsing"));
        QCOMPARE(defaults.title, QString());
        QCOMPARE(defaults.quality, QString());
        QCOMPARE(defaults.bytesSent, quint64(0));
    }
};

ONDREL_TEST_MAIN(TestActivityStatus)
#include "tst_ActivityStatus.moc"
