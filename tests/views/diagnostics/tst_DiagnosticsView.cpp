/*
 * Shows the Diagnostics section in a real main window and checks what its tiles, cards, log pane
 * and buttons make of a given application state. A test usually shows the screen, publishes values
 * straight into the state, calls settle and then reads the widgets. The order matters, because
 * showing the screen starts refreshes whose results could replace values published too early. The
 * tests of gathering and of the backend instead put files or the backend itself in the data folder
 * first and let the screen read them. The fake desktop lives for the whole run, the window and
 * state for one test row.
 */
#include "design/Contrast.h"
#include "design/Divider.h"
#include "design/OndrelButton.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "design/SheetScrim.h"
#include "design/SymbolLabel.h"
#include "models/AppState.h"
#include "platform/Background.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/BackendTestSwitches.h"
#include "support/FakeDesktop.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/ViewFixtures.h"
#include "views/diagnostics/DiagnosticsLogPane.h"
#include "views/diagnostics/DiagnosticsRows.h"
#include "views/diagnostics/DiagnosticsView.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QScrollArea>
#include <QPushButton>
#include <QScrollBar>
#include <QUuid>

using namespace ondrel;
using design::OndrelPalette;
using Model = DiagnosticsViewModel;
using platform::ColorScheme;
using platform::Paths;

// Lets the list be a column of the viewersCard table. The macro has to stand at global scope,
// outside the namespace below.
Q_DECLARE_METATYPE(QList<ActiveViewerSession>)

namespace {

// The exact text that rebuildAsksFirst expects after a rebuild; publishBusyState puts the same
// line into the pictures.
const QString rebuildMessage = QStringLiteral("Library cache cleared. Ondrel is rebuilding it from your movie folders.");

QString screenshotFolder()
{
    // The tests run from <build>/tests; the pictures go to <build>/screenshots.
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    // Saving a picture does not create folders, so the folder is made before its path is handed
    // out.
    QDir().mkpath(folder);
    return folder;
}

QColor textColor(const QWidget *widget)
{
    // WindowText is the role a label draws its text with. Reading it from the palette gives the
    // exact colour, where drawn pixels would be blended at the edges of the letters.
    return widget->palette().color(QPalette::WindowText);
}

// Whether the widget, as drawn, has clearly green pixels (a symbol's strokes).
bool drawsGreen(QWidget *widget)
{
    // A known format with plain alpha, so the thresholds below mean the same on every platform.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Green must lead both other channels by more than 60: (50, 200, 90) leads by 150 and
            // 110 and counts, while a grey such as (120, 120, 120) leads by nothing. The alpha
            // limit leaves out faint edge pixels.
            if (pixel.alpha() > 200 && pixel.green() > pixel.red() + 60 && pixel.green() > pixel.blue() + 60)
                return true;
        }
    }
    return false;
}

// Whether every character of the font is as wide as every other.
bool isMonospaced(const QFont &font)
{
    // Four narrow letters are measured against four wide ones. In a proportional font the two
    // widths differ clearly, so equal widths are taken as proof for the whole font.
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QStringLiteral("iiii")) == metrics.horizontalAdvance(QStringLiteral("WWWW"));
}

// Builds a session in one expression for tables and lists. The time last seen is judged against
// the state's clock, so callers give it relative to the moment they pass to setNow.
ActiveViewerSession session(const QString &username, const QString &ip, const QString &state, const QString &title,
                            const QString &quality, bool remote, const QDateTime &lastSeen)
{
    ActiveViewerSession result;
    result.username = username;
    result.ip = ip;
    result.state = state;
    result.title = title;
    result.quality = quality;
    result.remote = remote;
    result.lastSeen = lastSeen;
    return result;
}

LibraryMovie movie(const QString &id, const QString &title, const QString &year, const QString &sourcePath)
{
    // The file name is cut from the path, so ".../movies-1/Heat.mkv" gives "Heat.mkv" and the two
    // cannot disagree. Nothing here touches the disk; a test that wants the file to exist writes
    // it itself.
    LibraryMovie result;
    result.id = id;
    result.title = title;
    result.year = year;
    result.filename = QFileInfo(sourcePath).fileName();
    result.sourcePath = sourcePath;
    return result;
}

QStringList duplicateLines(int count)
{
    QStringList lines;
    for (int line = 1; line <= count; ++line)
        lines << QStringLiteral("Night Train %1 (1959) — night-train-%1.mkv, Night Train %1.mp4").arg(line);
    return lines;
}

QByteArray numberedLog(int lines)
{
    QByteArray text;
    for (int line = 1; line <= lines; ++line)
        text += "2026-03-14 09:26:" + QByteArray::number(line % 60).rightJustified(2, '0') + " GET /api/library line "
                + QByteArray::number(line) + '\n';
    return text;
}

} // namespace

