/*
 * Checks the values a diagnostics view model derives from application state. Each test publishes
 * values into a fresh AppState, builds a model from it with Model::make, and compares the model's
 * fields with expected text, flags and rows. A slot whose name ends in _data fills a table for the
 * slot of the same name, which Qt Test runs once per row. The state lives from init to cleanup,
 * with its own temporary data folder and a fixed clock that the viewer ages are measured against.
 * The log test differs from the others: it writes files and waits for a refresh of the state to
 * read them.
 */
#include "models/AppState.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "views/diagnostics/DiagnosticsViewModel.h"

#include <QApplication>

using namespace ondrel;
using Model = DiagnosticsViewModel;
using platform::Paths;

// A table column and the QFETCH that reads it match types through Qt's meta-type system, so the
// list and optional types used as columns below are declared to it here.
Q_DECLARE_METATYPE(QList<ActiveViewerSession>)
Q_DECLARE_METATYPE(QList<Model::ViewerRow>)
Q_DECLARE_METATYPE(QList<FolderAvailability>)
Q_DECLARE_METATYPE(QList<Model::FolderRow>)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QDateTime>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Every date of the tables: a local time, shown in the C locale as "14 Mar 2026 09:26:41".
const QDateTime testedAt(QDate(2026, 3, 14), QTime(9, 26, 41));
// Spelled out by hand instead of being formatted from testedAt, so a change in the model's date
// format makes the comparisons fail.
const QString testedAtText = QStringLiteral("14 Mar 2026 09:26:41");
// The instant init gives to the state as its current time. Ages in the viewer tables count back
// from it: 90 seconds ago is 20:58:30.
const QDateTime now(QDate(2026, 3, 14), QTime(21, 0, 0));

// A larger secondsAgo means an older session. Since lastSeen is derived from the same fixed time
// the state uses, a session meant to be 89 seconds old is exactly that old however slowly the test
// runs.
ActiveViewerSession session(const QString &username, const QString &ip, const QString &state, const QString &title,
                            const QString &quality, bool remote, int secondsAgo)
{
    ActiveViewerSession result;
    result.username = username;
    result.ip = ip;
    result.state = state;
    result.title = title;
    result.quality = quality;
    result.remote = remote;
    result.lastSeen = now.addSecs(-secondsAgo);
    return result;
}

Model::ViewerRow viewerRow(const QString &username, const QString &ip, bool streaming, const QString &detail,
                           bool remote)
{
    return {username + u'|' + ip,
            streaming,
            streaming ? QStringLiteral("play.circle.fill") : QStringLiteral("person.crop.circle"),
            username,
            detail,
            remote ? QStringLiteral("Remote") : QStringLiteral("Local"),
            ip};
}

// Numbering starts at 1 and does not depend on count, so a shorter list is always the beginning of
// a longer one with the same stem; the health table relies on this. The first line for "Heat" is
// "Heat 1 (2001) — a.mkv, b.mkv". The stem must hold no place marker such as %1, since the second
// arg call would replace it.
QStringList numberedLines(const QString &stem, int count)
{
    QStringList lines;
    for (int line = 1; line <= count; ++line)
        lines << QStringLiteral("%1 %2 (2001) — a.mkv, b.mkv").arg(stem).arg(line);
    return lines;
}

// Returns the value of the first fact with this label. A missing label gives a text naming it, so
// a renamed row shows up in the failed comparison under the label that was looked for. Row order
// is not checked here; networkRowsInOrder does that.
QString factValue(const Model &model, const QString &label)
{
    for (const Model::Fact &fact : model.networkFacts) {
        if (fact.label == label)
            return fact.value;
    }
    return QStringLiteral("<no row %1>").arg(label);
}

} // namespace

