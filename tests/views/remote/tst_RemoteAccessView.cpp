/*
 * Drives the Remote Access screen inside the real window and checks what it shows and what its
 * buttons do. Most cases publish values into the state, open the screen, wait for the status
 * request this starts, and then read the widgets. The cases that save a DuckDNS name run the
 * backend's real commands against a small update server on loopback. Data, settings and resources
 * are redirected before the state is made. Teardown goes the other way: window, background work,
 * state, then the redirections. Background results arrive through the event loop, so a check on a
 * widget has to follow settle or waitForQuiet.
 */
#include "design/Contrast.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "models/AppState.h"
#include "platform/Background.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "support/AppStateTestAccess.h"
#include "support/HangingUpServer.h"
#include "support/BackendTestSwitches.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/ViewFixtures.h"
#include "views/frame/ContentView.h"
#include "views/remote/RemoteAccessRows.h"
#include "views/remote/RemoteAccessView.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

using namespace ondrel;
using design::OndrelPalette;
using platform::ColorScheme;
using platform::Paths;
using test::readFile;

using ondrel::test::HangingUpServer;

namespace {

// An upper limit for a slow machine and not a fixed delay: the QTRY macros go on as soon as their
// condition holds.
constexpr int commandWaitMs = 30000;
const QString check = QStringLiteral("checkmark.circle.fill");
// Expected both for a failed action and for a router mapping that nobody has confirmed yet.
const QString warning = QStringLiteral("exclamationmark.triangle.fill");
const QString updatedLine =
    QStringLiteral("DuckDNS updated: home.duckdns.org points to this network's public address.");

QString screenshotFolder()
{
    // The tests run from <build>/tests; the pictures go to <build>/screenshots.
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    // mkpath also succeeds when the folder already exists, so every screenshot row can call this.
    QDir().mkpath(folder);
    return folder;
}

// The label is drawn in the tone's hue and reads as text on the paper.
void verifyTone(const QWidget *label, const QColor &tone)
{
    const QColor drawn = label->palette().color(QPalette::WindowText);
    // Only the hue has to match, within 3 degrees, so the label may be lighter or darker than the
    // tone to stay readable. Grey has the hue -1 in Qt and so does not pass for orange or green.
    QVERIFY2(qAbs(drawn.hslHue() - tone.hslHue()) <= 3, qPrintable(drawn.name() + " against " + tone.name()));
    // A ratio of 4.5 is the WCAG minimum for text of normal size. A failure here marks the test as
    // failed but returns only from this helper, so the caller carries on.
    QVERIFY(design::contrastRatio(drawn, OndrelPalette::current().paper) >= 4.5);
}

// The DuckDNS update service as the backend reaches it, on loopback; it always answers "OK".
class UpdateService : public QTcpServer {
public:
    UpdateService()
    {
        // Without a port argument the system picks a free one, so parallel runs do not collide.
        // The port is read back with serverPort once the server listens.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The socket is also the context object, so the handler goes away together with
                // it.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // Just the first line is kept, and one entry per answered request, so the size
                    // of the list tells how many updates were sent.
                    requests.append(request.left(request.indexOf("\r\n")));
                    // The length of 2 covers the body "OK". Together with the close it tells the
                    // client where the answer ends.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
                    // This closes the connection after the pending bytes are written, so the
                    // answer is not cut off.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QList<QByteArray> requests;  // request lines
};


} // namespace

class TestRemoteAccessView : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<UpdateService> m_updates;
    // This pointer and m_screen are filled by showScreen, so a test has to call that before it
    // touches a widget. They point into the window and must not be used after it is reset.
    ContentView *m_content = nullptr;
    RemoteAccessView *m_screen = nullptr;
    // A random value for each run, so finding it in a file means this run wrote it there. It also
    // keeps a fixed token out of the sources.
    const QString m_token = QUuid::createUuid().toString(QUuid::WithoutBraces);

    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

