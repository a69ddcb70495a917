/*
 * Clicks and types through the Users screen, then looks at the widgets, the state's messages and
 * the JSON files written by the backend. One data folder with the backend serves the whole run;
 * init clears its accounts and makes a new state, and showUsers has to run before anything uses
 * m_screen. What a click changes on the screen is compared straight away, while the answer of a
 * backend command is waited for. Cases that publish componentsReady as false show accounts put
 * into the state by hand instead of loading them.
 */
#include "design/BorderlessSymbolButton.h"
#include "design/Divider.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "design/ToggleRow.h"
#include "models/AppState.h"
#include "platform/Background.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/ViewerAccountText.h"
#include "support/ViewFixtures.h"
#include "views/frame/ContentView.h"
#include "views/users/ManageMenuButton.h"
#include "views/users/UsersView.h"
#include "views/users/UsersViewerRow.h"

#include <QAction>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPasswordDigestor>
#include <QPushButton>
#include <QScrollBar>

using namespace ondrel;
using design::OndrelPalette;
using platform::ColorScheme;
using platform::Paths;

namespace {

// Long because a command starts a Python process and may hash a password. The waiting macros
// return as soon as their condition holds, so only a failing case takes the full time.
constexpr int commandWaitMs = 30000;
const QString goodPassword = QStringLiteral("correct horse");        // 13 characters
const QString otherPassword = QStringLiteral("battery staple 42");   // 17 characters

QString screenshotFolder()
{
    // The tests run from <build>/tests; the pictures go to <build>/screenshots.
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    // Creates missing parent folders too and succeeds when the folder is already there.
    QDir().mkpath(folder);
    return folder;
}

// Whether a stored password record is the hash of this password.
bool recordHolds(const QJsonObject &record, const QString &password)
{
    // Salt and hash are stored as Base64 text, next to the iteration count they were made with.
    const QByteArray salt = QByteArray::fromBase64(record.value("salt").toString().toLatin1());
    const QByteArray hash = QByteArray::fromBase64(record.value("hash").toString().toLatin1());
    // Repeats the derivation with the record's own salt and iterations, and asks for as many bytes
    // as the stored hash has. The password is brought to NFC before it becomes UTF-8, so an accent
    // typed as a separate mark gives the same bytes as the composed letter.
    const QByteArray derived =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.normalized(QString::NormalizationForm_C).toUtf8(),
                                           salt, record.value("iterations").toInt(), quint64(hash.size()));
    // A missing record decodes to an empty hash, which an empty derived key would equal; the first
    // condition makes that a no.
    return !hash.isEmpty() && derived == hash;
}

} // namespace