// Qt Test runs the private slots; the members above them are helpers. init and cleanup run around
// each row of a table, not just around each function, so no row sees the files, state or window of
// another.
class TestDiagnosticsView : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Counted up by init to name the folders data-1, data-2 and so on under the one temporary
    // root, so files left by one row are out of reach of the next.
    int m_round = 0;
    test::FakeDesktop m_desktop;
    // The moment the state takes as the present. Published dates are offsets from it, which keeps
    // ages exact however long a test runs.
    QDateTime m_now;
    // Declared before the window because the window's views refer to the state and members are
    // destroyed in reverse order. cleanup keeps the same order by hand.
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    // Owned by the window as its central widget, so it is valid only while that window exists.
    ContentView *m_content = nullptr;

    // Sets one value of the state directly, with no server, file or command behind it. Where a
    // refresh gathers the same value, call it after showDiagnostics, or the refresh may replace
    // it.
    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

    // Worked out at each call, since init moves the data folder for every row.
    QString backend() const { return Paths::dataFolder() + QStringLiteral("/Backend"); }
    QString cache() const { return backend() + QStringLiteral("/cache"); }
    // Searches the window's object tree, so the result is null without a window or when the
    // section was not built. Tests check it before use.
    DiagnosticsView *screen() const { return m_window ? m_window->findChild<DiagnosticsView *>() : nullptr; }

    // Lets the two refreshes the screen starts when shown finish and publish.
    void settle()
    {
        // This wait keeps the event loop turning, which the refresh needs in order to report back
        // to this thread.
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->isRefreshingRemoteStatus(), 20'000);
        // Blocks until the workers are finished but delivers no events, so what they posted to
        // this thread is still queued afterwards. The calls below deliver it.
        platform::utilityPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // A second pass, for events that the handlers of the first pass queued themselves, such as
        // layout requests after new text.
        QCoreApplication::processEvents();
    }

    // The Diagnostics section of a fresh window, after its first refreshes.
    DiagnosticsView *showDiagnostics(QSize size = QSize(1100, 720))
    {
        // Chosen before the window is built, so its content comes up with Diagnostics as the
        // section shown.
        m_state->setSelection(Section::diagnostics);
        test::showContent(*m_state, m_window, m_content);
        // showContent always makes a window of 1100 × 720, so another size is applied afterwards;
        // settle then lets the layout catch up.
        m_window->resize(size);
        settle();
        return screen();
    }

    void click(QAbstractButton *button)
    {
        // A simulated click on a hidden or disabled button does nothing and reports nothing.
        // Checking first makes the failure show here and not in some later comparison.
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    QMessageBox *openRebuildConfirmation(DiagnosticsView *view)
    {
        // The click returns while the alert is still open, so the test can inspect it and press
        // its buttons. Were the alert to run its own blocking loop, this line would not return
        // until it closed.
        QTest::mouseClick(view->rebuildButton(), Qt::LeftButton);
        QMessageBox *alert = view->rebuildConfirmation();
        // Failure is reported as null because QVERIFY returns without a value and so cannot be
        // used in a function that returns a pointer. The callers verify the result.
        if (!alert || !QTest::qWaitFor([alert] { return alert->isVisible(); }))
            return nullptr;
        return alert;
    }

    QAbstractButton *alertButton(QMessageBox *alert, const QString &title)
    {
        // The title must match exactly; the result is null when no button has it.
        for (QAbstractButton *button : alert->buttons()) {
            if (button->text() == title)
                return button;
        }
        return nullptr;
    }

    // A backend folder with both logs, the transcoder and viewer files, a cache and movies with
    // a duplicate, as the backend leaves them.
    void writeBackendFiles()
    {
        // More lines than the log pane keeps, so a test can see that the tail is cut.
        test::writeFile(backend() + QStringLiteral("/ondrel-server.log"), numberedLog(200));
        test::writeFile(backend() + QStringLiteral("/ondrel-caddy.log"), "gateway: serving https on :8443\n");
        test::writeFile(backend() + QStringLiteral("/transcode-status.json"), R"({"active": 1, "quality": "medium"})");
        // Twelve seconds before the state's clock, in whole seconds since the epoch, so the viewer
        // still counts as active.
        const QByteArray seen = QByteArray::number(m_now.toSecsSinceEpoch() - 12);
        test::writeFile(backend() + QStringLiteral("/activity-status.json"),
                        R"({"sessions": [{"username": "ana", "ip": "81.2.69.160", "remote": true, "state": "Streaming",
                        "title": "Heat", "quality": "Medium", "lastSeen": )" + seen + "}]}");
        // Only the size matters here, not the content: 1,500,000 bytes read as 1.5 in decimal
        // megabytes, whereas dividing by 1024 twice would give about 1.4.
        test::writeFile(cache() + QStringLiteral("/library.json"), QByteArray(1'500'000, ' '));
    }

    // The backend installed in the data folder, run by the system's Python; a saved DuckDNS name
    // is never looked up (switched off for the whole run), so no query leaves the machine.
    void prepareRealBackend()
    {
        // Points the state at the resources the build supplies; cleanup takes the override back
        // for the next row.
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        // The folder must exist before the link below is made, because QFile::link creates no
        // folders and would fail.
        QDir().mkpath(Paths::dataFolder() + QStringLiteral("/Runtime/python/bin"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppStateTestAccess::pythonPath()));
        AppStateTestAccess::prepareBackend(*m_state);
        AppStateTestAccess::writeBackendConfig(*m_state);
    }

    void publishBusyState()
    {
        // Fills every card at once, with long texts and mixed states, for the pictures and the
        // network card. The values agree with each other: the public address, the resolved DuckDNS
        // address and the remote viewer's address are the same.
        publish(m_state->serverRunning, true);
        // Installed, but caddyRunning is not published with it, which is why the gateway's network
        // row reads "Ready, not running".
        publish(m_state->caddyInstalled, true);
        publish(m_state->cacheSizeText, QStringLiteral("1.5 MB"));
        publish(m_state->lanIPAddress, QStringLiteral("192.168.1.20"));
        publish(m_state->localHostname, QStringLiteral("studio.local"));
        publish(m_state->routerGateway, QStringLiteral("192.168.1.1"));
        publish(m_state->publicIPAddress, QStringLiteral("81.2.69.160"));
        publish(m_state->duckDNSConfigured, true);
        publish(m_state->duckDNSDomain, QStringLiteral("home.duckdns.org"));
        publish(m_state->duckDNSResolvedIP, QStringLiteral("81.2.69.160"));
        publish(m_state->remoteURL, QStringLiteral("https://home.duckdns.org"));
        // An optional holding false means tested and failed, which differs from an empty one. With
        // the date on the next line it becomes the "Failed • ..." row.
        publish(m_state->lastHTTPSAddressTestSucceeded, std::optional<bool>(false));
        publish(m_state->lastHTTPSAddressTestDate, m_now.addSecs(-600));
        publish(m_state->externalAccessConfirmed, true);
        publish(m_state->activeTranscodeText, QStringLiteral("1 active · Medium"));
        // Ages of 5, 40 and 200 seconds, remote and local, with and without a title, so the rows
        // differ in every part.
        publish(m_state->activeViewerSessions,
                QList<ActiveViewerSession>{
                    session("ana", "81.2.69.160", "Streaming", "Heat", "Medium", true, m_now.addSecs(-5)),
                    session("ben", "192.168.1.31", "Browsing", "", "", false, m_now.addSecs(-40)),
                    session("cy", "192.168.1.32", "Paused", "Night Train", "Original", false, m_now.addSecs(-200))});
        publish(m_state->libraryHealthSummary, QStringLiteral("3 areas need attention"));
        publish(m_state->libraryHealthIssues,
                QStringList{"1 indexed movie file is currently unavailable", "13 possible duplicate title/year entries",
                            "4 movies have incomplete year/director/description metadata"});
        // One more than the twelve lines the card shows, so the line counting the rest appears as
        // well.
        publish(m_state->libraryDuplicateDetails, duplicateLines(13));
        // Default-made movies are enough, since the card shows only their number.
        publish(m_state->libraryMovies, QList<LibraryMovie>(1234));
        publish(m_state->lastLibraryScanDate, m_now.addSecs(-3600));
        // One folder of each kind; the long path of the second tests the row in a narrow window.
        publish(m_state->folderAvailability,
                QList<FolderAvailability>{{"/home/owner/Videos/Films", true},
                                          {"/media/owner/Archive Drive/Movies/Collected/Classics and Festivals", false}});
        publish(m_state->diagnosticsLogText, QString::fromUtf8(numberedLog(80)) + "\n\ngateway: serving https on :8443\n");
        publish(m_state->diagnosticsMessage, rebuildMessage);
    }