    // The second round delivers what handling the first one queued, such as a redraw asked for by
    // a change signal. It does not wait for work on other threads; waitForQuiet does that.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The window on the Remote Access section, after the queued redraw.
    void showScreen()
    {
        // The section is chosen before the window is made, so the window opens on it.
        m_state->setSelection(Section::remoteAccess);
        test::showContent(*m_state, m_window, m_content);
        // The cast gives null when another screen is showing, and the check below stops there
        // before the pointer is used.
        m_screen = qobject_cast<RemoteAccessView *>(m_content->detailScreen());
        QVERIFY(m_screen);
        QVERIFY(m_screen->isVisible());
    }

    // A simulated click on a disabled button has no effect and reports nothing. Checking first
    // turns that into a failure at the right place.
    void click(QPushButton *button)
    {
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Follows the data folder that init sets, so it points into the temporary folder of the
    // current row.
    QString backendFolder() const { return m_root->filePath(QStringLiteral("data/Ondrel/Backend")); }

    // The private Python is Debian's, running the real backend's management commands; DuckDNS is
    // reached at a stand-in on loopback, and no name is looked up.
    void useRealBackend()
    {
        // Replaces the empty resources folder from init. Cleanup removes the override again.
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        // Making a link does not create missing folders, so the parent of the interpreter's path
        // has to exist first.
        QDir().mkpath(QFileInfo(AppStateTestAccess::pythonPath()).path());
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppStateTestAccess::pythonPath()));
        // A separate state lays out the backend and is gone when this function returns, so m_state
        // has to learn about it through the backend's own commands.
        AppState installer(nullptr, AppState::Startup::manual);
        AppStateTestAccess::prepareBackend(installer);
        AppStateTestAccess::writeBackendConfig(installer);
        // The server must be listening before its port is handed to the backend, since the port is
        // not known until then.
        m_updates = std::make_unique<UpdateService>();
        test::backendSwitches::sendDuckDNSUpdatesTo(m_updates->serverPort());
        test::backendSwitches::skipNameLookup(true);
        publish(m_state->startServerAtLaunch, false);
    }

    // Waits until no command of the state is on its way.
    void waitForQuiet(AppState &state)
    {
        // The macro keeps the event loop running while it waits, which lets finished commands
        // report back and clear these flags.
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus() && !state.isInstallingComponents(), commandWaitMs);
        // Blocks this thread until the pool is idle. Results the workers queued for this thread
        // are delivered only by the settle that follows.
        platform::utilityPool()->waitForDone();
        settle();
        // Those results may start another status request, so the flag is checked a second time and
        // the last redraw is then delivered.
        QTRY_VERIFY_WITH_TIMEOUT(!state.isRefreshingRemoteStatus(), commandWaitMs);
        settle();
    }

    // Finds a row by its visible title, so the order of the rows is left open. It returns null
    // when no title matches, and a caller must check that or rely on the row existing.
    RemoteStatusRow *statusRow(const QString &title) const
    {
        for (RemoteStatusRow *row : m_screen->statusRows()) {
            if (row->titleLabel()->text() == title)
                return row;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        // The overrides, the empty settings and the colour scheme are all in place before the
        // state is created, so anything it reads while being built comes from the temporary
        // folder.
        Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        // No bundled runtime: preparing the components fails at once, without a download, and
        // management commands answer that the runtime is missing.
        QDir().mkpath(m_root->filePath(QStringLiteral("resources")));
        Paths::setResourcesFolderOverride(m_root->filePath(QStringLiteral("resources")));
        test::storeSettings({});
        // Fixes the light scheme, so the colour checks do not depend on the desktop and a dark
        // screenshot row does not carry over.
        ColorScheme::instance().setForcedDark(false);
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
    }

    void cleanup()
    {
        // The window goes first because its widgets show the state, which must outlive them.
        m_window.reset();
        m_screen = nullptr;
        // Running tasks finish while the state still exists. The test for null covers an init that
        // stopped before making it.
        if (m_state)
            platform::utilityPool()->waitForDone();
        m_state.reset();
        test::backendSwitches::sendDuckDNSUpdatesTo(0);
        test::backendSwitches::skipNameLookup(false);
        // The update server is closed only after the backend has been switched away from its port.
        m_updates.reset();
        // Waits once more for anything queued while the state was taken down, so no late task runs
        // after the folder overrides are gone.
        platform::utilityPool()->waitForDone();
        Paths::setResourcesFolderOverride({});
        Paths::setDataFolderOverride({});
    }

    void pageShowsTheState_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("showsPrepare");
        QTest::addColumn<QString>("httpsTitle");
        QTest::addColumn<bool>("httpsEnabled");
        QTest::addColumn<bool>("showsNote");
        QTest::addColumn<bool>("updateEnabled");
        QTest::addColumn<bool>("testEnabled");
        QTest::addColumn<bool>("showsConfirm");
        QTest::addColumn<QString>("routerValue");

        // With nothing set up the screen offers the preparation and the note about it, and the
        // buttons that need DuckDNS or HTTPS are disabled.
        QTest::newRow("fresh") << "fresh" << true << "Start HTTPS" << false << true << false << false << false
                               << "Manual step";
        // Once HTTPS is ready and nobody has confirmed it from outside, the confirm button
        // appears. The next row differs in the confirmation, which hides the button and changes
        // the router row.
        QTest::newRow("serving") << "serving" << false << "Stop HTTPS" << true << false << true << true << true
                                 << "Manual step";
        QTest::newRow("confirmed") << "confirmed" << false << "Stop HTTPS" << true << false << true << true << false
                                   << "Externally confirmed";
    }

    void pageShowsTheState()
    {
        QFETCH(QString, scene);
        // One word picks the whole state: "confirmed" includes everything that "serving" has, and
        // only "fresh" leaves the values off.
        const bool configured = scene != u"fresh";
        const bool confirmed = scene == u"confirmed";
        publish(m_state->componentsReady, configured);
        publish(m_state->componentsStatusText, configured ? QStringLiteral("Bundled components prepared")
                                                          : QStringLiteral("Bundled components ready to prepare"));
        publish(m_state->serverRunning, configured);
        publish(m_state->adminConfigured, configured);
        publish(m_state->duckDNSConfigured, configured);
        publish(m_state->duckDNSDomain, configured ? QStringLiteral("home.duckdns.org") : QString());
        publish(m_state->remoteURL, configured ? QStringLiteral("https://home.duckdns.org") : QString());
        publish(m_state->caddyInstalled, configured);
        publish(m_state->caddyRunning, configured);
        publish(m_state->caddyPath, configured ? QStringLiteral("/data/Ondrel/Runtime/caddy/caddy") : QString());
        publish(m_state->secureRemoteAccessReady, configured);
        publish(m_state->externalAccessConfirmed, confirmed);
        publish(m_state->externalAccessConfirmedDate,
                confirmed ? std::optional(QDateTime(QDate(2026, 3, 14), QTime(9, 26))) : std::nullopt);
        if (configured) {
            // The message is paired with the scene to cover both tones: "serving" carries a
            // success and "confirmed" an error. "fresh" publishes none, so its message card has to
            // stay hidden.
            publish(m_state->remoteActionMessage, confirmed ? QStringLiteral("The HTTPS address responded unexpectedly.")
                                                            : QStringLiteral("DuckDNS settings saved."));
            publish(m_state->remoteActionIsError, confirmed);
        }
        showScreen();
        // Showing the screen asks for the remote status. That request has to be over before the
        // comparisons, which also depend on the published values surviving it.
        waitForQuiet(*m_state);

        QCOMPARE(m_screen->componentsStatusLabel()->text(), m_state->componentsStatusText());
        QCOMPARE(m_screen->componentsSymbol()->symbol(), configured ? check : QStringLiteral("arrow.down.circle"));
        // QTEST fetches the named column itself and compares with it, which is why these columns
        // have no QFETCH above.
        QTEST(m_screen->prepareButton()->isVisible(), "showsPrepare");
        QTEST(m_screen->httpsButton()->text(), "httpsTitle");
        QTEST(m_screen->httpsButton()->isEnabled(), "httpsEnabled");
        QTEST(m_screen->automaticPreparationLabel()->isVisible(), "showsNote");
        QCOMPARE(m_screen->caddyTitleLabel()->text(), configured ? QStringLiteral("Caddy found") : QStringLiteral("Caddy not found"));
        // Saving is possible in all three scenes, also in "fresh" where no name is known yet.
        QVERIFY(m_screen->saveDuckDNSButton()->isEnabled());
        QTEST(m_screen->updateNowButton()->isEnabled(), "updateEnabled");
        QTEST(m_screen->testButton()->isEnabled(), "testEnabled");
        QTEST(m_screen->confirmButton()->isVisible(), "showsConfirm");
        QCOMPARE(m_screen->routerInstructionLabel()->text(), m_state->routerInstruction());

        QCOMPARE(m_screen->statusRows().size(), 5);
        RemoteStatusRow *duck = statusRow(QStringLiteral("DuckDNS"));
        QVERIFY(duck);
        QCOMPARE(duck->valueLabel()->text(), configured ? QStringLiteral("home.duckdns.org") : QStringLiteral("Not configured"));
        RemoteStatusRow *router = statusRow(QStringLiteral("Router port mapping"));
        QVERIFY(router);
        QTEST(router->valueLabel()->text(), "routerValue");
        QCOMPARE(router->symbol()->symbol(), confirmed ? check : warning);
        QCOMPARE(m_screen->networkRows().size(), 5);
        // The public address is expected in the last network row, so adding a row after it breaks
        // this check.
        QCOMPARE(m_screen->networkRows().last()->valueLabel()->text(),
                 configured ? QStringLiteral("https://home.duckdns.org") : QStringLiteral("Not configured"));

        QCOMPARE(m_screen->confirmationLine()->isVisible(), confirmed);
        if (confirmed) {
            const QString sentence = QStringLiteral("Remote access was confirmed from outside the home network on ");
            // The beginning and the final full stop are checked, and the way the date between them
            // is written is left open.
            QVERIFY2(m_screen->confirmationLabel()->text().startsWith(sentence), qPrintable(m_screen->confirmationLabel()->text()));
            QVERIFY(m_screen->confirmationLabel()->text().endsWith(u'.'));
        }
        QCOMPARE(m_screen->messageCard()->isVisible(), configured);
        if (configured) {
            // The optional may be dereferenced because this branch runs for the two scenes that
            // published a message.
            QCOMPARE(m_screen->messageLabel()->text(), *m_state->remoteActionMessage());
            QCOMPARE(m_screen->messageSymbol()->symbol(), confirmed ? warning : check);
            const design::SemanticColors &colors = OndrelPalette::current().semantic();
            verifyTone(m_screen->messageLabel(), confirmed ? colors.orange : colors.green);
        }
    }

    // Saving hands the name and the token to the backend, which keeps the token in its private
    // secrets file; the application's settings never see it.
    void savingDuckDNSWritesTheBackendSecrets()
    {
        useRealBackend();
        // A failed check inside the helper returns from the helper alone, so the test has to stop
        // here by itself.
        if (QTest::currentTestFailed())
            return;
        showScreen();
        waitForQuiet(*m_state);
        QCOMPARE(m_screen->tokenField()->echoMode(), QLineEdit::Password);
        QCOMPARE(m_screen->tokenField()->text(), QString());
        QVERIFY(!m_screen->updateNowButton()->isEnabled());

        // The spaces and the capital are typed on purpose: "  Home " has to be saved as
        // home.duckdns.org while the field keeps the typed form.
        QTest::keyClicks(m_screen->domainField(), QStringLiteral("  Home "));
        QTest::keyClicks(m_screen->tokenField(), m_token);
        click(m_screen->saveDuckDNSButton());
        // This message comes after the save and the first update have both finished, so the files
        // and the request count can be read from here on.
        QTRY_COMPARE_WITH_TIMEOUT(m_state->remoteActionMessage(), std::optional(updatedLine), commandWaitMs);
        waitForQuiet(*m_state);

        QVERIFY(readFile(backendFolder() + QStringLiteral("/fassino-secrets.json")).contains(m_token.toLatin1()));
        platform::SettingsStore settings;
        settings.sync();
        QVERIFY(!readFile(settings.filePath()).contains(m_token.toLatin1()));
        // Saving already sends one update by itself, so the click on Update Now below has to bring
        // the count to exactly 2.
        QCOMPARE(m_updates->requests.size(), 1);

        // The fields keep what was typed; the facts follow the saved settings.
        QCOMPARE(m_screen->domainField()->text(), QStringLiteral("  Home "));
        QCOMPARE(m_screen->tokenField()->text(), m_token);
        QCOMPARE(statusRow(QStringLiteral("DuckDNS"))->valueLabel()->text(), QStringLiteral("home.duckdns.org"));
        QCOMPARE(m_screen->networkRows().last()->valueLabel()->text(), QStringLiteral("https://home.duckdns.org"));
        QVERIFY(m_screen->messageCard()->isVisible());
        QCOMPARE(m_screen->messageLabel()->text(), updatedLine);
        QCOMPARE(m_screen->messageSymbol()->symbol(), check);

        // Update Now asks DuckDNS again.
        click(m_screen->updateNowButton());
        // The message reads the same after the first and the second update, so the count of
        // requests is what proves that a new one was sent.
        QTRY_COMPARE_WITH_TIMEOUT(m_updates->requests.size(), 2, commandWaitMs);
        waitForQuiet(*m_state);
        QCOMPARE(m_screen->messageLabel()->text(), updatedLine);

        // Refresh Status reads "Checking…" until the backend answers.
        click(m_screen->refreshButton());
        // One round is enough to redraw the button. Waiting for quiet here would let the request
        // finish, and the busy text would be gone.
        QCoreApplication::processEvents();
        QVERIFY(m_state->isRefreshingRemoteStatus());
        QCOMPARE(m_screen->refreshButton()->text(), QStringLiteral("Checking…"));
        QVERIFY(!m_screen->refreshButton()->isEnabled());
        waitForQuiet(*m_state);
        QCOMPARE(m_screen->refreshButton()->text(), QStringLiteral("Refresh Status"));
        QVERIFY(m_screen->refreshButton()->isEnabled());
    }

    // The domain field takes the saved name from the status that showing the screen asks for,
    // unless the owner typed one first.
    void domainFieldTakesTheSavedNameUnlessTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("nothing typed") << "" << "home.duckdns.org";
        QTest::newRow("typed before the reply") << "cabin" << "cabin";
    }

    void domainFieldTakesTheSavedNameUnlessTyped()
    {
        QFETCH(QString, typed);
        useRealBackend();
        if (QTest::currentTestFailed())
            return;
        {
            // An earlier run saved the settings with the backend.
            AppState earlier(nullptr, AppState::Startup::manual);
            // This state lives in a scope of its own and is destroyed before the screen opens, so
            // the saved name can reach m_state only through the backend.
            AppStateTestAccess::publish(earlier.startServerAtLaunch, false);
            earlier.configureDuckDNS(QStringLiteral("home"), m_token);
            QTRY_COMPARE_WITH_TIMEOUT(earlier.remoteActionMessage(), std::optional(updatedLine), commandWaitMs);
            waitForQuiet(earlier);
        }
        // Proves the starting point: the name that appears later comes from the reply and was not
        // there before.
        QCOMPARE(m_state->duckDNSDomain(), QString());
        showScreen();
        // For the first row the text is empty, so no key is pressed and the field stays open for
        // the saved name.
        QTest::keyClicks(m_screen->domainField(), typed);
        // The status reply is still on its way.
        QVERIFY(m_state->isRefreshingRemoteStatus());
        QTRY_COMPARE_WITH_TIMEOUT(m_state->duckDNSDomain(), QStringLiteral("home.duckdns.org"), commandWaitMs);
        waitForQuiet(*m_state);
        // The reply carried home.duckdns.org in both rows, but with "cabin" typed beforehand the
        // field must still read "cabin".
        QTEST(m_screen->domainField()->text(), "shown");
        // The token is never filled in.
        QCOMPARE(m_screen->tokenField()->text(), QString());
    }

    // Without a status reply, the field follows each new saved name while it is empty.
    void emptiedFieldFollowsTheNextName()
    {
        publish(m_state->duckDNSDomain, QStringLiteral("home.duckdns.org"));
        showScreen();
        settle();
        QCOMPARE(m_screen->domainField()->text(), QStringLiteral("home.duckdns.org"));
        // Clearing the field makes it follow the state again, so the next published name,
        // cabin.duckdns.org, is taken over.
        m_screen->domainField()->clear();
        publish(m_state->duckDNSDomain, QStringLiteral("cabin.duckdns.org"));
        settle();
        QCOMPARE(m_screen->domainField()->text(), QStringLiteral("cabin.duckdns.org"));
        // The key lands at the end of the filled-in name and makes it the owner's text. The name
        // published next is therefore ignored, and the field keeps cabin.duckdns.orgx.
        QTest::keyClicks(m_screen->domainField(), QStringLiteral("x"));
        publish(m_state->duckDNSDomain, QStringLiteral("lake.duckdns.org"));
        settle();
        QCOMPARE(m_screen->domainField()->text(), QStringLiteral("cabin.duckdns.orgx"));
    }

    // The test button runs one request; the outcome of a server that hangs up shows as a warning.
    void testButtonReportsTheOutcome()
    {
        HangingUpServer server;
        // The address below is built from the server's port, which is meaningless unless the
        // server listens.
        QVERIFY(server.isListening());
        const QString address = QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort());
        // Three values are published before the button is clicked: a configured name, a running
        // gateway and an address to ask. The address is the local server, so no outside network is
        // needed.
        publish(m_state->duckDNSConfigured, true);
        publish(m_state->caddyRunning, true);
        publish(m_state->remoteURL, address);
        showScreen();
        waitForQuiet(*m_state);

        click(m_screen->testButton());
        // Delivers the redraw but does not wait for the request, so the busy text can still be
        // seen.
        settle();
        QCOMPARE(m_screen->testButton()->text(), QStringLiteral("Testing…"));
        QVERIFY(!m_screen->testButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->isTestingRemoteAccess(), commandWaitMs);
        settle();
        QCOMPARE(m_screen->testButton()->text(), QStringLiteral("Test HTTPS Address"));
        QVERIFY(m_screen->testButton()->isEnabled());
        QVERIFY(m_screen->messageCard()->isVisible());
        const QString shown = m_screen->messageLabel()->text();
        // The sentence is checked up to the colon, because the reason after it is the network
        // layer's own wording.
        QVERIFY2(shown.startsWith(QStringLiteral("Could not reach ") + address + QStringLiteral(" from this computer: ")),
                 qPrintable(shown));
        QCOMPARE(m_screen->messageSymbol()->symbol(), warning);
        verifyTone(m_screen->messageLabel(), OndrelPalette::current().semantic().orange);
    }

    void confirmButtonRecordsTheConfirmation()
    {
        // With this one value set the confirm button shows, which the click helper verifies before
        // pressing it.
        publish(m_state->secureRemoteAccessReady, true);
        showScreen();
        waitForQuiet(*m_state);
        QVERIFY(!m_screen->confirmationLine()->isVisible());

        click(m_screen->confirmButton());
        settle();
        QVERIFY(m_state->externalAccessConfirmed());
        QVERIFY(!m_screen->confirmButton()->isVisible());
        QVERIFY(m_screen->confirmationLine()->isVisible());
        QVERIFY(m_screen->confirmationLabel()->text().startsWith(
            QStringLiteral("Remote access was confirmed from outside the home network on ")));
        // The router row is looked up after the click. It has to change from the warning to the
        // check mark, because the confirmation is what this row reports.
        RemoteStatusRow *router = statusRow(QStringLiteral("Router port mapping"));
        QCOMPARE(router->valueLabel()->text(), QStringLiteral("Externally confirmed"));
        QCOMPARE(router->symbol()->symbol(), check);
        QCOMPARE(m_screen->messageLabel()->text(),
                 QStringLiteral("External access confirmed from mobile data. Ondrel will now report remote access as "
                                "working."));
        QCOMPARE(m_screen->messageSymbol()->symbol(), check);
    }

    // The HTTPS button starts or stops, by what runs when it is clicked.
    void httpsButtonStartsOrStops_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // Both rows end in a refusal, so no program is started or stopped. Here the button is
        // enabled since Caddy counts as installed, but there is no DuckDNS address to serve.
        QTest::newRow("start without DuckDNS") << true << false << "Start HTTPS"
                                               << "Configure your DuckDNS address before starting HTTPS.";
        // The running flag is published and this state started no process, so the gateway counts
        // as somebody else's and is left alone.
        QTest::newRow("stop one not started here")
            << false << true << "Stop HTTPS"
            << "Caddy appears to be running outside Ondrel, so this build will not stop it automatically.";
    }

    void httpsButtonStartsOrStops()
    {
        QFETCH(bool, installed);
        QFETCH(bool, running);
        QFETCH(QString, message);
        publish(m_state->caddyInstalled, installed);
        publish(m_state->caddyRunning, running);
        publish(m_state->caddyPath, installed ? QStringLiteral("/usr/bin/caddy") : QString());
        showScreen();
        waitForQuiet(*m_state);
        QTEST(m_screen->httpsButton()->text(), "title");
        click(m_screen->httpsButton());
        settle();
        // The refusal is in the state right after the click. The label is read after the wait
        // below, which also shows that a status refresh does not wipe the message.
        QCOMPARE(m_state->remoteActionMessage(), std::optional(message));
        QVERIFY(m_state->remoteActionIsError());
        waitForQuiet(*m_state);
        QCOMPARE(m_screen->messageLabel()->text(), message);
        QCOMPARE(m_screen->messageSymbol()->symbol(), warning);
    }

    // Preparing starts at once and fails for want of the bundled archives.
    void prepareButtonStartsThePreparation()
    {
        showScreen();
        waitForQuiet(*m_state);
        click(m_screen->prepareButton());
        settle();
        // The preparation can already have failed by now, since there is nothing to unpack. The
        // busy text is therefore checked only if the work is still going on.
        if (m_state->isInstallingComponents()) {
            QCOMPARE(m_screen->prepareButton()->text(), QStringLiteral("Preparing…"));
            QVERIFY(!m_screen->prepareButton()->isEnabled());
        }
        waitForQuiet(*m_state);
        QCOMPARE(m_screen->prepareButton()->text(), QStringLiteral("Prepare Components"));
        QVERIFY(m_screen->prepareButton()->isEnabled());
        QVERIFY(m_screen->messageCard()->isVisible());
        QCOMPARE(m_screen->messageSymbol()->symbol(), warning);
        // The label is compared with the state and not with a fixed text, so the wording of the
        // failure is left open.
        QCOMPARE(m_screen->componentsStatusLabel()->text(), m_state->componentsStatusText());
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        // Gives eight rows: for each of the two schemes three scenes at 1100 by 720, and "serving"
        // once more at 900 by 540. The tags, such as serving-dark-minimum, become part of the file
        // names and so must differ.
        for (const bool dark : {false, true}) {
            const char *scheme = dark ? "dark" : "light";
            for (const char *scene : {"fresh", "serving", "confirmed"})
                QTest::addRow("%s-%s", scene, scheme) << QString::fromLatin1(scene) << dark << QSize(1100, 720);
            QTest::addRow("serving-%s-minimum", scheme) << QStringLiteral("serving") << dark << QSize(900, 540);
        }
    }

    void screenshots()
    {
        QFETCH(QString, scene);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // Set before the window is built, so that all its widgets start with the right colours.
        // The next init goes back to light.
        ColorScheme::instance().setForcedDark(dark);
        publish(m_state->componentsStatusText, QStringLiteral("Bundled components ready to prepare"));
        if (scene != u"fresh") {
            const bool confirmed = scene == u"confirmed";
            publish(m_state->componentsReady, true);
            publish(m_state->componentsStatusText, QStringLiteral("Bundled components prepared"));
            publish(m_state->serverRunning, true);
            publish(m_state->adminConfigured, true);
            publish(m_state->duckDNSConfigured, true);
            publish(m_state->duckDNSDomain, QStringLiteral("home.duckdns.org"));
            publish(m_state->remoteURL, QStringLiteral("https://home.duckdns.org"));
            publish(m_state->caddyInstalled, true);
            publish(m_state->caddyRunning, true);
            publish(m_state->caddyPath, m_root->filePath(QStringLiteral("data/Ondrel/Runtime/caddy/bin/caddy")));
            publish(m_state->secureRemoteAccessReady, true);
            publish(m_state->lanIPAddress, QStringLiteral("192.168.1.20"));
            publish(m_state->localHostname, QStringLiteral("den.local"));
            publish(m_state->routerGateway, QStringLiteral("192.168.1.1"));
            publish(m_state->publicIPAddress, QStringLiteral("203.0.113.7"));
            publish(m_state->externalAccessConfirmed, confirmed);
            // A fixed date keeps the pictures the same from one run to the next.
            publish(m_state->externalAccessConfirmedDate,
                    confirmed ? std::optional(QDateTime(QDate(2026, 3, 14), QTime(9, 26))) : std::nullopt);
            publish(m_state->remoteActionMessage,
                    confirmed ? QStringLiteral("External access confirmed from mobile data. Ondrel will now report "
                                               "remote access as working.")
                              : QStringLiteral("Could not reach https://home.duckdns.org from this computer: Connection "
                                               "refused. If local setup is green, check DuckDNS and your router's TCP "
                                               "443 forwarding rule."));
            publish(m_state->remoteActionIsError, !confirmed);
        }
        showScreen();
        // The window has to exist before it can be resized, so this follows showScreen. The wait
        // further down gives the layout time to adapt before the picture is taken.
        m_window->resize(size);
        if (scene != u"fresh")
            QTest::keyClicks(m_screen->tokenField(), QStringLiteral("secret-token"));
        waitForQuiet(*m_state);
        // Checks that the forced scheme reached the palette, since a light picture under a dark
        // name would otherwise pass.
        QCOMPARE(OndrelPalette::current().dark, dark);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString path = screenshotFolder() + QStringLiteral("/remote-access-%1.png").arg(tag);
        // The test fails when the picture cannot be written. The content is not compared with
        // anything and is meant to be looked at.
        QVERIFY2(m_window->grab().save(path), qPrintable(path));
        qInfo("screenshot: %s", qPrintable(path));
        // The whole page, past the window's height.
        const QString full = screenshotFolder() + QStringLiteral("/remote-access-%1-page.png").arg(tag);
        QVERIFY2(m_screen->widget()->grab().save(full), qPrintable(full));
    }
};

// As in the other tests, the meta-object code has to be included below, because the Q_OBJECT class
// is defined in this source file.
ONDREL_TEST_MAIN(TestRemoteAccessView)
#include "tst_RemoteAccessView.moc"