// The Users screen in the real window content, its actions run by the real backend's management
// commands under Debian's Python; the accounts file shows what each action did.
class TestUsersView : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Set in initTestCase and the same for all cases. The temporary folder above it is removed
    // with everything inside when the test object goes.
    QString m_data;
    std::unique_ptr<AppState> m_state;
    // Declared after the state, so it would also be destroyed before it; cleanup keeps the same
    // order by hand.
    std::unique_ptr<QMainWindow> m_window;
    // Plain pointers that nothing here deletes. showUsers sets them anew for the window it has
    // just made.
    ContentView *m_content = nullptr;
    UsersView *m_screen = nullptr;

    // Built from m_data and not from the current folder override, so it still names the usual
    // backend while a case points the override elsewhere.
    QString backend() const { return m_data + QStringLiteral("/Backend"); }

    // The value's type is deduced separately, so a plain string can be published to a property
    // that holds an optional one.
    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

    // Two passes, because handling the first events can post new ones, such as a queued redraw. It
    // doesn't wait for a backend command; that takes one of the timed waits.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The window on the Users section, after the queued redraw.
    void showUsers(QSize size = QSize(1100, 720))
    {
        // Selected before the content is shown, so the detail screen fetched below is the Users
        // screen. For another screen the cast would give null.
        m_state->setSelection(Section::users);
        test::showContent(*m_state, m_window, m_content);
        m_window->resize(size);
        m_window->activateWindow();
        // Keyboard focus needs an active window, and later checks read QApplication::focusWidget.
        // A failed check in a helper marks the case as failed but returns from the helper alone.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        settle();
        m_screen = qobject_cast<UsersView *>(m_content->detailScreen());
        QVERIFY(m_screen);
        QVERIFY(m_screen->isVisible());
    }

    void click(QAbstractButton *button)
    {
        // A simulated click on a hidden or disabled button would simply do nothing, and the case
        // would then fail somewhere less clear.
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // Opens the menu under its button and clicks the item, as the owner would.
    void choose(ManageMenuButton *button, QAction *item)
    {
        click(button);
        QMenu *menu = button->menu();
        // The menu is a window of its own and may take a moment to appear. Its item must belong to
        // it, or the geometry used for the click would be empty.
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(menu->actions().contains(item));
        // The click goes to the middle of the item, in the menu's own coordinates, so it passes
        // through the menu's mouse handling as trigger() would not.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        // Waits for the menu to close, since an open popup would catch the next click meant for
        // the window.
        QTRY_VERIFY(!menu->isVisible());
        settle();
    }

    // Adds to what the field already holds and clears nothing, so a case that types twice into one
    // field depends on the screen having emptied it in between.
    void type(QLineEdit *field, const QString &text)
    {
        QVERIFY(field->isVisible());
        // Clicked into first, as the owner would.
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(field, text);
        settle();
    }

    // Gives null when the list shows no such name, so the cases wait for the list or publish it
    // before they ask for a row.
    UsersViewerRow *row(const QString &username) const
    {
        for (UsersViewerRow *shown : m_screen->viewerRows()) {
            if (shown->username() == username)
                return shown;
        }
        return nullptr;
    }

    // Read from the labels in the order shown, so comparing the result checks order as well as
    // names.
    QStringList shownNames() const
    {
        QStringList names;
        for (UsersViewerRow *shown : m_screen->viewerRows())
            names << shown->nameLabel()->text();
        return names;
    }

    // A command sent straight to the backend, as an earlier session would have done.
    void addViewerDirectly(const QString &username, bool readOnly = false)
    {
        // The call returns the reply itself, so the account is on disk when it comes back. It
        // doesn't touch m_state, and diagnosticsMessage stays empty for the cases that later
        // expect no message.
        const QJsonObject reply = AppState::executeManagementCommand(
            backend(), AppState::pythonPath(),
            {{"command", "add-viewer"}, {"username", username}, {"password", goodPassword}, {"readOnly", readOnly}});
        QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("error").toString()));
    }

    QJsonObject accountsFile() const
    {
        // Read again at each call, so it shows the file as it is now. Content that is no JSON
        // object gives an empty one, in which lookups find nothing.
        return QJsonDocument::fromJson(test::readFile(backend() + QStringLiteral("/fassino-auth.json"))).object();
    }

    // The viewers of the accounts file, as the list shows them.
    Accounts storedViewers() const
    {
        // Keeps the file's order and leaves the passwords out, so it can be compared directly with
        // an Accounts list.
        Accounts viewers;
        for (const QJsonValue &viewer : accountsFile().value("viewers").toArray())
            viewers.append({viewer["username"].toString(), viewer["readOnly"].toBool()});
        return viewers;
    }

    QJsonObject storedPassword(const QString &username) const
    {
        for (const QJsonValue &viewer : accountsFile().value("viewers").toArray()) {
            if (viewer["username"].toString() == username)
                return viewer["password"].toObject();
        }
        // For an unknown viewer the record is empty, and recordHolds answers no to that for any
        // password.
        return {};
    }

    void waitForMessage(const QString &line)
    {
        // The state gets the message first and the label follows with the redraw, so the wait is
        // on the state and settle lets the label catch up.
        QTRY_COMPARE_WITH_TIMEOUT(m_state->diagnosticsMessage(), std::optional(line), commandWaitMs);
        settle();
        QVERIFY(m_screen->messageLabel()->isVisible());
        QCOMPARE(m_screen->messageLabel()->text(), line);
    }