private slots:
    void initTestCase()
    {
        // Puts the private bus's address into the environment before the first state exists. Qt
        // connects to the session bus once and keeps that connection, so a later change of address
        // would have no effect.
        m_desktop.start();
        // Set in this process's environment, which backend children inherit, so it holds for every
        // test here until the process ends.
        test::backendSwitches::skipNameLookup(true);
    }

    void cleanupTestCase()
    {
        m_desktop.stop();
        Paths::setDataFolderOverride({});
    }

    void init()
    {
        // The folder and the emptied settings come before the state is made below, so it starts
        // with no files and no values from an earlier row.
        Paths::setDataFolderOverride(m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(++m_round)));
        test::storeSettings({});
        // Starts each row in light mode whatever the desktop uses or the previous row chose;
        // screenshots switches to dark for itself.
        ColorScheme::instance().setForcedDark(false);
        m_now = QDateTime::currentDateTime();
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
        // Fixes the state's clock to the same moment that the tests count their offsets from.
        AppStateTestAccess::setNow(*m_state, m_now);
    }

    void cleanup()
    {
        Paths::setResourcesFolderOverride({});
        // The order is needed: the window goes first because its views refer to the state, then
        // the workers finish, and only then is the state destroyed. Qt Test calls this after a
        // failed test too, so an early return leaves nothing behind.
        m_window.reset();
        platform::utilityPool()->waitForDone();
        m_state.reset();
    }

    // A stopped server leaves only the actions that need no server.
    void serverStateEnablesActions_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("stopped") << false;
        QTest::newRow("running") << true;
    }

    void serverStateEnablesActions()
    {
        QFETCH(bool, running);
        DiagnosticsView *view = showDiagnostics();
        QVERIFY(view);
        // Published after the first refreshes, so these flags decide what the tiles show.
        publish(m_state->serverRunning, running);
        publish(m_state->caddyRunning, running);
        settle();

        const QList<DiagnosticsTile *> &tiles = view->tiles();
        // Checked before the tiles are reached by index, which would be out of range in a shorter
        // list.
        QCOMPARE(tiles.size(), 3);
        const QString word = running ? QStringLiteral("Running") : QStringLiteral("Stopped");
        const QColor valueColor = diagnosticsColor(running ? DiagnosticsTone::primary : DiagnosticsTone::secondary);
        // The server and gateway tiles follow the same rule for word and colour, and both flags
        // were published with the same value, so one expectation serves for both.
        for (int index : {0, 1}) {
            QCOMPARE(tiles[index]->valueLabel()->text(), word);
            QCOMPARE(textColor(tiles[index]->valueLabel()), valueColor);
        }
        QCOMPARE(tiles[0]->titleLabel()->text(), QStringLiteral("Server"));
        QCOMPARE(tiles[1]->titleLabel()->text(), QStringLiteral("HTTPS"));
        QCOMPARE(tiles[2]->titleLabel()->text(), QStringLiteral("Cache"));
        // The cache's value is always in the primary style.
        QCOMPARE(textColor(tiles[2]->valueLabel()), diagnosticsColor(DiagnosticsTone::primary));
        // The three tiles share the row equally and are at least 82 high.
        QCOMPARE(tiles[0]->width(), tiles[2]->width());
        // The equal widths and the minimum height come from the layout, which has run because
        // settle delivered the pending events.
        QVERIFY(tiles[0]->height() >= DiagnosticsTile::minimumHeight);

        QCOMPARE(view->rescanButton()->isEnabled(), running);
        QCOMPARE(view->restartButton()->isEnabled(), running);
        QVERIFY(view->revealServerButton()->isEnabled());
        QVERIFY(view->revealCacheButton()->isEnabled());
        QVERIFY(view->rebuildButton()->isEnabled());
        // The row has a third wording, for a gateway that is installed but not running, which
        // networkCardShowsTheFacts covers. Nothing here publishes caddyInstalled, so the stopped
        // case reads "Not prepared".
        QCOMPARE(view->networkRows().at(7)->valueLabel()->text(),
                 running ? QStringLiteral("Running on private TCP 8443") : QStringLiteral("Not prepared"));
    }

    void networkCardShowsTheFacts()
    {
        DiagnosticsView *view = showDiagnostics();
        QVERIFY(view);
        publishBusyState();
        settle();
        QStringList labels;
        QStringList values;
        // Gathers the rows in display order, so the positions below count from 0 and value 7 is
        // the eighth row. Each value is also checked to be selectable, since an owner needs to
        // copy addresses.
        for (DiagnosticsFactRow *row : view->networkRows()) {
            labels << row->label()->text();
            values << row->valueLabel()->text();
            QVERIFY(row->valueLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        // Guards the index 12 used below as well as the number of facts.
        QCOMPARE(labels.size(), 13);
        QCOMPARE(labels.first(), QStringLiteral("Computer LAN IP"));
        QCOMPARE(values.at(0), QStringLiteral("192.168.1.20"));
        QCOMPARE(values.at(6), QStringLiteral("https://home.duckdns.org"));
        QCOMPARE(values.at(7), QStringLiteral("Ready, not running"));
        // The expected date goes through the same formatter as the screen, so the machine's
        // language and time zone do not matter.
        QCOMPARE(values.at(11), QStringLiteral("Failed • ") + Model::dateText(m_now.addSecs(-600)));
        QCOMPARE(values.at(12), QStringLiteral("Confirmed working"));

        // The dividers lie after the fourth and the eleventh row.
        const QList<design::Divider *> dividers = view->networkDividers();
        QCOMPARE(dividers.size(), 2);
        const QList<DiagnosticsFactRow *> &rows = view->networkRows();
        // Rows count from 0, so rows[3] is the fourth. A divider must lie strictly between the
        // tops of the rows around it.
        QVERIFY(dividers[0]->y() > rows[3]->y() && dividers[0]->y() < rows[4]->y());
        QVERIFY(dividers[1]->y() > rows[10]->y() && dividers[1]->y() < rows[11]->y());
    }

    void viewersCard_data()
    {
        QTest::addColumn<QList<ActiveViewerSession>>("sessions");
        QTest::addColumn<QString>("transcode");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<QStringList>("details");

        // Taken here and not from m_now, because Qt Test fills the table before init runs for its
        // rows, when m_now still belongs to an earlier test.
        const QDateTime now = QDateTime::currentDateTime();
        QTest::newRow("no viewers") << QList<ActiveViewerSession>{} << "Idle" << "0 active" << QStringList{}
                                    << QStringList{};
        // The details join state, title and quality with " · "; here all three are present.
        QTest::newRow("one viewer, transcoding")
            << QList<ActiveViewerSession>{session("ana", "81.2.69.160", "Streaming", "Heat", "Medium", true, now)}
            << "1 active · Medium" << "1 active" << QStringList{"play.circle.fill"}
            << QStringList{"Streaming · Heat · Medium"};
        // Covers the less obvious rules. Lower-case "streaming" does not earn the play symbol,
        // empty parts leave no separator behind ("Streaming · Original"), and the count can be
        // lower than the number of rows: ben was last seen 100 seconds before the others, and
        // three rows go with "2 active".
        QTest::newRow("three viewers")
            << QList<ActiveViewerSession>{session("ana", "192.168.1.30", "streaming", "Heat", "", false, now),
                                          session("ben", "81.2.69.161", "Browsing", "", "", true, now.addSecs(-100)),
                                          session("cy", "192.168.1.31", "Streaming", "", "Original", false, now)}
            << "Idle" << "2 active" << QStringList{"person.crop.circle", "person.crop.circle", "play.circle.fill"}
            << QStringList{"streaming · Heat", "Browsing", "Streaming · Original"};
    }

    void viewersCard()
    {
        QFETCH(QList<ActiveViewerSession>, sessions);
        QFETCH(QString, transcode);
        QFETCH(QString, count);
        QFETCH(QStringList, symbols);
        QFETCH(QStringList, details);
        DiagnosticsView *view = showDiagnostics();
        QVERIFY(view);
        // The sessions' times are relative to the moment the table was made.
        AppStateTestAccess::setNow(*m_state, sessions.isEmpty() ? m_now : sessions.first().lastSeen);
        // Replaces whatever the first refreshes gathered, so only the table's sessions can appear.
        publish(m_state->activeViewerSessions, sessions);
        publish(m_state->activeTranscodeText, transcode);
        settle();

        QCOMPARE(view->viewerCountLabel()->text(), count);
        QCOMPARE(view->noViewersLabel()->isVisible(), sessions.isEmpty());
        const QList<DiagnosticsViewerRow *> rows = view->viewerRows();
        // The loop uses one index for the rows and the table's lists, so their lengths must agree
        // first.
        QCOMPARE(rows.size(), sessions.size());
        for (qsizetype index = 0; index < rows.size(); ++index) {
            DiagnosticsViewerRow *row = rows[index];
            QVERIFY(row->isVisible());
            QCOMPARE(row->symbol()->symbol(), symbols[index]);
            const bool streaming = symbols[index] == QStringLiteral("play.circle.fill");
            // Looks at the drawn pixels, because the symbol's name does not tell its colour. The
            // check works both ways: a viewer who is not streaming must show no green.
            QCOMPARE(drawsGreen(row->symbol()), streaming);
            QCOMPARE(row->usernameLabel()->text(), sessions[index].username);
            QCOMPARE(row->detailLabel()->text(), details[index]);
            QCOMPARE(row->placeLabel()->text(), sessions[index].remote ? QStringLiteral("Remote") : QStringLiteral("Local"));
            QCOMPARE(row->ipLabel()->text(), sessions[index].ip);
            QVERIFY(isMonospaced(row->ipLabel()->font()));
        }
        // Only the exact text "Idle" hides the line and its divider; other text is shown as it
        // stands.
        const bool transcoding = transcode != QStringLiteral("Idle");
        QCOMPARE(view->transcodeDivider()->isVisible(), transcoding);
        QCOMPARE(view->transcodeLabel()->isVisible(), transcoding);
        if (transcoding) {
            QCOMPARE(view->transcodeLabel()->text(), transcode);
            QCOMPARE(view->transcodeLabel()->symbol(), QStringLiteral("bolt.horizontal.circle"));
        }
    }

    void healthCard_data()
    {
        QTest::addColumn<QStringList>("issues");
        QTest::addColumn<int>("duplicates");
        QTest::addColumn<int>("shownLines");
        QTest::addColumn<QString>("more");  // empty: no line

        // The rows step across the limit of twelve lines: twelve duplicates are all shown without
        // a remainder, and thirteen show twelve plus a line for 13 - 12 = 1 more group.
        QTest::newRow("healthy") << QStringList{} << 0 << 0 << "";
        QTest::newRow("issues only") << QStringList{"1 movie has no cached poster", "2 indexed movie files are currently unavailable"}
                                     << 0 << 0 << "";
        QTest::newRow("twelve duplicates") << QStringList{"12 possible duplicate title/year entries"} << 12 << 12 << "";
        QTest::newRow("thirteen duplicates") << QStringList{"13 possible duplicate title/year entries"} << 13 << 12
                                             << "+ 1 more duplicate groups";
    }

    void healthCard()
    {
        QFETCH(QStringList, issues);
        QFETCH(int, duplicates);
        QFETCH(int, shownLines);
        QFETCH(QString, more);
        DiagnosticsView *view = showDiagnostics();
        QVERIFY(view);
        // Issues, summary and duplicates are separate values of the state, so the test publishes
        // all three in agreement. The card does not work one out from another here.
        publish(m_state->libraryHealthIssues, issues);
        publish(m_state->libraryHealthSummary, issues.isEmpty() ? QStringLiteral("Library looks healthy")
                                                                : QStringLiteral("%1 areas need attention").arg(issues.size()));
        publish(m_state->libraryDuplicateDetails, duplicateLines(duplicates));
        settle();

        // Green goes with an empty list of issues and orange with one or more, whatever the
        // summary says.
        QCOMPARE(textColor(view->healthSummaryLabel()),
                 diagnosticsColor(issues.isEmpty() ? DiagnosticsTone::green : DiagnosticsTone::orange));
        QCOMPARE(view->healthyNote()->isVisible(), issues.isEmpty());
        QCOMPARE(view->healthyNote()->symbol()->symbol(), QStringLiteral("checkmark.circle.fill"));
        // Collected and compared as a whole list, so a missing, extra or reordered note fails too.
        QStringList shownIssues;
        for (DiagnosticsNote *note : view->issueNotes()) {
            QVERIFY(note->isVisible());
            QCOMPARE(note->symbol()->symbol(), QStringLiteral("exclamationmark.triangle"));
            shownIssues << note->textLabel()->text();
        }
        QCOMPARE(shownIssues, issues);

        QCOMPARE(view->duplicatesBlock()->isVisible(), duplicates > 0);
        const QList<QLabel *> lines = view->duplicateLabels();
        QCOMPARE(lines.size(), shownLines);
        for (QLabel *line : lines)
            QVERIFY(line->textInteractionFlags() & Qt::TextSelectableByMouse);
        // With thirteen duplicates this is entry 11, "Night Train 12": the list is cut at its end
        // and keeps its order. The guard is needed because last() on an empty list is not allowed.
        if (shownLines > 0)
            QCOMPARE(lines.last()->text(), duplicateLines(duplicates).at(shownLines - 1));
        QCOMPARE(view->moreDuplicatesLabel()->isVisible(), !more.isEmpty());
        if (!more.isEmpty())
            QCOMPARE(view->moreDuplicatesLabel()->text(), more);
    }

    void libraryCard_data()
    {
        QTest::addColumn<bool>("withFolders");
        QTest::newRow("nothing configured") << false;
        QTest::newRow("folders and a scan") << true;
    }

    void libraryCard()
    {
        QFETCH(bool, withFolders);
        DiagnosticsView *view = showDiagnostics();
        QVERIFY(view);
        // One folder of each kind. The rows are compared with this list by position, so the screen
        // has to keep the published order.
        const QList<FolderAvailability> folders{{"/home/owner/Videos/Films", true}, {"/media/usb/Films", false}};
        // Without folders nothing is published, and the card must show the empty state that a new
        // data folder gives.
        if (withFolders) {
            publish(m_state->folderAvailability, folders);
            publish(m_state->libraryMovies, QList<LibraryMovie>(3));
            publish(m_state->lastLibraryScanDate, m_now);
        }
        settle();

        QCOMPARE(view->moviesIndexedRow()->label()->text(), QStringLiteral("Movies indexed"));
        // Three default-made movies are published for the second row of the table, so the count is
        // all there is to show.
        QCOMPARE(view->moviesIndexedRow()->valueLabel()->text(), withFolders ? QStringLiteral("3") : QStringLiteral("0"));
        QCOMPARE(view->lastScanRow()->valueLabel()->text(),
                 withFolders ? Model::dateText(m_now) : QStringLiteral("Not yet scanned"));
        QCOMPARE(view->noFoldersLabel()->isVisible(), !withFolders);
        const QList<DiagnosticsFolderRow *> rows = view->folderRows();
        // Equal lengths make the shared index below valid; without folders the loop does not run
        // at all.
        QCOMPARE(rows.size(), withFolders ? 2 : 0);
        for (qsizetype index = 0; index < rows.size(); ++index) {
            const bool available = folders[index].available;
            QCOMPARE(rows[index]->pathLabel()->text(), folders[index].path);
            QCOMPARE(rows[index]->statusLabel()->text(), available ? QStringLiteral("Available") : QStringLiteral("Unavailable"));
            QCOMPARE(textColor(rows[index]->statusLabel()),
                     diagnosticsColor(available ? DiagnosticsTone::green : DiagnosticsTone::orange));
            QCOMPARE(rows[index]->symbol()->symbol(), available ? QStringLiteral("externaldrive.fill.badge.checkmark")
                                                                : QStringLiteral("externaldrive.badge.exclamationmark"));
        }
    }

    // The four maintenance buttons stay inside their card: on one line where they fit, else the
    // last ones continue on a second line.
    void maintenanceButtonsWrap_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("lines");
        // The same four buttons at two window widths; the narrower one leaves too little room for
        // a single line.
        QTest::newRow("wide") << 1100 << 1;
        QTest::newRow("minimum") << 900 << 2;
    }

    void maintenanceButtonsWrap()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, lines);
        DiagnosticsView *view = showDiagnostics(QSize(windowWidth, 540));
        QVERIFY(view);
        const QList<QPushButton *> buttons{view->restartButton(), view->revealServerButton(), view->revealCacheButton(),
                                           view->rebuildButton()};
        QWidget *row = buttons.first()->parentWidget();
        // Buttons on one line share their top edge, so the number of different tops is the number
        // of lines.
        QSet<int> tops;
        for (QPushButton *button : buttons) {
            QVERIFY(button->isVisible());
            // right() is x plus width minus 1, so a button that ends exactly at the edge of the
            // row still passes.
            QVERIFY(button->geometry().right() < row->width());
            // A button keeps its preferred width; it moves to the next line and is not squeezed.
            QCOMPARE(button->width(), button->sizeHint().width());
            tops.insert(button->y());
        }
        QCOMPARE(tops.size(), lines);
        // The row must grow with its second line, or the last buttons would be cut off at the
        // bottom.
        QVERIFY(row->height() >= buttons.last()->geometry().bottom());
        // Were the second button to begin a new line, its x would equal the first one's, so this
        // also proves that the two share a line.
        QVERIFY(buttons[0]->x() < buttons[1]->x());
    }

    // Showing the screen gathers the facts from the backend folder: both log tails in the pane,
    // scrolled to the newest line, the cache, the viewer, the transcoder and the library's health.
    void showingGathersFromTheBackendFolder()
    {
        // Written before the screen is shown, because showing it starts the refresh that reads
        // these files.
        writeBackendFiles();
        const QString heat = m_root.filePath(QStringLiteral("movies-%1/Heat.mkv").arg(m_round));
        test::writeFile(heat, "video");
        // The titles differ only in case and the years match, so the two form one duplicate group.
        // The path ending in ".gone" names no file, which gives the health check an unavailable
        // movie as well.
        publish(m_state->libraryMovies, QList<LibraryMovie>{movie("m1", "Heat", "1995", heat),
                                                            movie("m2", "HEAT", "1995", heat + QStringLiteral(".gone"))});
        DiagnosticsView *view = showDiagnostics();
        QVERIFY(view);

        const QString serverTail = QString::fromUtf8(numberedLog(200).split('\n').mid(121).join('\n'));
        QCOMPARE(view->logPane()->text(), serverTail + QStringLiteral("\n\ngateway: serving https on :8443\n"));
        QLabel *text = view->logPane()->textLabel();
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(isMonospaced(text->font()));
        // Long log lines run on sideways and are not broken, so each entry stays on one line.
        QVERIFY(!text->wordWrap());
        QTRY_COMPARE(view->logPane()->height(), DiagnosticsLogPane::maximumHeight);
        QScrollBar *lines = view->logPane()->scrollArea()->verticalScrollBar();
        // There must be something to scroll first; otherwise the next comparison would hold
        // trivially with 0 on both sides.
        QTRY_VERIFY(lines->maximum() > 0);
        QCOMPARE(lines->value(), lines->maximum());

        QCOMPARE(view->tiles().at(2)->valueLabel()->text(), m_state->cacheSizeText());
        QVERIFY(view->tiles().at(2)->valueLabel()->text().startsWith(QStringLiteral("1.5")));
        QCOMPARE(view->viewerCountLabel()->text(), QStringLiteral("1 active"));
        QCOMPARE(view->viewerRows().size(), 1);
        QCOMPARE(view->viewerRows().first()->detailLabel()->text(), QStringLiteral("Streaming · Heat · Medium"));
        QCOMPARE(view->transcodeLabel()->text(), QStringLiteral("1 active · Medium"));
        QVERIFY(view->transcodeLabel()->isVisible());
        QVERIFY(!view->healthyNote()->isVisible());
        QVERIFY(!view->issueNotes().isEmpty());
        // "Heat" and "HEAT" share one line, which is headed by the first of the two titles.
        QCOMPARE(view->duplicateLabels().size(), 1);
        QVERIFY(view->duplicateLabels().first()->text().startsWith(QStringLiteral("Heat (1995)")));

        // The owner scrolls up to read; a new line keeps their place. Back at the end, it follows.
        lines->triggerAction(QAbstractSlider::SliderToMinimum);
        // triggerAction sends the scroll bar's actionTriggered signal as a user's own scrolling
        // does, which setValue would not.
        QVERIFY(!view->logPane()->followsEnd());
        // Rewrites the whole file with one line more, so the tail moves on by one: the list now
        // has 202 parts, and dropping 122 leaves 80 again.
        test::writeFile(backend() + QStringLiteral("/ondrel-server.log"), numberedLog(201));
        QFile::remove(backend() + QStringLiteral("/ondrel-caddy.log"));
        click(view->logRefreshButton());
        settle();
        // The gateway's log is gone: only the server's tail remains.
        QCOMPARE(view->logPane()->text(), QString::fromUtf8(numberedLog(201).split('\n').mid(122).join('\n')));
        // The text has changed, but the view stays at the top where the owner left it.
        QCOMPARE(lines->value(), 0);
        lines->triggerAction(QAbstractSlider::SliderToMaximum);
        QVERIFY(view->logPane()->followsEnd());
        // Now that the pane follows the end again, thirty further lines must bring the view down
        // to the newest one.
        test::writeFile(backend() + QStringLiteral("/ondrel-server.log"), numberedLog(230));
        click(view->logRefreshButton());
        settle();
        QVERIFY(view->logPane()->text().endsWith(QStringLiteral("line 230\n")));
        // Retried, because the scroll range grows only once the new text has been laid out.
        QTRY_COMPARE(lines->value(), lines->maximum());
    }

    void revealButtonsShowTheFolders_data()
    {
        QTest::addColumn<bool>("cacheFolder");
        // The row's name is also the button's expected title, so renaming a row breaks the test
        // below.
        QTest::newRow("Reveal Server Folder") << false;
        QTest::newRow("Reveal Cache") << true;
    }

    void revealButtonsShowTheFolders()
    {
        QFETCH(bool, cacheFolder);
        // Registers the fake file manager on the private bus and clears what an earlier row
        // recorded, so the comparison below sees this click alone.
        m_desktop.setFileManagerPresent(true);
        DiagnosticsView *view = showDiagnostics();
        QVERIFY(view);
        QPushButton *button = cacheFolder ? view->revealCacheButton() : view->revealServerButton();
        QCOMPARE(button->text(), QString::fromLatin1(QTest::currentDataTag()));
        click(button);
        // The request travels over the bus and arrives through the event loop, so the list is
        // polled. It must hold exactly one address, that of the folder itself, fully encoded.
        QTRY_COMPARE(m_desktop.fileManager.shownUris,
                     QStringList{QUrl::fromLocalFile(cacheFolder ? cache() : backend()).toString(QUrl::FullyEncoded)});
    }

    // The rebuild asks first, over the window; "Cancel" changes nothing, "Rebuild" clears the
    // cache, starts the server again and says so on the message line.
    void rebuildAsksFirst()
    {
        writeBackendFiles();
        // A date that Cancel must leave alone and Rebuild must clear, so the two outcomes can be
        // told apart.
        publish(m_state->lastLibraryScanDate, m_now);
        DiagnosticsView *view = showDiagnostics();
        QVERIFY(view);
        QVERIFY(!view->messageNote()->isVisible());
        QVERIFY(!view->rebuildConfirmation());

        QMessageBox *alert = openRebuildConfirmation(view);
        QVERIFY(alert);
        QCOMPARE(alert->windowModality(), Qt::WindowModal);
        QCOMPARE(alert->parentWidget(), m_window.get());
        QCOMPARE(alert->text(), QStringLiteral("Rebuild Ondrel cache?"));
        QCOMPARE(alert->informativeText(),
                 QStringLiteral("Your movie files are not changed. Ondrel will regenerate its cached metadata and artwork."));
        QCOMPARE(alert->buttons().size(), 2);
        QAbstractButton *cancel = alertButton(alert, QStringLiteral("Cancel"));
        // Checked before the pointer is used to look up the button's role.
        QVERIFY(cancel);
        QCOMPARE(alert->buttonRole(cancel), QMessageBox::RejectRole);
        QCOMPARE(alert->buttonRole(alertButton(alert, QStringLiteral("Rebuild"))), QMessageBox::DestructiveRole);
        // The screens' rounded buttons, the destructive one marked in red that reads on its fill.
        auto *roundedCancel = qobject_cast<design::OndrelButton *>(cancel);
        auto *roundedRebuild = qobject_cast<design::OndrelButton *>(alertButton(alert, QStringLiteral("Rebuild")));
        QVERIFY(roundedCancel && roundedRebuild);
        QVERIFY(!roundedCancel->isDestructive());
        QVERIFY(roundedRebuild->isDestructive());
        const QColor red = roundedRebuild->titleColor();
        // Hue is an angle, and red lies on both sides of 0: 350 and 10 pass, 200 does not.
        QVERIFY(red.hslHue() < 15 || red.hslHue() > 345);
        // Needed beside the hue test: Qt gives a colourless grey the hue -1, which would pass as
        // below 15.
        QVERIFY(red.hslSaturation() > 100);
        // 4.5 to 1 is the contrast that WCAG level AA asks of normal text.
        QVERIFY(design::contrastRatio(red, design::OndrelPalette::current().paper) >= 4.5);
        // A sheet over the dimmed window, inside it.
        const QRect frame = alert->frameGeometry();
        // The alert's frame is in screen coordinates, so its corner is brought into the window's
        // before the two are compared.
        QVERIFY(m_window->rect().contains(QRect(m_window->mapFromGlobal(frame.topLeft()), frame.size())));
        auto *scrim = m_window->findChild<design::SheetScrim *>();
        QVERIFY(scrim && scrim->isVisible());
        const QString path = screenshotFolder() + QStringLiteral("/diagnostics-rebuild-alert.png");
        // Taken while the alert is open; a picture that cannot be written fails the test.
        QVERIFY2(alert->grab().save(path), qPrintable(path));

        click(cancel);
        QTRY_VERIFY(!view->rebuildConfirmation());
        settle();
        // Cancel must leave all three as they were: the cached file, the scan date and the hidden
        // message line.
        QVERIFY(QFileInfo::exists(cache() + QStringLiteral("/library.json")));
        QVERIFY(m_state->lastLibraryScanDate());
        QVERIFY(!view->messageNote()->isVisible());

        // Opened anew, so the buttons have to be looked up again; those of the cancelled alert are
        // not used any more.
        alert = openRebuildConfirmation(view);
        QVERIFY(alert);
        click(alertButton(alert, QStringLiteral("Rebuild")));
        QTRY_VERIFY(!view->rebuildConfirmation());
        settle();
        // The folder itself stays and only its contents go. Hidden files are listed too, so
        // nothing can be left unnoticed.
        QVERIFY(QFileInfo(cache()).isDir());
        QCOMPARE(QDir(cache()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        // The log lies beside the cache folder and must survive the clearing.
        QVERIFY(QFileInfo::exists(backend() + QStringLiteral("/ondrel-server.log")));
        QCOMPARE(view->lastScanRow()->valueLabel()->text(), QStringLiteral("Not yet scanned"));
        // No movie folder is chosen, so the start that follows asks for one.
        QCOMPARE(m_state->backendStatusText(), QStringLiteral("Choose a movie folder first"));
        QVERIFY(view->messageNote()->isVisible());
        QCOMPARE(view->messageNote()->textLabel()->text(), rebuildMessage);
        QCOMPARE(view->messageNote()->symbol()->symbol(), QStringLiteral("info.circle"));
    }

    // "Rescan Library" hands the request to the backend, which accepts it.
    void rescanAsksTheBackend()
    {
        prepareRealBackend();
        DiagnosticsView *view = showDiagnostics();
        QVERIFY(view);
        // Set by hand to enable the button; this test starts no server.
        publish(m_state->serverRunning, true);
        settle();
        click(view->rescanButton());
        // The request is handed to the real backend, which takes its own time, hence the long
        // limit.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->isScanning(), 20'000);
        QCOMPARE(m_state->backendStatusText(), QStringLiteral("Running • scan requested"));
        // Asked without a reason, so no message.
        QVERIFY(!view->messageNote()->isVisible());
    }

    // The network "Refresh" asks the real backend for its status and shows the answer.
    void networkRefreshAsksTheBackend()
    {
        prepareRealBackend();
        DiagnosticsView *view = showDiagnostics();
        QVERIFY(view);
        // Only the part before the first dot is used: "studio.example.org" gives "studio.local".
        const QString hostname = QSysInfo::machineHostName().section(u'.', 0, 0) + QStringLiteral(".local");
        QCOMPARE(view->networkRows().at(1)->valueLabel()->text(), hostname);
        // The value before anything is saved, so the change after the refresh can only come from
        // the backend's answer.
        QCOMPARE(view->networkRows().at(4)->valueLabel()->text(), QStringLiteral("Not configured"));

        // Saves the name by a direct command to the backend, past the screen and its state, so the
        // screen learns of it only when Refresh is clicked. The token is a random value made for
        // this run.
        const auto saved = AppState::executeManagementCommand(
            backend(), AppStateTestAccess::pythonPath(),
            {{QStringLiteral("command"), QStringLiteral("configure-duckdns")},
             {QStringLiteral("domain"), QStringLiteral("home.duckdns.org")},
             {QStringLiteral("token"), QUuid::createUuid().toString(QUuid::WithoutBraces)}});
        QCOMPARE(saved.value(QStringLiteral("ok")), QJsonValue(true));
        click(view->networkRefreshButton());
        QTRY_COMPARE_WITH_TIMEOUT(view->networkRows().at(4)->valueLabel()->text(), QStringLiteral("home.duckdns.org"), 20'000);
        settle();
        // The name is saved but its lookup is switched off in initTestCase, so there is no address
        // to show.
        QCOMPARE(view->networkRows().at(5)->valueLabel()->text(), QStringLiteral("Not checked"));
        QCOMPARE(view->networkRows().at(6)->valueLabel()->text(), QStringLiteral("https://home.duckdns.org"));
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("busy");
        // Five rows for each scheme, ten pictures in all. The row's name becomes the file name, as
        // in diagnostics-full-minimum-dark.png, so the names must stay unique or one picture
        // overwrites another.
        for (const bool dark : {false, true}) {
            const char *scheme = dark ? "dark" : "light";
            QTest::addRow("%s", scheme) << dark << QSize(1100, 720) << true;
            QTest::addRow("minimum-%s", scheme) << dark << QSize(900, 540) << true;
            // The whole page, tall enough for every card.
            QTest::addRow("full-%s", scheme) << dark << QSize(1100, 2900) << true;
            QTest::addRow("full-minimum-%s", scheme) << dark << QSize(900, 3100) << true;
            // The quiet page has little in its cards, so less height is enough.
            QTest::addRow("full-quiet-%s", scheme) << dark << QSize(1100, 2000) << false;
        }
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(bool, busy);
        // Set before the window is made, so its widgets are built in the right scheme; init
        // returns to light for the next row.
        ColorScheme::instance().setForcedDark(dark);
        DiagnosticsView *view = showDiagnostics(size);
        QVERIFY(view);
        if (busy)
            publishBusyState();
        settle();
        // Makes sure that a picture is not saved under the name of the other scheme.
        QCOMPARE(OndrelPalette::current().dark, dark);
        // Nothing is wider than the page.
        QVERIFY(view->widget()->width() <= view->viewport()->width());
        const QString path =
            screenshotFolder() + QStringLiteral("/diagnostics-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()));
        // Grabs the whole window, sidebar and all that it contains, at the size the row asked for.
        QVERIFY2(m_window->grab().save(path), qPrintable(path));
        qInfo("screenshot: %s", qPrintable(path));
    }
};

// Expands to a main that isolates the environment before QApplication exists. The include after it
// is needed because a class with Q_OBJECT is declared in this source file and not in a header.
ONDREL_TEST_MAIN(TestDiagnosticsView)
#include "tst_DiagnosticsView.moc"
