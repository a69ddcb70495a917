/*
 * Runs the admin and viewer account operations of AppState and checks the line shown, the viewer
 * list and whether the server was restarted. initTestCase() installs the real backend once in a
 * temporary data folder, and the accounts file is deleted before each case. Cases with a server
 * wait for port 8000 to be free, start it, note its process id, run the operation and end with
 * stopAndWait(), so the next case finds the port free again. Fallback texts are tested by pointing
 * the data folder at a shell script with a fixed reply and pointing it back afterwards.
 */
#include "models/AppState.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/ViewerAccountText.h"
#include "support/TestHelpers.h"

#include <QProcess>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::ViewerAccount;
using ondrel::platform::Paths;
using ondrel::test::backendPortAnswers;

namespace {

constexpr int serverWaitMs = 20'000;
constexpr int commandWaitMs = 20'000;
constexpr int portWaitMs = 120'000;

// One more than the minimum of twelve, so the backend accepts it for the admin as well as for
// viewers.
const QString goodPassword = QStringLiteral("correct horse");  // 13 characters
// Reaching this status is the sign that the server is up, both after the first start and after a
// restart.
const QString runningText = QStringLiteral("Running • scanning library");

// A list the backend never sends: still there means the list was not reloaded.
const Accounts untouchedList{{QStringLiteral("not-from-the-backend"), true}};

// Calls one of the five viewer operations by its short name.
void runViewerOperation(AppState &state, const QString &operation, const QString &username, const QString &password,
                        bool readOnly)
{
    // The password matters to add and reset and readOnly to add alone; the other operations ignore
    // what the row gives. QFAIL marks the test as failed but returns from this helper only.
    if (operation == u"add")
        state.addViewer(username, password, readOnly);
    else if (operation == u"remove")
        state.removeViewer(username);
    else if (operation == u"reset")
        state.resetViewerPassword(username, password);
    else if (operation == u"clear")
        state.clearViewerProgress(username);
    else if (operation == u"signOut")
        state.signOutViewerEverywhere(username);
    else
        QFAIL("unknown operation");
}

} // namespace