private slots:
    void initTestCase()
    {
        // The overrides come first, because pythonPath() depends on the data folder; the folder
        // and link made next must land in the temporary one.
        m_data = m_root.filePath(QStringLiteral("data/Ondrel"));
        Paths::setDataFolderOverride(m_data);
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        QDir().mkpath(QFileInfo(AppState::pythonPath()).path());
        // Puts the system's Python where the app looks for its own runtime, so commands start it
        // by the usual path.
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppState::pythonPath()));
        // A short-lived state that only installs the backend. The files outlast it, and the states
        // made in init find them there.
        AppState installer(nullptr, AppState::Startup::manual);
        AppStateTestAccess::prepareBackend(installer);
    }

    void init()
    {
        // Every case starts without accounts or sign-outs.
        QFile::remove(backend() + QStringLiteral("/fassino-auth.json"));
        QFile::remove(backend() + QStringLiteral("/session-revocations.json"));
        // Settings and colour scheme are reset before the state is built, so it doesn't start from
        // what an earlier case left.
        test::storeSettings({});
        ColorScheme::instance().setForcedDark(false);
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
        // Lets the page load its list from the backend when shown. Cases that want to supply the
        // accounts themselves set it back to false before showUsers.
        publish(m_state->componentsReady, true);
    }

    void cleanup()
    {
        // The window goes before the state that its widgets read, and the borrowed screen pointer
        // is cleared with it.
        m_window.reset();
        m_screen = nullptr;
        m_state.reset();
        // Commands still running finish before the next case removes their files.
        platform::utilityPool()->waitForDone();
    }

    // The list card follows the state's accounts (the backend is not asked: not ready).
    void listShowsTheAccounts_data()
    {
        QTest::addColumn<Accounts>("accounts");
        QTest::addColumn<QStringList>("captions");

        // None, one and three accounts cover the empty line, a list without dividers and one with
        // them. The three names are not in alphabetical order, so a sorted list would fail.
        QTest::newRow("none") << Accounts{} << QStringList{};
        QTest::newRow("one") << Accounts{{"ann", false}} << QStringList{"Viewer"};
        QTest::newRow("several")
            << Accounts{{"zoe", false}, {"kim", true}, {"bo", false}}
            << QStringList{"Viewer", "Read-only guest", "Viewer"};
    }

    void listShowsTheAccounts()
    {
        QFETCH(Accounts, accounts);
        QFETCH(QStringList, captions);
        // Has to precede showUsers: otherwise the page would ask the backend, and its answer could
        // replace the accounts published below.
        publish(m_state->componentsReady, false);
        publish(m_state->adminUsername, QStringLiteral("owner"));
        showUsers();
        // Published after the page is up, so this also checks that a list already on screen
        // follows a change.
        publish(m_state->viewerAccounts, accounts);
        settle();

        QCOMPARE(m_screen->adminNameLabel()->text(), QStringLiteral("owner"));
        QCOMPARE(m_screen->viewerCountLabel()->text(), QString::number(accounts.size()));
        QCOMPARE(m_screen->noViewersLine()->isVisible(), accounts.isEmpty());
        // Checked before the loop, which indexes the rows by the accounts' positions and would
        // otherwise run past the end of a shorter list.
        QCOMPARE(m_screen->viewerRows().size(), accounts.size());
        // Dividers stand between rows only: three accounts give 2, one gives 0, and qMax keeps an
        // empty list at 0 instead of -1.
        QCOMPARE(m_screen->viewerDividerCount(), qMax(0, int(accounts.size()) - 1));
        for (int i = 0; i < accounts.size(); ++i) {
            UsersViewerRow *shown = m_screen->viewerRows().at(i);
            QVERIFY(shown->isVisible());
            QCOMPARE(shown->nameLabel()->text(), accounts.at(i).username);
            QCOMPARE(shown->captionLabel()->text(), captions.at(i));
            QCOMPARE(shown->deleteButton()->role(), design::BorderlessSymbolButton::Role::destructive);
        }
        // With nothing chosen or sent, the parts that open on demand must all be closed.
        QVERIFY(!m_screen->adminPasswordEditor()->isVisible());
        QVERIFY(!m_screen->resetCard()->isVisible());
        QVERIFY(!m_screen->messageLabel()->isVisible());
        QVERIFY(!m_screen->adminOutcomeLine()->isVisible());
    }

    void showingThePageLoadsTheList()
    {
        // Added in this order so the list can be seen to keep the order of the file; sorted by
        // name, "ann" would come first.
        addViewerDirectly(QStringLiteral("zoe"));
        addViewerDirectly(QStringLiteral("ann"), true);
        showUsers();
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), (QStringList{"zoe", "ann"}), commandWaitMs);
        QCOMPARE(row(QStringLiteral("ann"))->captionLabel()->text(), QStringLiteral("Read-only guest"));
        QCOMPARE(m_screen->viewerCountLabel()->text(), QStringLiteral("2"));
        QVERIFY(!m_screen->noViewersLine()->isVisible());
    }

    void adminSaveFollowsTheFields_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("enabled");
        // The rows fail one condition each, the length and then the equality, before the last one
        // meets both.
        QTest::newRow("11 characters") << "abcdefghijk" << "abcdefghijk" << false;
        QTest::newRow("12 characters, different") << "abcdefghijkl" << "abcdefghijkm" << false;
        QTest::newRow("12 characters, equal") << "abcdefghijkl" << "abcdefghijkl" << true;
    }

    void adminSaveFollowsTheFields()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        showUsers();
        // One action opens and closes the editor, and its text names what the next choice will do.
        // It is therefore read before and after choosing it.
        QCOMPARE(m_screen->passwordEditorAction()->text(), QStringLiteral("Change Password"));
        choose(m_screen->adminManageButton(), m_screen->passwordEditorAction());
        QVERIFY(m_screen->adminPasswordEditor()->isVisible());
        QCOMPARE(m_screen->passwordEditorAction()->text(), QStringLiteral("Cancel Password Change"));
        QCOMPARE(m_screen->adminPasswordField()->echoMode(), QLineEdit::Password);
        QCOMPARE(m_screen->confirmAdminPasswordField()->echoMode(), QLineEdit::Password);
        // Two empty fields are equal, so this shows that equality alone doesn't enable the button.
        QVERIFY(!m_screen->saveAdminPasswordButton()->isEnabled());

        type(m_screen->adminPasswordField(), password);
        type(m_screen->confirmAdminPasswordField(), confirmation);
        QTEST(m_screen->saveAdminPasswordButton()->isEnabled(), "enabled");
    }

    void cancellingThePasswordChangeForgetsTheFields()
    {
        showUsers();
        choose(m_screen->adminManageButton(), m_screen->passwordEditorAction());
        type(m_screen->adminPasswordField(), goodPassword);
        type(m_screen->confirmAdminPasswordField(), goodPassword);
        // The same action as before, which now closes the editor because it is open.
        choose(m_screen->adminManageButton(), m_screen->passwordEditorAction());
        QVERIFY(!m_screen->adminPasswordEditor()->isVisible());
        QCOMPARE(m_screen->passwordEditorAction()->text(), QStringLiteral("Change Password"));

        // Opened again, since a hidden field could still hold its text; both must come back empty
        // and the button off.
        choose(m_screen->adminManageButton(), m_screen->passwordEditorAction());
        QCOMPARE(m_screen->adminPasswordField()->text(), QString());
        QCOMPARE(m_screen->confirmAdminPasswordField()->text(), QString());
        QVERIFY(!m_screen->saveAdminPasswordButton()->isEnabled());
        // Nothing was sent.
        QVERIFY(!accountsFile().contains("admin"));
    }

    // Saved or refused by the backend: the editor closes at once and the outcome shows under it.
    void savingTheAdminPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved") << goodPassword << "Admin password saved." << true;
        // 129 characters satisfy the form's minimum, so the button is enabled and the request
        // really goes out; the refusal comes from the backend's limit of 128.
        QTest::newRow("refused by the backend")
            << QStringLiteral("a").repeated(129) << "Use at most 128 characters for the admin password." << false;
    }

    void savingTheAdminPassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, line);
        QFETCH(bool, saved);
        // Another screen's line is no outcome of this form.
        publish(m_state->remoteActionMessage, QStringLiteral("HTTPS gateway started."));
        // A list long enough to push the next form's fields near the window's foot.
        publish(m_state->componentsReady, false);
        publish(m_state->viewerAccounts, Accounts{{"zoe", false}, {"kim", true}, {"bo", false}});
        showUsers();
        QVERIFY(!m_screen->adminOutcomeLine()->isVisible());

        choose(m_screen->adminManageButton(), m_screen->passwordEditorAction());
        type(m_screen->adminPasswordField(), password);
        type(m_screen->confirmAdminPasswordField(), password);
        // Taken right before the click. Closing the editor shortens the page and moves the focus,
        // and either could scroll it.
        const int scrolled = m_screen->verticalScrollBar()->value();
        click(m_screen->saveAdminPasswordButton());

        // Closed and emptied before the answer, with nothing left to undo; the page stays put.
        QVERIFY(!m_screen->adminPasswordEditor()->isVisible());
        QCOMPARE(m_screen->verticalScrollBar()->value(), scrolled);
        // The focus was inside the editor that has just been hidden. It must land on the button
        // that opened it, not on a field further down that the page might scroll to.
        QCOMPARE(QApplication::focusWidget(), m_screen->adminManageButton());
        QCOMPARE(m_screen->adminPasswordField()->text(), QString());
        QCOMPARE(m_screen->confirmAdminPasswordField()->text(), QString());
        // Clearing the text is not enough: with undo history left, one keystroke could bring the
        // password back.
        QVERIFY(!m_screen->adminPasswordField()->isUndoAvailable());
        // The screen keeps the typed values in its form as well, so both copies have to be
        // emptied.
        QCOMPARE(m_screen->form().adminPassword, QString());
        QCOMPARE(m_screen->form().confirmAdminPassword, QString());

        // The line arrives with the backend's answer, for success and refusal alike; the state's
        // earlier text differs from both, so it can't end the wait.
        QTRY_COMPARE_WITH_TIMEOUT(m_state->remoteActionMessage(), std::optional(line), commandWaitMs);
        settle();
        QVERIFY(m_screen->adminOutcomeLine()->isVisible());
        QCOMPARE(m_screen->adminOutcomeLabel()->text(), line);
        QCOMPARE(m_screen->adminOutcomeSymbol()->symbol(),
                 saved ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"));
        const QJsonObject admin = accountsFile().value("admin").toObject();
        // init removed the accounts file, so an administrator found here was stored by this case;
        // a refusal must leave none.
        QCOMPARE(admin.isEmpty(), !saved);
        if (saved)
            QVERIFY(recordHolds(admin.value("password").toObject(), password));
    }

    void addUserFollowsTheFields_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");
        // The name needs three characters after trimming: "bo" has 2, three spaces have 0, and "
        // ann  " is 7 long but trims to 3. The password needs twelve, as on the administrator's
        // form.
        QTest::newRow("two-character name") << "bo" << goodPassword << false;
        QTest::newRow("three spaces") << "   " << goodPassword << false;
        QTest::newRow("11-character password") << "ann" << "abcdefghijk" << false;
        QTest::newRow("spaces around three characters") << "  ann  " << goodPassword << true;
    }

    void addUserFollowsTheFields()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        showUsers();
        QCOMPARE(m_screen->viewerPasswordField()->echoMode(), QLineEdit::Password);
        QCOMPARE(m_screen->viewerUsernameField()->echoMode(), QLineEdit::Normal);
        QVERIFY(!m_screen->addUserButton()->isEnabled());
        type(m_screen->viewerUsernameField(), username);
        type(m_screen->viewerPasswordField(), password);
        QTEST(m_screen->addUserButton()->isEnabled(), "enabled");
    }

    // The name goes with its spaces; the backend stores it trimmed.
    void addingAGuest()
    {
        showUsers();
        QTRY_VERIFY(m_screen->noViewersLine()->isVisible());
        type(m_screen->viewerUsernameField(), QStringLiteral("  ann  "));
        type(m_screen->viewerPasswordField(), goodPassword);
        // Switched on before sending, so that the reset to off can be seen afterwards together
        // with the emptied fields.
        click(m_screen->readOnlyToggle());
        QVERIFY(m_screen->readOnlyToggle()->isChecked());
        click(m_screen->addUserButton());

        // Emptied at once, whatever the backend will say.
        QCOMPARE(m_screen->viewerUsernameField()->text(), QString());
        QCOMPARE(m_screen->viewerPasswordField()->text(), QString());
        // As for the administrator's password, undo must not be able to restore what was typed.
        QVERIFY(!m_screen->viewerPasswordField()->isUndoAvailable());
        QVERIFY(!m_screen->readOnlyToggle()->isChecked());
        QVERIFY(!m_screen->addUserButton()->isEnabled());

        waitForMessage(QStringLiteral("Read-only guest “ann” added."));
        QCOMPARE(storedViewers(), (Accounts{{"ann", true}}));
        QVERIFY(recordHolds(storedPassword(QStringLiteral("ann")), goodPassword));
        // The message and the new list needn't arrive together, so the list gets a wait of its
        // own.
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), QStringList{"ann"}, commandWaitMs);
        QCOMPARE(row(QStringLiteral("ann"))->captionLabel()->text(), QStringLiteral("Read-only guest"));
        QCOMPARE(m_screen->viewerCountLabel()->text(), QStringLiteral("1"));
        QVERIFY(!m_screen->noViewersLine()->isVisible());
    }

    // What the backend receives, kept by a stand-in management script: the name with its spaces.
    void addUserSendsTheFieldsAsTyped()
    {
        // A data folder of its own, so the backend shared by the other cases is left as it is.
        const QString data = m_root.filePath(QStringLiteral("stand-in/Ondrel"));
        const QString received = m_root.filePath(QStringLiteral("stand-in/request.json"));
        const QString python = data + QStringLiteral("/Runtime/python/bin/python3");
        QDir().mkpath(data + QStringLiteral("/Backend"));
        // The script stands where the app looks for Python. It copies the request from standard
        // input to a file and answers with a bare success; as that reply carries no text, the
        // state shows its general line "Viewer account updated."
        test::writeFile(python, "#!/bin/sh\ncat >'" + QFile::encodeName(received) + "'\nprintf '{\"ok\": true}'\n");
        // The file is started by its path, so its owner needs the execute permission.
        QFile::setPermissions(python, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Paths::setDataFolderOverride(data);
        // Keeps the page from asking for the list. The script overwrites its file on each run, so
        // another request could replace the one to be checked.
        publish(m_state->componentsReady, false);
        showUsers();

        type(m_screen->viewerUsernameField(), QStringLiteral("  ann  "));
        type(m_screen->viewerPasswordField(), goodPassword);
        click(m_screen->addUserButton());
        QTRY_COMPARE_WITH_TIMEOUT(m_state->diagnosticsMessage(), std::optional(QStringLiteral("Viewer account updated.")),
                                  commandWaitMs);
        // Put back before the comparisons below, as a failed one leaves the slot at once and the
        // next cases need the usual folder.
        Paths::setDataFolderOverride(m_data);
        const QJsonObject request = QJsonDocument::fromJson(test::readFile(received)).object();
        QCOMPARE(request.value("command").toString(), QStringLiteral("add-viewer"));
        QCOMPARE(request.value("username").toString(), QStringLiteral("  ann  "));
        QCOMPARE(request.value("password").toString(), goodPassword);
        // Compared as a JSON value, so a missing key would fail: the flag has to be sent as false,
        // not left out.
        QCOMPARE(request.value("readOnly"), QJsonValue(false));
    }

    // A refusal empties the form too, and says why at the foot.
    void addingARefusedName()
    {
        showUsers();
        // Five letters, so the form accepts the name and the backend is the one to refuse it.
        type(m_screen->viewerUsernameField(), QStringLiteral("admin"));
        type(m_screen->viewerPasswordField(), goodPassword);
        click(m_screen->readOnlyToggle());
        click(m_screen->addUserButton());
        QCOMPARE(m_screen->viewerUsernameField()->text(), QString());
        QVERIFY(!m_screen->readOnlyToggle()->isChecked());
        waitForMessage(QStringLiteral("“admin” is reserved for the administrator."));
        // The message alone doesn't prove it, so the file is checked too: no account may have been
        // written.
        QCOMPARE(storedViewers(), Accounts{});
    }

    void resettingAPassword()
    {
        addViewerDirectly(QStringLiteral("ann"));
        addViewerDirectly(QStringLiteral("bo"));
        showUsers();
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), (QStringList{"ann", "bo"}), commandWaitMs);

        choose(row(QStringLiteral("ann"))->manageButton(), row(QStringLiteral("ann"))->resetPasswordAction());
        QVERIFY(m_screen->resetCard()->isVisible());
        QCOMPARE(m_screen->resetCaptionLabel()->text(), QStringLiteral("Set a new password for ann."));
        QCOMPARE(m_screen->resetPasswordField()->echoMode(), QLineEdit::Password);
        // One character short of twelve; the text is left in the field on purpose for the change
        // of row that follows.
        type(m_screen->resetPasswordField(), QStringLiteral("abcdefghijk"));
        QVERIFY(!m_screen->saveResetButton()->isEnabled());

        // Another row's choice moves the card and empties the field.
        choose(row(QStringLiteral("bo"))->manageButton(), row(QStringLiteral("bo"))->resetPasswordAction());
        QCOMPARE(m_screen->resetCaptionLabel()->text(), QStringLiteral("Set a new password for bo."));
        QCOMPARE(m_screen->resetPasswordField()->text(), QString());

        // Typing adds to the field, so the saved password is the expected one only because the
        // choice above emptied it.
        type(m_screen->resetPasswordField(), otherPassword);
        click(m_screen->saveResetButton());
        QVERIFY(!m_screen->resetCard()->isVisible());
        // The focus goes back to the row the reset began from.
        QCOMPARE(QApplication::focusWidget(), row(QStringLiteral("bo"))->manageButton());
        QCOMPARE(m_screen->resetPasswordField()->text(), QString());
        QVERIFY(!m_screen->resetPasswordField()->isUndoAvailable());

        waitForMessage(QStringLiteral("Password of “bo” updated; they must sign in again."));
        // Three checks together: bo has the new password, no longer the old one, and ann's is
        // untouched.
        QVERIFY(recordHolds(storedPassword(QStringLiteral("bo")), otherPassword));
        QVERIFY(!recordHolds(storedPassword(QStringLiteral("bo")), goodPassword));
        QVERIFY(recordHolds(storedPassword(QStringLiteral("ann")), goodPassword));
    }

    void cancellingTheResetSendsNothing()
    {
        addViewerDirectly(QStringLiteral("ann"));
        // The smallest window: the card opens below it and is brought into view.
        showUsers(QSize(900, 540));
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), QStringList{"ann"}, commandWaitMs);
        choose(row(QStringLiteral("ann"))->manageButton(), row(QStringLiteral("ann"))->resetPasswordAction());
        // isVisible would be true even for a button scrolled out of sight; the visible region is
        // empty until some of it can really be seen.
        QTRY_VERIFY(!m_screen->cancelResetButton()->visibleRegion().isEmpty());
        type(m_screen->resetPasswordField(), otherPassword);
        click(m_screen->cancelResetButton());
        QVERIFY(!m_screen->resetCard()->isVisible());
        QCOMPARE(m_screen->resetPasswordField()->text(), QString());
        // Had a command been sent, it would be done after this wait, so an empty message and the
        // old password show that none was.
        platform::utilityPool()->waitForDone();
        QCOMPARE(m_state->diagnosticsMessage(), std::nullopt);
        QVERIFY(recordHolds(storedPassword(QStringLiteral("ann")), goodPassword));
    }

    // Delete asks first, over the window; what the answer does to the account and the reset card.
    void deletingAViewer_data()
    {
        QTest::addColumn<QString>("resetOpenFor");
        QTest::addColumn<QString>("answer"); // "delete", "cancel" or "escape"
        QTest::addColumn<Accounts>("left");
        QTest::addColumn<bool>("resetCardAfter");

        // The reset card closes when its own viewer is deleted. Open for bo while ann is deleted,
        // it stays, and a cancelled deletion leaves it as it was.
        QTest::newRow("delete") << "" << "delete" << Accounts{{"bo", false}} << false;
        QTest::newRow("delete the viewer being reset") << "ann" << "delete" << Accounts{{"bo", false}} << false;
        QTest::newRow("delete while another is reset") << "bo" << "delete" << Accounts{{"bo", false}} << true;
        QTest::newRow("cancel") << "ann" << "cancel" << Accounts{{"ann", false}, {"bo", false}} << true;
        QTest::newRow("dismissed with Escape") << "" << "escape" << Accounts{{"ann", false}, {"bo", false}} << false;
    }

    void deletingAViewer()
    {
        QFETCH(QString, resetOpenFor);
        QFETCH(QString, answer);
        QFETCH(Accounts, left);
        QFETCH(bool, resetCardAfter);
        addViewerDirectly(QStringLiteral("ann"));
        addViewerDirectly(QStringLiteral("bo"));
        showUsers();
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), (QStringList{"ann", "bo"}), commandWaitMs);
        if (!resetOpenFor.isEmpty())
            choose(row(resetOpenFor)->manageButton(), row(resetOpenFor)->resetPasswordAction());

        click(row(QStringLiteral("ann"))->deleteButton());
        // Read right after the click has returned, so the dialog has to open without blocking; a
        // nested exec() would keep the test from reaching this line.
        QMessageBox *dialog = m_screen->deleteConfirmation();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        // Window modality blocks only the parent window, which is why the parent is checked along
        // with it.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->parentWidget(), m_window.get());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Delete viewer?"));
        QCOMPARE(dialog->informativeText(),
                 QStringLiteral("ann will no longer be able to sign in to the Ondrel web library."));
        // The buttons are found by their text, and the delete button carries the viewer's name, so
        // a wrong name would leave the pointer null and fail below.
        QPushButton *remove = nullptr;
        QPushButton *cancel = nullptr;
        for (QAbstractButton *button : dialog->buttons()) {
            if (button->text() == u"Delete ann")
                remove = qobject_cast<QPushButton *>(button);
            else if (button->text() == u"Cancel")
                cancel = qobject_cast<QPushButton *>(button);
        }
        QVERIFY(remove && cancel);
        QCOMPARE(dialog->buttonRole(remove), QMessageBox::DestructiveRole);
        // Nothing is sent while the owner decides.
        QCOMPARE(storedViewers().size(), 2);

        // Clicked directly and not through click(), as the answer closes the dialog that holds the
        // button.
        if (answer == u"delete")
            QTest::mouseClick(remove, Qt::LeftButton);
        else if (answer == u"cancel")
            QTest::mouseClick(cancel, Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        // Waits until the screen no longer has a dialog at all; the pending name must be gone too,
        // whatever the answer was.
        QTRY_VERIFY(!m_screen->deleteConfirmation());
        settle();
        QCOMPARE(m_screen->form().viewerPendingDeletion, std::nullopt);
        QCOMPARE(m_screen->resetCard()->isVisible(), resetCardAfter);

        if (answer == u"delete") {
            waitForMessage(QStringLiteral("Viewer “ann” removed."));
            QTRY_COMPARE_WITH_TIMEOUT(shownNames(), QStringList{"bo"}, commandWaitMs);
            QCOMPARE(m_screen->viewerDividerCount(), 0);
        } else {
            // Nothing should be running after a cancel. Waiting for the pool first gives a command
            // sent by mistake the time to finish and show up.
            platform::utilityPool()->waitForDone();
            QCOMPARE(m_state->diagnosticsMessage(), std::nullopt);
        }
        QCOMPARE(storedViewers(), left);
    }

    // The administrator menu names "admin", whatever name the state shows; a row names its viewer.
    void progressAndSignOutActions_data()
    {
        // The value also serves as the key looked up in the revocations file, so "admin" and "ann"
        // have to be the names the backend uses.
        QTest::addColumn<QString>("whose");  // "admin" for the administrator card
        QTest::addColumn<QString>("action"); // "clear" or "signOut"
        QTest::addColumn<QString>("line");
        QTest::newRow("administrator: clear progress")
            << "admin" << "clear" << QStringLiteral("“admin” had no watch progress to clear.");
        QTest::newRow("administrator: sign out")
            << "admin" << "signOut" << QStringLiteral("“admin” was signed out on every device.");
        QTest::newRow("viewer: clear progress") << "ann" << "clear" << QStringLiteral("“ann” had no watch progress to clear.");
        QTest::newRow("viewer: sign out") << "ann" << "signOut" << QStringLiteral("“ann” was signed out on every device.");
    }

    void progressAndSignOutActions()
    {
        QFETCH(QString, whose);
        QFETCH(QString, action);
        addViewerDirectly(QStringLiteral("ann"));
        // A shown name other than "admin", so the expected lines would not match if the command
        // used the name on the card.
        publish(m_state->adminUsername, QStringLiteral("owner"));
        showUsers();
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(), QStringList{"ann"}, commandWaitMs);

        if (whose == u"admin") {
            choose(m_screen->adminManageButton(), action == u"clear" ? m_screen->adminClearProgressAction()
                                                                      : m_screen->adminSignOutAction());
        } else {
            UsersViewerRow *shown = row(whose);
            choose(shown->manageButton(), action == u"clear" ? shown->clearProgressAction() : shown->signOutAction());
        }
        QFETCH(QString, line);
        waitForMessage(line);
        const QJsonObject revocations =
            QJsonDocument::fromJson(test::readFile(backend() + QStringLiteral("/session-revocations.json"))).object();
        // Signing out records the user in this file, and clearing progress must not. init deleted
        // the file, so an entry can't stem from an earlier case.
        QCOMPARE(revocations.value("users").toObject().contains(whose), action == u"signOut");
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        // Each scheme gives the four scenes at full size and two of them at the minimum, so twelve
        // rows in all. The row's name, such as "viewers-dark-minimum", later becomes part of the
        // picture's file name.
        for (const bool dark : {false, true}) {
            const char *scheme = dark ? "dark" : "light";
            for (const char *scene : {"empty", "viewers", "editing", "refused"})
                QTest::addRow("%s-%s", scene, scheme) << QString::fromLatin1(scene) << dark << QSize(1100, 720);
            QTest::addRow("editing-%s-minimum", scheme) << QStringLiteral("editing") << dark << QSize(900, 540);
            QTest::addRow("viewers-%s-minimum", scheme) << QStringLiteral("viewers") << dark << QSize(900, 540);
        }
    }

    void screenshots()
    {
        QFETCH(QString, scene);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // Set before showUsers builds the window, so the widgets are made under the scheme to be
        // pictured.
        ColorScheme::instance().setForcedDark(dark);
        publish(m_state->componentsReady, false);
        // The scene "empty" skips this and shows the page without viewers or a message.
        if (scene != u"empty") {
            publish(m_state->viewerAccounts, Accounts{{"zoe", false}, {"kim", true}, {"bo", false}});
            publish(m_state->diagnosticsMessage, QStringLiteral("Viewer “bo” added."));
        }
        showUsers(size);
        // Opens both forms in one picture, each half filled: the password without its
        // confirmation, a new password that is too short, and a name without a password.
        if (scene == u"editing") {
            choose(m_screen->adminManageButton(), m_screen->passwordEditorAction());
            type(m_screen->adminPasswordField(), goodPassword);
            choose(row(QStringLiteral("kim"))->manageButton(), row(QStringLiteral("kim"))->resetPasswordAction());
            type(m_screen->resetPasswordField(), QStringLiteral("short"));
            type(m_screen->viewerUsernameField(), QStringLiteral("ann"));
        }
        if (scene == u"refused") {
            // The backend refuses an over-long password; its words show under the card.
            choose(m_screen->adminManageButton(), m_screen->passwordEditorAction());
            // Long enough for the form and one over the backend's limit, so the button can be
            // clicked and the refusal is a real one.
            type(m_screen->adminPasswordField(), QStringLiteral("a").repeated(129));
            type(m_screen->confirmAdminPasswordField(), QStringLiteral("a").repeated(129));
            click(m_screen->saveAdminPasswordButton());
            QTRY_VERIFY_WITH_TIMEOUT(m_screen->adminOutcomeLine()->isVisible(), commandWaitMs);
        }
        settle();
        // Checked before saving, so that a picture named dark can't show the light palette.
        QCOMPARE(OndrelPalette::current().dark, dark);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString path = screenshotFolder() + QStringLiteral("/users-%1.png").arg(tag);
        // grab draws the widget into a pixmap, so windows lying over it on the desktop don't get
        // into the picture.
        QVERIFY2(m_window->grab().save(path), qPrintable(path));
        qInfo("screenshot: %s", qPrintable(path));
        // The whole page, past the window's height.
        const QString full = screenshotFolder() + QStringLiteral("/users-%1-page.png").arg(tag);
        QVERIFY2(m_screen->widget()->grab().save(full), qPrintable(full));

        // Holds for the two full-size "viewers" rows, one per scheme; the width keeps the
        // minimum-size rows out.
        if (scene == u"viewers" && size.width() > 900) {
            // A row's menu and the delete confirmation: windows of their own, grabbed by themselves.
            ManageMenuButton *manage = row(QStringLiteral("kim"))->manageButton();
            // Not choose(), which would pick an item and close the menu before it could be
            // grabbed.
            click(manage);
            QTRY_VERIFY(manage->menu()->isVisible());
            QVERIFY(manage->menu()->grab().save(screenshotFolder() + QStringLiteral("/users-menu-%1.png").arg(tag)));
            // Closed first, because an open menu would take the click meant for the delete button.
            manage->menu()->close();
            click(row(QStringLiteral("kim"))->deleteButton());
            QTRY_VERIFY(m_screen->deleteConfirmation() && m_screen->deleteConfirmation()->isVisible());
            QVERIFY(m_screen->deleteConfirmation()->grab().save(screenshotFolder()
                                                                + QStringLiteral("/users-delete-%1.png").arg(tag)));
            // Answers the dialog without deleting, so the case ends with no question left open.
            m_screen->deleteConfirmation()->reject();
        }
    }
};

ONDREL_TEST_MAIN(TestUsersView)
#include "tst_UsersView.moc"