// Qt Test calls init before and cleanup after each table row, so a row never sees values published
// by an earlier one. The private slots are found through the meta-object, which is why Q_OBJECT is
// required, while publish and backend stay outside the slots section and are not run as tests.
class TestDiagnosticsViewModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Grows by one in each init and is never reset, which keeps the folder names distinct within
    // the one temporary directory: data-1, data-2 and so on. Log files left by one row are
    // therefore out of reach of the next.
    int m_round = 0;
    // Null except between init and cleanup.
    std::unique_ptr<AppState> m_state;

    // T is deduced from the property and V separately from the value. With one shared parameter,
    // passing a named variable would deduce a reference type for the value and a plain type for
    // the property, and the call would not compile.
    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

    // Built from the data folder at each call, so it follows the override of the current round.
    // Call it after init has set that override.
    QString backend() const { return Paths::dataFolder() + QStringLiteral("/Backend"); }

private slots:
    // The expected dates contain the English month name "Mar". Fixing the default locale before
    // the first test keeps text formatted with it independent of the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // The folder override comes before the state is constructed, so a path looked up during
    // construction already lies in the temporary directory. The clock is set last because it needs
    // the constructed state.
    void init()
    {
        Paths::setDataFolderOverride(m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(++m_round)));
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
        AppStateTestAccess::setNow(*m_state, now);
    }

    // The reverse order of init: the state is destroyed while the override still holds, so a path
    // it looks up during destruction still leads to the temporary folder.
    void cleanup()
    {
        m_state.reset();
        Paths::setDataFolderOverride({});
    }

    // The tiles and the actions that need the server.
    void tilesAndActionsFollowTheServer_data()
    {
        // The values streamed into a row must follow the order and the types of these columns. The
        // "server only" row separates the two flags: the actions must be enabled there although
        // the gateway is stopped.
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<QString>("cache");
        QTest::newRow("both stopped") << false << false << "Calculating…";
        QTest::newRow("server only") << true << false << "1.5 MB";
        QTest::newRow("both running") << true << true << "0 bytes";
    }

    // The two running flags are published separately, so a tile or action wired to the wrong one
    // fails in the "server only" row, where they differ.
    void tilesAndActionsFollowTheServer()
    {
        QFETCH(bool, server);
        QFETCH(bool, gateway);
        QFETCH(QString, cache);
        publish(m_state->serverRunning, server);
        publish(m_state->caddyRunning, gateway);
        publish(m_state->cacheSizeText, cache);
        const Model model = Model::make(*m_state);
        const auto running = [](bool on) { return on ? QStringLiteral("Running") : QStringLiteral("Stopped"); };
        // The last field of the first two tiles repeats the running flag, while the cache tile
        // expects true in each row, even with both services stopped. Its text is expected to
        // arrive unchanged.
        QCOMPARE(model.tiles, (QList<Model::Tile>{{"server.rack", "Server", running(server), server},
                                                  {"lock.shield", "HTTPS", running(gateway), gateway},
                                                  {"externaldrive", "Cache", cache, true}}));
        // Both actions depend on the server flag alone; the gateway has no part in them.
        QCOMPARE(model.rescanEnabled, server);
        QCOMPARE(model.restartEnabled, server);
    }

    // Compares the whole list in one go, so adding, dropping, renaming or moving a row fails here.
    // The value tests that use factValue would not notice a moved row.
    void networkRowsInOrder()
    {
        publish(m_state->lanIPAddress, QStringLiteral("192.168.1.20"));
        publish(m_state->localHostname, QStringLiteral("studio.local"));
        publish(m_state->routerGateway, QStringLiteral("192.168.1.1"));
        publish(m_state->publicIPAddress, QStringLiteral("81.2.69.160"));
        publish(m_state->duckDNSConfigured, true);
        publish(m_state->duckDNSDomain, QStringLiteral("home.duckdns.org"));
        publish(m_state->duckDNSResolvedIP, QStringLiteral("81.2.69.160"));
        publish(m_state->remoteURL, QStringLiteral("https://home.duckdns.org"));
        // The installed flag is left unpublished: a running gateway is enough for the "Running"
        // text expected below.
        publish(m_state->caddyRunning, true);
        publish(m_state->activeTranscodeText, QStringLiteral("1 active · Medium"));
        const Model model = Model::make(*m_state);
        QCOMPARE(model.networkFacts,
                 (QList<Model::Fact>{{"Computer LAN IP", "192.168.1.20"},
                                     {"mDNS / .local hostname", "studio.local"},
                                     {"Default gateway / router", "192.168.1.1"},
                                     {"Public / external IP", "81.2.69.160"},
                                     {"DuckDNS hostname", "home.duckdns.org"},
                                     {"DuckDNS resolves to", "81.2.69.160"},
                                     {"Remote HTTPS URL", "https://home.duckdns.org"},
                                     {"HTTPS gateway", "Running on private TCP 8443"},
                                     {"Backend listener", m_state->backendListenerDescription()},
                                     {"Live transcoding", "1 active · Medium"},
                                     {"Expected router mapping", "Public TCP 443 → 192.168.1.20:8443"},
                                     {"HTTPS address test", "Not tested this session"},
                                     {"External mobile-data test", "Not yet confirmed"}}));
        // After the LAN facts, and after the mapping.
        QCOMPARE(Model::networkDividersAfter, (QList<int>{3, 10}));
    }

    void networkValuesFollowTheFacts_data()
    {
        // The rows cover the four combinations of the installed and running flags. Running decides
        // first; the installed flag matters only when the gateway is not running, where it chooses
        // between "Ready, not running" and "Not prepared".
        QTest::addColumn<bool>("duckDNSConfigured");
        QTest::addColumn<QString>("remoteURL");
        QTest::addColumn<bool>("caddyInstalled");
        QTest::addColumn<bool>("caddyRunning");
        QTest::addColumn<QString>("hostname");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("gateway");

        QTest::newRow("nothing prepared") << false << "" << false << false << "Not configured" << "Not configured"
                                          << "Not prepared";
        QTest::newRow("gateway installed, not running") << true << "https://home.duckdns.org" << true << false
                                                        << "home.duckdns.org" << "https://home.duckdns.org"
                                                        << "Ready, not running";
        // The address row asks only for an address, whatever the name says.
        QTest::newRow("name without an address") << true << "" << true << true << "home.duckdns.org"
                                                 << "Not configured" << "Running on private TCP 8443";
        // Pins the precedence: a gateway that runs is reported as running even though its
        // installed flag is false.
        QTest::newRow("running without the installed flag") << false << "" << false << true << "Not configured"
                                                            << "Not configured" << "Running on private TCP 8443";
    }

    void networkValuesFollowTheFacts()
    {
        QFETCH(bool, duckDNSConfigured);
        QFETCH(QString, remoteURL);
        QFETCH(bool, caddyInstalled);
        QFETCH(bool, caddyRunning);
        QFETCH(QString, hostname);
        QFETCH(QString, url);
        QFETCH(QString, gateway);
        publish(m_state->duckDNSConfigured, duckDNSConfigured);
        // The domain is published in each row, also where duckDNSConfigured is false. "Not
        // configured" must therefore come from the flag, not from an empty domain.
        publish(m_state->duckDNSDomain, QStringLiteral("home.duckdns.org"));
        publish(m_state->remoteURL, remoteURL);
        publish(m_state->caddyInstalled, caddyInstalled);
        publish(m_state->caddyRunning, caddyRunning);
        const Model model = Model::make(*m_state);
        QCOMPARE(factValue(model, "DuckDNS hostname"), hostname);
        QCOMPARE(factValue(model, "Remote HTTPS URL"), url);
        QCOMPARE(factValue(model, "HTTPS gateway"), gateway);
    }

    void testDescriptions_data()
    {
        // The HTTPS outcome is optional because it has three states: empty for not tested, true
        // for responded, false for failed. The external test has just a confirmed flag, so it
        // knows no failed state.
        QTest::addColumn<std::optional<bool>>("httpsSucceeded");
        QTest::addColumn<std::optional<QDateTime>>("httpsDate");
        QTest::addColumn<bool>("externalConfirmed");
        QTest::addColumn<std::optional<QDateTime>>("externalDate");
        QTest::addColumn<QString>("httpsText");
        QTest::addColumn<QString>("externalText");
        // Typed constants, because a streamed value must have exactly the type of its column; a
        // bare std::nullopt or bool would not match. For the same reason the outcomes below are
        // wrapped as std::optional<bool>(true).
        const std::optional<bool> none;
        const std::optional<QDateTime> noDate;
        const std::optional<QDateTime> date = testedAt;

        QTest::newRow("nothing tested") << none << noDate << false << noDate << "Not tested this session"
                                        << "Not yet confirmed";
        // A date without an outcome belongs to no test of this session.
        QTest::newRow("date without an outcome") << none << date << false << date << "Not tested this session"
                                                 << "Not yet confirmed";
        // With an outcome but no date, the text is the bare word, without a trailing bullet.
        QTest::newRow("responded, no date") << std::optional<bool>(true) << noDate << true << noDate << "Responded"
                                            << "Confirmed working";
        // A failed test keeps its date as well: "Failed • 14 Mar 2026 09:26:41". The external text
        // takes the same form, with its own wording.
        QTest::newRow("failed with a date") << std::optional<bool>(false) << date << true << date
                                            << "Failed • " + testedAtText << "Confirmed working • " + testedAtText;
        // The two tests are judged separately: a dated HTTPS success leaves the external test
        // unconfirmed.
        QTest::newRow("responded with a date") << std::optional<bool>(true) << date << false << noDate
                                               << "Responded • " + testedAtText << "Not yet confirmed";
    }

    // Both descriptions come from one model, so each row also shows that the outcome and date of
    // one test do not leak into the text of the other.
    void testDescriptions()
    {
        QFETCH(std::optional<bool>, httpsSucceeded);
        QFETCH(std::optional<QDateTime>, httpsDate);
        QFETCH(bool, externalConfirmed);
        QFETCH(std::optional<QDateTime>, externalDate);
        QFETCH(QString, httpsText);
        QFETCH(QString, externalText);
        publish(m_state->lastHTTPSAddressTestSucceeded, httpsSucceeded);
        publish(m_state->lastHTTPSAddressTestDate, httpsDate);
        publish(m_state->externalAccessConfirmed, externalConfirmed);
        publish(m_state->externalAccessConfirmedDate, externalDate);
        const Model model = Model::make(*m_state);
        QCOMPARE(factValue(model, "HTTPS address test"), httpsText);
        QCOMPARE(factValue(model, "External mobile-data test"), externalText);
    }

    void viewers_data()
    {
        QTest::addColumn<QList<ActiveViewerSession>>("sessions");
        QTest::addColumn<QString>("transcode");
        QTest::addColumn<QString>("countText");
        QTest::addColumn<QList<Model::ViewerRow>>("rows");
        QTest::addColumn<std::optional<QString>>("transcodeLine");

        // "Idle" turns into an empty optional, meaning no transcoding line, and not into a line
        // with empty text.
        QTest::newRow("no viewers") << QList<ActiveViewerSession>{} << "Idle" << "0 active"
                                    << QList<Model::ViewerRow>{} << std::optional<QString>();
        // State, title and quality are joined by " · " to form the detail. At 5 seconds old the
        // session counts as active.
        QTest::newRow("one streaming viewer")
            << QList<ActiveViewerSession>{session("ana", "81.2.69.160", "Streaming", "Heat", "Medium", true, 5)}
            << "1 active · Medium" << "1 active"
            << QList<Model::ViewerRow>{viewerRow("ana", "81.2.69.160", true, "Streaming · Heat · Medium", true)}
            << std::optional<QString>("1 active · Medium");
        // Only "Streaming" itself plays; a state alone has no separator; 90 seconds ago no longer counts.
        QTest::newRow("three viewers")
            << QList<ActiveViewerSession>{session("ana", "192.168.1.30", "streaming", "Heat", "", false, 10),
                                          session("ben", "81.2.69.161", "Browsing", "", "", true, 89),
                                          session("cy", "192.168.1.31", "Streaming", "", "Original", false, 90)}
            << "Idle" << "2 active"
            << QList<Model::ViewerRow>{viewerRow("ana", "192.168.1.30", false, "streaming · Heat", false),
                                       viewerRow("ben", "81.2.69.161", false, "Browsing", true),
                                       viewerRow("cy", "192.168.1.31", true, "Streaming · Original", false)}
            << std::optional<QString>();
        // Sessions past the limit, here 91 and 240 seconds old, drop out of the count but keep
        // their rows. A session without state, title and quality gets an empty detail with no
        // separators. The transcoding line does not depend on the count: it still appears with 0
        // active viewers.
        QTest::newRow("all seen long ago")
            << QList<ActiveViewerSession>{session("ana", "192.168.1.30", "", "", "", false, 91),
                                          session("ben", "192.168.1.32", "Paused", "Alien", "Low", false, 240)}
            << "2 active · Original" << "0 active"
            << QList<Model::ViewerRow>{viewerRow("ana", "192.168.1.30", false, "", false),
                                       viewerRow("ben", "192.168.1.32", false, "Paused · Alien · Low", false)}
            << std::optional<QString>("2 active · Original");
        // Only the exact word means idle.
        QTest::newRow("transcoder text in lower case") << QList<ActiveViewerSession>{} << "idle" << "0 active"
                                                       << QList<Model::ViewerRow>{} << std::optional<QString>("idle");
    }

    // The count, the rows and the transcoding line are compared separately because they follow
    // different rules: age affects the count but not the list, and the transcoding line comes from
    // its own text.
    void viewers()
    {
        QFETCH(QList<ActiveViewerSession>, sessions);
        QFETCH(QString, transcode);
        QFETCH(QString, countText);
        QFETCH(QList<Model::ViewerRow>, rows);
        QFETCH(std::optional<QString>, transcodeLine);
        publish(m_state->activeViewerSessions, sessions);
        publish(m_state->activeTranscodeText, transcode);
        const Model model = Model::make(*m_state);
        QCOMPARE(model.activeViewersText, countText);
        QCOMPARE(model.viewers, rows);
        QCOMPARE(model.transcode, transcodeLine);
    }

    void health_data()
    {
        QTest::addColumn<QStringList>("issues");
        QTest::addColumn<QStringList>("duplicates");
        QTest::addColumn<bool>("healthy");
        QTest::addColumn<QStringList>("shownDuplicates");
        QTest::addColumn<std::optional<QString>>("more");

        // These lists share their beginning, so twelve doubles as the expected visible part of
        // both thirteen and twenty.
        const QStringList twelve = numberedLines("Heat", 12);
        const QStringList thirteen = numberedLines("Heat", 13);
        const QStringList twenty = numberedLines("Heat", 20);
        QTest::newRow("healthy") << QStringList{} << QStringList{} << true << QStringList{} << std::optional<QString>();
        // One or more issues are enough for an unhealthy result; duplicates are not needed for it.
        QTest::newRow("issues without duplicates")
            << QStringList{"1 indexed movie file is currently unavailable", "1 movie has no cached poster"}
            << QStringList{} << false << QStringList{} << std::optional<QString>();
        QTest::newRow("one duplicate") << QStringList{"1 possible duplicate title/year entry"}
                                       << QStringList{"Heat (1995) — Heat.mkv, HEAT.mkv"} << false
                                       << QStringList{"Heat (1995) — Heat.mkv, HEAT.mkv"} << std::optional<QString>();
        // The upper edge of what is shown in full: with 12 lines nothing is cut, and the "more"
        // text stays an empty optional instead of reading "+ 0".
        QTest::newRow("exactly twelve") << QStringList{"12 possible duplicate title/year entries"} << twelve << false
                                        << twelve << std::optional<QString>();
        // The first size that is cut: 13 lines leave 12 visible and 13 - 12 = 1 for the "more"
        // text.
        QTest::newRow("thirteen") << QStringList{"13 possible duplicate title/year entries"} << thirteen << false
                                  << twelve << std::optional<QString>("+ 1 more duplicate groups");
        // The remainder is counted from the full list: 20 - 12 = 8. The issue text still names 20,
        // since issues are passed on unchanged.
        QTest::newRow("twenty") << QStringList{"20 possible duplicate title/year entries"} << twenty << false << twelve
                                << std::optional<QString>("+ 8 more duplicate groups");
    }

    // The summary is the same in each row while healthy varies, so healthy cannot be derived from
    // the summary text.
    void health()
    {
        QFETCH(QStringList, issues);
        QFETCH(QStringList, duplicates);
        QFETCH(bool, healthy);
        QFETCH(QStringList, shownDuplicates);
        QFETCH(std::optional<QString>, more);
        publish(m_state->libraryHealthIssues, issues);
        publish(m_state->libraryHealthSummary, QStringLiteral("Summary"));
        publish(m_state->libraryDuplicateDetails, duplicates);
        const Model model = Model::make(*m_state);
        QCOMPARE(model.healthSummary, QStringLiteral("Summary"));
        QCOMPARE(model.healthy, healthy);
        QCOMPARE(model.healthIssues, issues);
        QCOMPARE(model.duplicateLines, shownDuplicates);
        QCOMPARE(model.moreDuplicates, more);
    }

    void library_data()
    {
        QTest::addColumn<int>("movies");
        QTest::addColumn<std::optional<QDateTime>>("scanned");
        QTest::addColumn<QList<FolderAvailability>>("folders");
        QTest::addColumn<QString>("indexed");
        QTest::addColumn<QString>("lastScan");
        QTest::addColumn<QList<Model::FolderRow>>("rows");

        // The availability flag decides both the icon and the word. The path is expected
        // unchanged, including its upper-case letters.
        const Model::FolderRow available{"/media/films", true, "externaldrive.fill.badge.checkmark", "Available"};
        const Model::FolderRow missing{"/media/usb/Films", false, "externaldrive.badge.exclamationmark", "Unavailable"};
        // An empty library still gives a number, "0", whereas a missing scan date is replaced by a
        // phrase.
        QTest::newRow("nothing yet") << 0 << std::optional<QDateTime>() << QList<FolderAvailability>{} << "0"
                                     << "Not yet scanned" << QList<Model::FolderRow>{};
        // Plain digits, without a group separator.
        QTest::newRow("scanned, two folders")
            << 1234 << std::optional<QDateTime>(testedAt)
            << QList<FolderAvailability>{{"/media/films", true}, {"/media/usb/Films", false}} << "1234" << testedAtText
            << QList<Model::FolderRow>{available, missing};
    }

    void library()
    {
        QFETCH(int, movies);
        QFETCH(std::optional<QDateTime>, scanned);
        QFETCH(QList<FolderAvailability>, folders);
        QFETCH(QString, indexed);
        QFETCH(QString, lastScan);
        QFETCH(QList<Model::FolderRow>, rows);
        // Builds a list of that many default-constructed movies, 1234 in the second row. Their
        // contents do not matter, because only the length of the list is compared here.
        publish(m_state->libraryMovies, QList<LibraryMovie>(movies));
        publish(m_state->lastLibraryScanDate, scanned);
        publish(m_state->folderAvailability, folders);
        const Model model = Model::make(*m_state);
        QCOMPARE(model.moviesIndexed, indexed);
        QCOMPARE(model.lastScan, lastScan);
        QCOMPARE(model.folders, rows);
    }

    void message_data()
    {
        // An optional column, so that no message stays distinct from a message with empty text.
        QTest::addColumn<std::optional<QString>>("message");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("set") << std::optional<QString>("Library cache cleared. Ondrel is rebuilding it from your movie folders.");
    }

    // The message must reach the model as it is, including its absence.
    void message()
    {
        QFETCH(std::optional<QString>, message);
        publish(m_state->diagnosticsMessage, message);
        QCOMPARE(Model::make(*m_state).message, message);
    }

    // The log text as a real gathering reads it from the backend folder: the server's tail, then
    // the gateway's, one blank line apart; a missing or empty log is left out.
    void logTails_data()
    {
        // Three cases have to be told apart: an invalid QVariant for no file, an empty string for
        // a file of no bytes, and text. A plain QString column could not carry the first one
        // clearly. The contents are wrapped in QVariant explicitly, since a bare literal would be
        // streamed as a QString and not match the column.
        QTest::addColumn<QVariant>("serverLog");   // invalid: no file
        QTest::addColumn<QVariant>("gatewayLog");
        QTest::addColumn<QString>("text");
        // The server log keeps its final newline and two more are placed between the logs, which
        // makes three in a row in the expected text.
        QTest::newRow("both logs") << QVariant("server up\nscan done\n") << QVariant("gateway started\n")
                                   << "server up\nscan done\n\n\ngateway started\n";
        // With one log there is nothing to separate, so no newlines are added after it.
        QTest::newRow("gateway log missing") << QVariant("server up\n") << QVariant() << "server up\n";
        QTest::newRow("server log missing") << QVariant() << QVariant("gateway started\n") << "gateway started\n";
        // Here the file exists with no content. It must count as left out, or the text would begin
        // with the separator.
        QTest::newRow("server log empty") << QVariant("") << QVariant("gateway started\n") << "gateway started\n";
        // With neither log the text is a fixed sentence, not an empty string.
        QTest::newRow("no logs") << QVariant() << QVariant() << "No recent log output.";
    }

    // Runs the real route from disk to model: write the logs into this round's backend folder,
    // start a refresh, wait until the published text changes, then compare it.
    void logTails()
    {
        QFETCH(QVariant, serverLog);
        QFETCH(QVariant, gatewayLog);
        QFETCH(QString, text);
        // The files have to be in place before the refresh starts, since it is the refresh that
        // reads them. An empty but valid value still creates a file.
        if (serverLog.isValid())
            test::writeFile(backend() + QStringLiteral("/ondrel-server.log"), serverLog.toString().toUtf8());
        if (gatewayLog.isValid())
            test::writeFile(backend() + QStringLiteral("/ondrel-caddy.log"), gatewayLog.toString().toUtf8());
        // The first value differs from every expected one, so the wait sees the run's result.
        publish(m_state->diagnosticsLogText, QStringLiteral("before the run"));
        m_state->refreshDiagnostics();
        // Keeps the event loop turning while it polls, so a result delivered to this thread
        // through events can arrive. A new model is built on each try because a model made earlier
        // would keep its old text.
        QTRY_VERIFY(Model::make(*m_state).logText != QStringLiteral("before the run"));
        QCOMPARE(Model::make(*m_state).logText, text);
        // Blocks until the pool has finished its tasks, so none of them is still running when
        // cleanup destroys the state and drops the folder override.
        platform::utilityPool()->waitForDone();
    }
};

// The moc include has to follow the class, because a Q_OBJECT class defined in a .cpp file needs
// its generated code compiled in the same unit, after its definition.
ONDREL_TEST_MAIN(TestDiagnosticsViewModel)
#include "tst_DiagnosticsViewModel.moc"