// The accounts operations against the real backend, run by Debian's Python as the private one.
class TestViewerAccounts : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_data;
    QString m_movies;

    // Built from m_data and not from the current override, so it names the real backend's folder
    // even while the script is in use.
    QString backend() const { return m_data + QStringLiteral("/Backend"); }

    // A state object as the Users screen finds it: components ready, one movie folder.
    std::unique_ptr<AppState> readyState()
    {
        // With manual start-up the conditions for the operations are published by hand below, so a
        // case does not have to go through the whole start-up sequence.
        auto state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state->selectedMovieFolders, QStringList{m_movies});
        AppStateTestAccess::publish(state->componentsReady, true);
        return state;
    }

    // A command sent straight to the backend, as an earlier session would have done.
    QJsonObject command(const QJsonObject &payload)
    {
        // Returns the reply directly and needs no state object, so accounts can be prepared before
        // the state under test exists.
        return AppState::executeManagementCommand(backend(), AppState::pythonPath(), payload);
    }

    void addViewerDirectly(const QString &username, bool readOnly = false)
    {
        const QJsonObject reply = command({{"command", "add-viewer"}, {"username", username},
                                           {"password", goodPassword}, {"readOnly", readOnly}});
        QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("error").toString()));
    }

    // A failing macro in a helper returns from the helper and not from the test. Callers therefore
    // ask currentTestFailed() before they use serverProcess(), which may still be null.
    static void startOwnServer(AppState &state)
    {
        // Other test runs may hold the port for a while.
        QTRY_VERIFY2_WITH_TIMEOUT(!backendPortAnswers(), "port 8000 is taken by something else", portWaitMs);
        state.startServer();
        QTRY_COMPARE_WITH_TIMEOUT(state.backendStatusText(), runningText, serverWaitMs);
        // The status text alone does not show whose server it is; the process object shows that
        // this state started it.
        QVERIFY(state.serverProcess());
    }

    // The running server ended and a new child of ours serves again.
    static void verifyRestarted(AppState &state, qint64 previousProcessId)
    {
        // Between stop and start there may be no process, so the pointer is tested before its id
        // is read. A different id proves a new process, which the running text alone would not.
        QTRY_VERIFY_WITH_TIMEOUT(state.serverProcess() && state.serverProcess()->processId() != previousProcessId,
                                 serverWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(state.backendStatusText(), runningText, serverWaitMs);
        QVERIFY(state.serverRunning());
    }

    // A data folder whose private Python is a script that answers every command with this reply.
    void useStandInReplying(const QByteArray &reply)
    {
        const QString data = m_root.filePath(QStringLiteral("stand-in/Ondrel"));
        // Has to be the place where the state looks for its private Python under the data folder,
        // as the script takes the interpreter's part.
        const QString python = data + QStringLiteral("/Runtime/python/bin/python3");
        Paths::setDataFolderOverride(data);
        QDir().mkpath(data + QStringLiteral("/Backend"));
        // The script reads its input to the end first, so the sender can finish writing the
        // command. printf with '%s' prints backslashes and percent signs as they are. The reply
        // stands in single quotes, so it must not contain an apostrophe.
        ondrel::test::writeFile(python, "#!/bin/sh\ncat >/dev/null\nprintf '%s' '" + reply + "'\n");
        // A newly written file is not executable, and without this permission the script could not
        // be started as the interpreter.
        QFile::setPermissions(python, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Waits until the port is silent and not just until the stop was asked for, because the next
    // case needs the same port.
    static void stopAndWait(AppState &state)
    {
        state.stopServer();
        QTRY_VERIFY_WITH_TIMEOUT(!backendPortAnswers(), serverWaitMs);
    }

private slots:
    void initTestCase()
    {
        m_data = m_root.filePath(QStringLiteral("data/Ondrel"));
        m_movies = m_root.filePath(QStringLiteral("movies"));
        QDir().mkpath(m_movies);
        // Set before pythonPath() is called below, as that path is derived from the data folder.
        // The same holds for the installation at the end.
        Paths::setDataFolderOverride(m_data);
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        QDir().mkpath(m_data + QStringLiteral("/Runtime/python/bin"));
        // The link is named as the private Python but leads to the system's, so commands run
        // without a bundled runtime. Its folder must exist first, since link() does not create it.
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppState::pythonPath()));
        AppState installer(nullptr, AppState::Startup::manual);
        AppStateTestAccess::prepareBackend(installer);
    }

    // The data folder is shared by the whole class, so a viewer added in one row would otherwise
    // appear in the list that the next row expects.
    void init()
    {
        // Every case starts without accounts.
        QFile::remove(backend() + QStringLiteral("/fassino-auth.json"));
    }

    void adminPasswordChecks_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("line");
        // Whether the password gets past the local checks and reaches the backend, which also
        // tells which state to expect straight after the call.
        QTest::addColumn<bool>("sent");

        const QString mismatch = QStringLiteral("Passwords do not match.");
        const QString tooShort = QStringLiteral("Use at least 12 characters for the admin password.");
        const QString saved = QStringLiteral("Admin password saved.");
        // Three kinds of one visible character: the emoji takes two UTF-16 units, the flag is two
        // code points in four units, and the accented letter is two code points in two units.
        const QString emoji = QStringLiteral("😀");
        const QString flag = QStringLiteral("🇩🇪");
        const QString decomposedE = QStringLiteral("e\u0301");

        // Both rules are broken here, and the row fixes which one is reported.
        QTest::newRow("unequal and short: mismatch first") << "abc" << "abd" << mismatch << false;
        QTest::newRow("unequal, long") << "abcdefghijklm" << "abcdefghijklM" << mismatch << false;
        QTest::newRow("11 characters") << "abcdefghijk" << "abcdefghijk" << tooShort << false;
        QTest::newRow("12 characters") << "abcdefghijkl" << "abcdefghijkl" << saved << true;
        // Twelve visible characters in 24 UTF-16 units, the shortest emoji password that is
        // accepted.
        QTest::newRow("12 emoji") << emoji.repeated(12) << emoji.repeated(12) << saved << true;
        // Counted in UTF-16 units these would pass.
        QTest::newRow("6 emoji") << emoji.repeated(6) << emoji.repeated(6) << tooShort << false;
        // Eleven flags are 22 code points, so counting code points would let them pass too. Only
        // counting visible characters gives eleven.
        QTest::newRow("11 flags") << flag.repeated(11) << flag.repeated(11) << tooShort << false;
        QTest::newRow("11 accented letters typed as letter + accent")
            << decomposedE.repeated(11) << decomposedE.repeated(11) << tooShort << false;
        // One side writes é as a letter plus an accent, the other as one character. They have to
        // compare as equal, and both count twelve visible characters, exactly the minimum.
        QTest::newRow("canonically equivalent, typed differently")
            << QStringLiteral("re\u0301sume\u0301-2024!") << QStringLiteral("r\u00e9sum\u00e9-2024!") << saved << true;
        // The local checks have no upper limit, so 129 characters are sent and the backend's limit
        // of 128 answers.
        QTest::newRow("refused by the backend: its own words")
            << QStringLiteral("a").repeated(129) << QStringLiteral("a").repeated(129)
            << QStringLiteral("Use at most 128 characters for the admin password.") << true;
    }

    void adminPasswordChecks()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, line);
        QFETCH(bool, sent);
        const bool saved = line == u"Admin password saved.";
        std::unique_ptr<AppState> state = readyState();
        // An old line and a set error flag are put in place first, so that the clearing at the
        // start of a new attempt can be seen.
        AppStateTestAccess::publish(state->remoteActionMessage, QStringLiteral("an earlier line"));
        AppStateTestAccess::publish(state->remoteActionIsError, true);

        state->setAdminPassword(password, confirmation);
        if (sent) {
            // Cleared within the call, before the reply is in, so an old result does not stand
            // beside a running attempt.
            QCOMPARE(state->remoteActionMessage(), std::nullopt);
            QCOMPARE(state->remoteActionIsError(), false);
        } else {
            // Refused before anything is sent (the backend would use the same words).
            QCOMPARE(state->remoteActionMessage(), std::optional(line));
        }
        QTRY_COMPARE_WITH_TIMEOUT(state->remoteActionMessage(), std::optional(line), commandWaitMs);
        QCOMPARE(state->remoteActionIsError(), !saved);
        QCOMPARE(state->adminConfigured(), saved);
        // The server was not running, so nothing restarted it.
        QCOMPARE(state->backendStatusText(), QStringLiteral("Not started"));
        QVERIFY(!state->serverProcess());
    }

    void savedAdminPasswordRestartsARunningServer()
    {
        std::unique_ptr<AppState> state = readyState();
        startOwnServer(*state);
        if (QTest::currentTestFailed())
            return;
        // The id is kept and not the pointer, because the process object may be gone after a
        // restart.
        const qint64 firstServer = state->serverProcess()->processId();

        // A refusal changes nothing, so the server keeps running.
        state->setAdminPassword(QStringLiteral("a").repeated(129), QStringLiteral("a").repeated(129));
        QTRY_VERIFY_WITH_TIMEOUT(state->remoteActionMessage().has_value(), commandWaitMs);
        QVERIFY(state->remoteActionIsError());
        QVERIFY(state->serverProcess());
        QCOMPARE(state->serverProcess()->processId(), firstServer);
        QVERIFY(state->serverRunning());

        state->setAdminPassword(goodPassword, goodPassword);
        // The next check must follow without letting events run: the restart is delayed, and a
        // further wait could already show the new server instead of "Stopped".
        QTRY_COMPARE_WITH_TIMEOUT(state->remoteActionMessage(), std::optional(QStringLiteral("Admin password saved.")),
                                  commandWaitMs);
        // Stopped at once, started again a moment later.
        QCOMPARE(state->backendStatusText(), QStringLiteral("Stopped"));
        verifyRestarted(*state, firstServer);
        // A failed case still stops its server, or it would hold port 8000 and make the following
        // cases fail as well.
        if (QTest::currentTestFailed())
            return stopAndWait(*state);
        QVERIFY(state->adminConfigured());
        stopAndWait(*state);
    }

    void listFollowsTheBackend()
    {
        // Added against the alphabet, so the expected order, zoe before ann, shows that the list
        // keeps the backend's order and is not sorted.
        addViewerDirectly(QStringLiteral("zoe"));
        addViewerDirectly(QStringLiteral("ann"), true);
        std::unique_ptr<AppState> state = readyState();
        AppStateTestAccess::publish(state->componentsReady, false);
        state->refreshViewerAccounts();
        // Nothing is asked before the components are ready; a reply would have come by now.
        QTest::qWait(1500);
        QCOMPARE(state->viewerAccounts(), Accounts{});

        AppStateTestAccess::publish(state->componentsReady, true);
        state->refreshViewerAccounts();
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // macro arguments.
        QTRY_COMPARE_WITH_TIMEOUT(state->viewerAccounts(), (Accounts{{"zoe", false}, {"ann", true}}), commandWaitMs);
    }

    // Each operation against a running server: the line, the list and whether the server restarts.
    void viewerOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("existing");  // viewers made beforehand
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<Accounts>>("list"); // none: not reloaded
        QTest::addColumn<bool>("restarts");

        QTest::newRow("add a viewer")
            << "add" << "ann" << goodPassword << false << QStringList{"bo"} << QStringLiteral("Viewer “ann” added.")
            << std::optional(Accounts{{"bo", false}, {"ann", false}}) << true;
        QTest::newRow("add a read-only guest")
            << "add" << "kim" << goodPassword << true << QStringList{} << QStringLiteral("Read-only guest “kim” added.")
            << std::optional(Accounts{{"kim", true}}) << true;
        // Five characters are sent all the same: viewer passwords have no local length check here.
        // The reload and the restart follow the kind of operation and not its success.
        QTest::newRow("add refused: the backend's words, reload and restart anyway")
            << "add" << "ann" << "short" << false << QStringList{"bo"}
            << QStringLiteral("Use at least 12 characters for a viewer's password.")
            << std::optional(Accounts{{"bo", false}}) << true;
        QTest::newRow("remove a viewer")
            << "remove" << "ann" << QString() << false << QStringList{"ann", "bo"}
            << QStringLiteral("Viewer “ann” removed.") << std::optional(Accounts{{"bo", false}}) << true;
        QTest::newRow("remove someone unknown")
            << "remove" << "zed" << QString() << false << QStringList{"bo"}
            << QStringLiteral("There is no viewer named “zed”.") << std::optional(Accounts{{"bo", false}}) << true;
        // A new password changes neither a name nor a read-only flag, so the list is left alone,
        // but the server is restarted.
        QTest::newRow("reset a password")
            << "reset" << "ann" << QStringLiteral("another secret") << false << QStringList{"ann"}
            << QStringLiteral("Password of “ann” updated; they must sign in again.") << std::optional<Accounts>() << true;
        // Clearing progress and signing out leave the server running, whether they succeed or are
        // refused as in the last row.
        QTest::newRow("clear watch progress")
            << "clear" << "ann" << QString() << false << QStringList{"ann"}
            << QStringLiteral("“ann” had no watch progress to clear.") << std::optional<Accounts>() << false;
        QTest::newRow("sign out everywhere")
            << "signOut" << "ann" << QString() << false << QStringList{"ann"}
            << QStringLiteral("“ann” was signed out on every device.") << std::optional<Accounts>() << false;
        QTest::newRow("sign out someone unknown")
            << "signOut" << "zed" << QString() << false << QStringList{}
            << QStringLiteral("There is no user named “zed”.") << std::optional<Accounts>() << false;
    }

    void viewerOperations()
    {
        QFETCH(QString, operation);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, readOnly);
        QFETCH(QStringList, existing);
        QFETCH(QString, line);
        QFETCH(std::optional<Accounts>, list);
        QFETCH(bool, restarts);
        // Made before the server starts, so it finds these accounts in place; each has full
        // access, as readOnly keeps its default.
        for (const QString &name : existing)
            addViewerDirectly(name);
        std::unique_ptr<AppState> state = readyState();
        startOwnServer(*state);
        if (QTest::currentTestFailed())
            return;
        const qint64 firstServer = state->serverProcess()->processId();
        // Put in place after the start and directly before the operation, so a changed list at the
        // end can be traced to the operation.
        AppStateTestAccess::publish(state->viewerAccounts, untouchedList);

        runViewerOperation(*state, operation, username, password, readOnly);
        QTRY_COMPARE_WITH_TIMEOUT(state->diagnosticsMessage(), std::optional(line), commandWaitMs);
        if (restarts) {
            // Stopped at once, started again a moment later.
            QCOMPARE(state->backendStatusText(), QStringLiteral("Stopped"));
            verifyRestarted(*state, firstServer);
            if (QTest::currentTestFailed())
                return stopAndWait(*state);
        } else {
            QVERIFY(state->serverRunning());
            QVERIFY(state->serverProcess());
            QCOMPARE(state->serverProcess()->processId(), firstServer);
        }
        // A reload arrives some time after the line, so it is waited for. Where none is expected,
        // the list is compared once, and for a reset that happens after the whole restart, which
        // gives a wrong reload time to show.
        if (list)
            QTRY_COMPARE_WITH_TIMEOUT(std::optional(state->viewerAccounts()), list, commandWaitMs);
        else
            QCOMPARE(state->viewerAccounts(), untouchedList);
        stopAndWait(*state);
    }

    // A stand-in management script answers every command the same way.
    void linesWithoutTheBackendsWords_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("line");

        // These replies carry no usable text of their own, so the state has to supply its own line
        // for each operation.
        const QByteArray refused = R"({"ok": false})";
        // The text "true" is not the JSON value true. It counts as a refusal, and the cheerful
        // message that comes with it must not be shown.
        const QByteArray okAsText = R"({"ok": "true", "message": "Looks fine."})";
        const QByteArray done = R"({"ok": true})";
        QTest::newRow("add refused") << refused << "add" << "Could not update the viewer account.";
        QTest::newRow("remove refused") << refused << "remove" << "Could not update the viewer account.";
        QTest::newRow("reset refused") << refused << "reset" << "Could not update the viewer password.";
        QTest::newRow("clear refused") << refused << "clear" << "Could not update watch progress.";
        QTest::newRow("sign-out refused") << refused << "signOut" << "Could not update sessions.";
        QTest::newRow("ok as text is a refusal") << okAsText << "clear" << "Could not update watch progress.";
        QTest::newRow("add done") << done << "add" << "Viewer account updated.";
        QTest::newRow("remove done") << done << "remove" << "Viewer account updated.";
        QTest::newRow("reset done") << done << "reset" << "Viewer password updated.";
        QTest::newRow("clear done") << done << "clear" << "Watch progress updated.";
        QTest::newRow("sign-out done") << done << "signOut" << "Sessions updated.";
        // This reply and the next carry both texts and differ in "ok" alone: a refusal shows
        // "error", a success shows "message".
        QTest::newRow("refused with an error")
            << QByteArray(R"({"ok": false, "error": "Disk full.", "message": "Saved."})") << "reset" << "Disk full.";
        QTest::newRow("done with a message")
            << QByteArray(R"({"ok": true, "error": "Disk full.", "message": "Saved."})") << "reset" << "Saved.";
        // An empty expected line marks the case whose text comes from the JSON parser and is
        // therefore not pinned word for word.
        QTest::newRow("bridge failure: the script printed nothing")
            << QByteArray() << "signOut" << QString();
    }

    void linesWithoutTheBackendsWords()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, operation);
        QFETCH(QString, line);
        // Called before the state is made, so the state works with the script's folder from the
        // start.
        useStandInReplying(reply);

        std::unique_ptr<AppState> state = readyState();
        runViewerOperation(*state, operation, QStringLiteral("ann"), goodPassword, false);
        QTRY_VERIFY_WITH_TIMEOUT(state->diagnosticsMessage().has_value(), commandWaitMs);
        if (line.isEmpty()) // the JSON parser's description, never a success text
            QVERIFY(!state->diagnosticsMessage()->isEmpty() && !state->diagnosticsMessage()->contains(u"updated"));
        else
            QCOMPARE(state->diagnosticsMessage(), std::optional(line));
        // Points back to the real backend, which the tests that run later expect under this
        // folder.
        Paths::setDataFolderOverride(m_data);
    }

    void adminPasswordLinesWithoutTheBackendsWords_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isError");
        QTest::newRow("saved") << QByteArray(R"({"ok": true})") << "Admin password saved." << false;
        QTest::newRow("refused") << QByteArray(R"({"ok": false})") << "Could not save the admin password." << true;
        // The same strict reading of "ok" as for viewers: a text value is a refusal, and its
        // message is replaced by the state's own line.
        QTest::newRow("ok as text")
            << QByteArray(R"({"ok": "true", "message": "Saved."})") << "Could not save the admin password." << true;
    }

    void adminPasswordLinesWithoutTheBackendsWords()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, line);
        QFETCH(bool, isError);
        useStandInReplying(reply);

        std::unique_ptr<AppState> state = readyState();
        state->setAdminPassword(goodPassword, goodPassword);
        QTRY_COMPARE_WITH_TIMEOUT(state->remoteActionMessage(), std::optional(line), commandWaitMs);
        QCOMPARE(state->remoteActionIsError(), isError);
        // The script stores nothing, so this flag can only follow from the reply: set after a
        // success, left unset after a refusal.
        QCOMPARE(state->adminConfigured(), !isError);
        Paths::setDataFolderOverride(m_data);
    }
};

ONDREL_TEST_MAIN(TestViewerAccounts)
#include "tst_ViewerAccounts.moc"
