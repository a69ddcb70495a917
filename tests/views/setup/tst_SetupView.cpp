/*
 * Drives the setup page inside a real main window: state values are published, buttons clicked and
 * fields typed into, and the labels, badges and visibility are compared with what should follow.
 * Widgets are read only after the queued events have run, which the helpers take care of. Data and
 * resource folders are redirected for each row, and work on the utility pool has to end before the
 * redirection is lifted. Two tests run real backend commands through the system's Python, and the
 * last one saves pictures of the page in light and dark.
 */
#include "design/Contrast.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "models/AppState.h"
#include "platform/Background.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/ViewFixtures.h"
#include "views/frame/ContentView.h"
#include "views/setup/SetupBadge.h"
#include "views/setup/SetupStepCard.h"
#include "views/setup/SetupView.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>

using namespace ondrel;
using design::OndrelPalette;
using platform::ColorScheme;
using platform::Paths;

namespace {

// An upper limit, not a delay: the waiting macros poll and go on as soon as their condition holds,
// so the full time passes only in a failing run.
constexpr int commandWaitMs = 30000;
// With 21 characters it is above the minimum of 12, and being plain ASCII it is typed key by key.
const QString goodPassword = QStringLiteral("correct horse battery");

QString screenshotFolder()
{
    // The tests run from <build>/tests; the pictures go to <build>/screenshots.
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    // Succeeds as well when the folder already exists, so each screenshot row can call this.
    QDir().mkpath(folder);
    return folder;
}

// Reads the palette role a label draws its text with, so the check sees the widget's own colour
// and not the one the palette class offers.
QColor textColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

// The label is drawn in the tone's hue and reads as text on the paper.
void verifyTone(const QWidget *label, const QColor &tone)
{
    // Compares the hue with a tolerance of 3 degrees instead of the whole colour, because the
    // drawn tone may be lighter or darker than the semantic one to stay readable on the paper. The
    // second check demands that readability as a contrast ratio of at least 4.5.
    const QColor drawn = textColor(label);
    QVERIFY2(qAbs(drawn.hslHue() - tone.hslHue()) <= 3, qPrintable(drawn.name() + " against " + tone.name()));
    QVERIFY(design::contrastRatio(drawn, OndrelPalette::current().paper) >= 4.5);
}

// Types into a field as the owner would; text outside Latin-1 arrives as one input, like a
// character chosen from an input method.
void type(QLineEdit *field, const QString &text)
{
    // One character from 0x100 upwards sends the whole text through insert(). The combining accent
    // U+0301 is such a character, so "e" plus accent is not typed as keys, while an empty text
    // counts as Latin-1 and clicks nothing.
    bool latin1 = true;
    for (const QChar c : text)
        latin1 = latin1 && c.unicode() < 0x100;
    if (latin1)
        QTest::keyClicks(field, text);
    else
        field->insert(text);
}

} // namespace

class TestSetupView : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // Declared before the window so that, should the members be destroyed without cleanup, the
    // window goes before the state it shows.
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    // This pointer and the next are borrowed from the window's widgets and are valid only as long
    // as the window is.
    ContentView *m_content = nullptr;
    SetupView *m_screen = nullptr;

    // The value's type is deduced apart from the property's, so an optional property can be given
    // a plain string, as the screenshots do with remoteActionMessage.
    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

    // Runs the event loop twice so that events posted while the first pass is running are handled
    // before a test reads the widgets.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The window on the Setup section, after the queued redraw.
    void showSetup()
    {
        // The section is chosen before the window is shown, so the content opens on the setup page
        // at once.
        m_state->setSelection(Section::setup);
        test::showContent(*m_state, m_window, m_content);
        settle();
        // The cast gives null when the content shows another screen, which the check below
        // reports.
        m_screen = qobject_cast<SetupView *>(m_content->detailScreen());
        QVERIFY(m_screen);
        QVERIFY(m_screen->isVisible());
    }

    // Qt ignores a click on a disabled button, so both conditions are checked first; otherwise the
    // failure would show up later as a puzzling mismatch.
    void click(QPushButton *button)
    {
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    // The private Python is Debian's, running the real backend's management commands.
    void useRealBackend()
    {
        // Replaces the empty resources folder that init() set; cleanup() removes this override
        // too.
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        // A link can only be created in an existing folder, so the parent of the Python path is
        // made first.
        QDir().mkpath(QFileInfo(AppStateTestAccess::pythonPath()).path());
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppStateTestAccess::pythonPath()));
        // A throwaway state does the preparing, so the one under test does not go through it.
        AppState installer(nullptr, AppState::Startup::manual);
        AppStateTestAccess::prepareBackend(installer);
    }

private slots:
    // The folder overrides and the stored settings come before the AppState, so that it is built
    // on this row's temporary folder and not on the user's own data.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        // No bundled runtime: preparing the components fails at once, without a download.
        QDir().mkpath(m_root->filePath(QStringLiteral("resources")));
        Paths::setResourcesFolderOverride(m_root->filePath(QStringLiteral("resources")));
        test::storeSettings({});
        // Fixes the light scheme so that colour checks do not depend on the desktop's setting; the
        // screenshots change it afterwards.
        ColorScheme::instance().setForcedDark(false);
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
    }

    void cleanup()
    {
        // The window goes before the state because its widgets show that state, and the borrowed
        // screen pointer is cleared with it.
        m_window.reset();
        m_screen = nullptr;
        m_state.reset();
        // Commands still running finish into the pool before the folders go.
        platform::utilityPool()->waitForDone();
        // Lifted only after the pool is idle, so no command sees its folders change midway. The
        // temporary folder itself lives on until the next init() replaces it.
        Paths::setResourcesFolderOverride({});
        Paths::setDataFolderOverride({});
    }

    // The digit counts how many of components, folders, admin and caddy are true. "ready" has the
    // first two and gives 2; "gateway stopped" lacks only caddy and gives 3.
    void pageFollowsTheState_data()
    {
        QTest::addColumn<bool>("components");
        QTest::addColumn<bool>("installing");
        QTest::addColumn<bool>("folders");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("caddy");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("progressDigit");
        QTest::addColumn<QString>("componentsTitle");
        QTest::addColumn<bool>("componentsEnabled");

        QTest::newRow("nothing configured") << false << false << false << false << false << "Setup progress" << "0"
                                            << "Prepare Now" << true;
        // A running installation adds nothing to the count; it only changes the button's title and
        // disables it.
        QTest::newRow("installing") << false << true << false << false << false << "Setup progress" << "0"
                                    << "Preparing…" << false;
        QTest::newRow("ready") << true << false << true << false << false << "Setup progress" << "2" << "Recheck" << true;
        QTest::newRow("everything done") << true << false << true << true << true << "Local setup complete" << "4"
                                         << "Recheck" << true;
        QTest::newRow("gateway stopped") << true << false << true << true << false << "Setup progress" << "3"
                                         << "Recheck" << true;
    }

    void pageFollowsTheState()
    {
        QFETCH(bool, components);
        QFETCH(bool, installing);
        QFETCH(bool, folders);
        QFETCH(bool, admin);
        QFETCH(bool, caddy);
        // The page is shown before the values are published, so its widgets have to follow changes
        // and not merely start out right.
        showSetup();
        publish(m_state->componentsReady, components);
        publish(m_state->isInstallingComponents, installing);
        publish(m_state->selectedMovieFolders, folders ? QStringList{QStringLiteral("/media/films")} : QStringList{});
        publish(m_state->adminConfigured, admin);
        publish(m_state->duckDNSConfigured, true);
        publish(m_state->caddyRunning, caddy);
        settle();

        // QTEST fetches the expected value by column name itself, which is why the headline is not
        // fetched above.
        QTEST(m_screen->progressHeadlineLabel()->text(), "headline");
        QFETCH(QString, progressDigit);
        QVERIFY(m_screen->progressCaptionLabel()->text().startsWith(progressDigit + QStringLiteral(" of 4 ")));
        // The seal appears only at 4 of 4; the counts 0, 2 and 3 keep the checklist.
        QCOMPARE(m_screen->progressSymbol()->symbol(),
                 progressDigit == u"4" ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("checklist"));
        QTEST(m_screen->componentsButton()->text(), "componentsTitle");
        QTEST(m_screen->componentsButton()->isEnabled(), "componentsEnabled");

        QCOMPARE(m_screen->componentsBadge()->isComplete(), components);
        QCOMPARE(m_screen->movieFoldersStep()->badge()->isComplete(), folders);
        QCOMPARE(m_screen->adminBadge()->isComplete(), admin);
        QCOMPARE(m_screen->remoteAccessStep()->badge()->isComplete(), caddy);
        // The router step stays incomplete in each row, even in the one where the page reports 4
        // of 4, so it is not part of the count.
        QVERIFY(!m_screen->routerStep()->badge()->isComplete());
        QCOMPARE(m_screen->movieFoldersStep()->linkButton()->text(), folders ? QStringLiteral("Review") : QStringLiteral("Open"));
        QCOMPARE(m_screen->remoteAccessStep()->linkButton()->text(), caddy ? QStringLiteral("Review") : QStringLiteral("Open"));
        QCOMPARE(m_screen->routerStep()->linkButton()->text(), QStringLiteral("Open"));
        QCOMPARE(m_screen->routerStep()->detailLabel()->text(), m_state->routerInstruction());

        // A configured password hides the form behind the link.
        QCOMPARE(m_screen->changePasswordButton()->isVisible(), admin);
        QCOMPARE(m_screen->passwordForm()->isVisible(), !admin);
    }

    // The step numbers are those on the badges. Steps 4 and 5 lead to the same section.
    void stepLinksOpenTheirSection_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("section");
        QTest::newRow("movie folders") << 2 << int(Section::library);
        QTest::newRow("remote access") << 4 << int(Section::remoteAccess);
        QTest::newRow("router") << 5 << int(Section::remoteAccess);
    }

    void stepLinksOpenTheirSection()
    {
        QFETCH(int, step);
        QFETCH(int, section);
        showSetup();
        // A number other than 2 or 4 falls through to the router card; comparing the badge number
        // next catches a wrong pick.
        SetupStepCard *card = step == 2 ? m_screen->movieFoldersStep()
            : step == 4                 ? m_screen->remoteAccessStep()
                                        : m_screen->routerStep();
        QCOMPARE(card->badge()->number(), step);
        click(card->linkButton());
        // The row carries the section as an int, so it is cast back before being compared with the
        // optional selection.
        QCOMPARE(m_state->selection(), std::optional<Section>(Section::Case(section)));
    }

    void componentsButtonRunsItsAction_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("statusAfter");
        QTest::addColumn<bool>("failureShown");
        // Not ready: the preparation starts, and fails for want of the bundled archives.
        QTest::newRow("prepare") << false << "Bundled components unavailable" << true;
        // Ready: the check looks at the runtime folder again and finds it empty.
        QTest::newRow("recheck") << true << "Bundled components unavailable" << false;
    }

    void componentsButtonRunsItsAction()
    {
        QFETCH(bool, ready);
        QFETCH(bool, failureShown);
        // In the recheck row this claims components that the empty runtime folder does not have,
        // which gives the check something to correct.
        publish(m_state->componentsReady, ready);
        // A text that no row expects, so a label that never changed cannot pass.
        publish(m_state->componentsStatusText, QStringLiteral("an earlier status"));
        showSetup();

        // The preparation fails at once; until the button has been looked at, every thread of
        // the pool it runs on is held, so that it cannot finish before.
        QSemaphore poolHeld;
        // With four threads, for example, four tasks each wait for one permit, and work the click
        // hands to the pool queues behind them.
        const int poolThreads = platform::utilityPool()->maxThreadCount();
        for (int thread = 0; thread < poolThreads; ++thread)
            platform::utilityPool()->start([&poolHeld] { poolHeld.acquire(); });
        click(m_screen->componentsButton());
        // Only the preparation is expected to pass through the "Preparing…" state.
        if (!ready) {
            QCOMPARE(m_screen->componentsButton()->text(), QStringLiteral("Preparing…"));
            QVERIFY(!m_screen->componentsButton()->isEnabled());
        }
        // One permit for each held task, so all of them end and the queued work gets its turn.
        poolHeld.release(poolThreads);
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->isInstallingComponents(), commandWaitMs);
        settle();
        QTEST(m_screen->componentsStatusLabel()->text(), "statusAfter");
        // Both rows end on "Prepare Now". For the recheck row this shows that the published
        // readiness has been taken back.
        QCOMPARE(m_screen->componentsButton()->text(), QStringLiteral("Prepare Now"));
        QVERIFY(m_screen->componentsButton()->isEnabled());
        // A failed preparation is reported in the message line, while a recheck that finds nothing
        // changes only the status text.
        QCOMPARE(m_screen->messageLine()->isVisible(), failureShown);
        if (failureShown) {
            QVERIFY(m_screen->messageLabel()->text().contains(QStringLiteral("missing")));
            QCOMPARE(m_screen->messageSymbol()->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
            verifyTone(m_screen->messageLabel(), OndrelPalette::current().semantic().orange);
        }
    }

    // The minimum of 12 counts characters as a reader sees them, not UTF-16 units. Twelve accented
    // letters are 24 units and pass; six emoji are 12 units but only 6 characters, so Save stays
    // disabled.
    void typingEnablesSave_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("enabled");

        const QString combinedE = QStringLiteral("e\u0301");
        QTest::newRow("nothing") << "" << "" << false;
        QTest::newRow("11 characters") << "abcdefghijk" << "abcdefghijk" << false;
        QTest::newRow("12 characters") << "abcdefghijkl" << "abcdefghijkl" << true;
        // Long enough on both sides; only the last letter differs, l against m.
        QTest::newRow("fields differ") << "abcdefghijkl" << "abcdefghijkm" << false;
        QTest::newRow("confirmation missing") << "abcdefghijkl" << "" << false;
        QTest::newRow("12 combined accents") << combinedE.repeated(12) << combinedE.repeated(12) << true;
        QTest::newRow("6 emoji") << QStringLiteral("\U0001F3AC").repeated(6) << QStringLiteral("\U0001F3AC").repeated(6)
                                 << false;
    }

    void typingEnablesSave()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        showSetup();
        QCOMPARE(m_screen->passwordField()->echoMode(), QLineEdit::Password);
        QCOMPARE(m_screen->passwordField()->placeholderText(), QStringLiteral("Admin password (12+ characters)"));
        QCOMPARE(m_screen->confirmPasswordField()->placeholderText(), QStringLiteral("Confirm admin password"));
        QCOMPARE(m_screen->saveButton()->text(), QStringLiteral("Save Admin Password"));
        // With no password configured there is nothing to go back to, so Cancel is not offered.
        QVERIFY(!m_screen->cancelButton()->isVisible());

        type(m_screen->passwordField(), password);
        type(m_screen->confirmPasswordField(), confirm);
        settle();
        // The form must hold exactly what was entered; a combined accent is not to be merged into
        // a single code point.
        QCOMPARE(m_screen->form().adminPassword, password);
        QTEST(m_screen->saveButton()->isEnabled(), "enabled");
    }

    // Save, change and cancel against the real backend's management command.
    void savingEmptiesTheFormAtOnce()
    {
        // Comes before the page is shown, because showing it already asks the backend for its
        // status.
        useRealBackend();
        // A failed check inside a helper leaves only the helper, so the test has to ask here
        // whether it should stop.
        if (QTest::currentTestFailed())
            return;
        showSetup();
        // Keyboard focus can be observed only in an active window, and the focus is checked
        // further down.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        type(m_screen->passwordField(), goodPassword);
        type(m_screen->confirmPasswordField(), goodPassword);
        // Puts the focus on a widget inside the form, so that closing the form has to move it
        // somewhere.
        m_screen->saveButton()->setFocus(Qt::MouseFocusReason);
        click(m_screen->saveButton());

        // Emptied before the reply, which the message line shows when it comes.
        QCOMPARE(m_screen->passwordField()->text(), QString());
        QCOMPARE(m_screen->confirmPasswordField()->text(), QString());
        QCOMPARE(m_screen->form().adminPassword, QString());
        QVERIFY(!m_screen->saveButton()->isEnabled());
        // The command answers in the background; this wait keeps the event loop running so that
        // the reply can arrive.
        QTRY_COMPARE_WITH_TIMEOUT(m_state->remoteActionMessage(), std::optional(QStringLiteral("Admin password saved.")),
                                  commandWaitMs);
        QVERIFY(m_state->adminConfigured());
        settle();
        QVERIFY(m_screen->messageLine()->isVisible());
        QCOMPARE(m_screen->messageLabel()->text(), QStringLiteral("Admin password saved."));
        QCOMPARE(m_screen->messageSymbol()->symbol(), QStringLiteral("checkmark.circle.fill"));
        verifyTone(m_screen->messageLabel(), OndrelPalette::current().semantic().green);
        QVERIFY(m_screen->adminBadge()->isComplete());
        QCOMPARE(m_screen->adminDetailLabel()->text(), QStringLiteral("Your administrator password has been configured."));
        QVERIFY(!m_screen->passwordForm()->isVisible());
        // The focus left the closed form for its change link, not for the next step as if by Tab.
        QWidget *focus = QApplication::focusWidget();
        // Needed only for the failure message, which names the button that wrongly took the focus.
        // Having no focused widget at all is accepted as well.
        const auto *focusedButton = qobject_cast<QAbstractButton *>(focus);
        QVERIFY2(!focus || focus == m_screen->changePasswordButton(),
                 qPrintable(focusedButton ? focusedButton->text() : QString()));

        // Changing opens the form again; Cancel closes it and forgets what was typed.
        click(m_screen->changePasswordButton());
        QVERIFY(m_screen->passwordForm()->isVisible());
        QVERIFY(!m_screen->changePasswordButton()->isVisible());
        // The same button serves both cases; its title changes once a password is configured.
        QCOMPARE(m_screen->saveButton()->text(), QStringLiteral("Change Password"));
        type(m_screen->passwordField(), QStringLiteral("another secret phrase"));
        click(m_screen->cancelButton());
        QVERIFY(!m_screen->passwordForm()->isVisible());
        QVERIFY(m_screen->changePasswordButton()->isVisible());
        QCOMPARE(m_screen->passwordField()->text(), QString());
        QCOMPARE(m_screen->form().adminPassword, QString());
        // Opening the form once more shows that Cancel cleared the field and did not just hide it.
        click(m_screen->changePasswordButton());
        QCOMPARE(m_screen->passwordField()->text(), QString());
    }

    // Showing the page asks the backend for the remote status, which has the last word.
    void showingThePageRefreshesTheRemoteStatus()
    {
        useRealBackend();
        if (QTest::currentTestFailed())
            return;
        // Claims a password that was never saved in this row's fresh data folder. The backend's
        // answer has to turn the value back to false, which is what the wait below looks for.
        publish(m_state->adminConfigured, true);
        showSetup();
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->adminConfigured(), commandWaitMs);
        settle();
        QVERIFY(m_screen->passwordForm()->isVisible());
        QVERIFY(!m_screen->adminBadge()->isComplete());
    }

    // Two schemes and four scenes give eight rows. The tag, such as "fresh-light", also becomes
    // part of the file name, so pictures do not overwrite each other.
    void screenshots_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            const char *scheme = dark ? "dark" : "light";
            for (const char *scene : {"fresh", "installing", "changing-password", "complete"})
                QTest::addRow("%s-%s", scene, scheme) << QString::fromLatin1(scene) << dark;
        }
    }

    void screenshots()
    {
        QFETCH(QString, scene);
        QFETCH(bool, dark);
        // Set before the window is built, so the page is created in the wanted scheme.
        ColorScheme::instance().setForcedDark(dark);
        publish(m_state->componentsStatusText, QStringLiteral("Bundled components ready to prepare"));
        if (scene == u"installing") {
            publish(m_state->isInstallingComponents, true);
            publish(m_state->componentsStatusText, QStringLiteral("Preparing bundled Ondrel runtime…"));
            publish(m_state->selectedMovieFolders, QStringList{QStringLiteral("/media/films")});
        } else if (scene != u"fresh") {
            // Shared by "changing-password" and "complete". The first leaves caddy off and so has
            // three of the four counted steps done; the second has all four.
            publish(m_state->componentsReady, true);
            publish(m_state->componentsStatusText, QStringLiteral("Bundled components prepared"));
            publish(m_state->selectedMovieFolders, QStringList{QStringLiteral("/media/films")});
            publish(m_state->adminConfigured, true);
            publish(m_state->duckDNSConfigured, scene == u"complete");
            publish(m_state->caddyRunning, scene == u"complete");
            publish(m_state->remoteActionMessage, scene == u"complete"
                                                      ? QStringLiteral("Admin password saved.")
                                                      : QStringLiteral("Use at least 12 characters for the admin password."));
            // Decides the tone of the message: the hint about 12 characters is an error, the saved
            // notice is not.
            publish(m_state->remoteActionIsError, scene != u"complete");
        }
        showSetup();
        // The configured password keeps the form closed, so it is opened through the link first.
        // Only the first field is filled, which leaves the confirmation empty in the picture.
        if (scene == u"changing-password") {
            click(m_screen->changePasswordButton());
            type(m_screen->passwordField(), goodPassword);
        }
        settle();
        // Makes sure the palette has followed the forced scheme; otherwise a light picture could
        // be saved under a dark name.
        QCOMPARE(OndrelPalette::current().dark, dark);
        const QString path =
            screenshotFolder() + QStringLiteral("/setup-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()));
        // The path is the failure message, so a folder that cannot be written to is named in the
        // report.
        QVERIFY2(m_window->grab().save(path), qPrintable(path));
        qInfo("screenshot: %s", qPrintable(path));
        // The whole page, past the window's height.
        QWidget *page = m_screen->widget();
        // The "-page" suffix keeps this picture apart from the one of the window.
        const QString full = screenshotFolder()
            + QStringLiteral("/setup-%1-page.png").arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(page->grab().save(full), qPrintable(full));
    }
};

// As the test class sits in a source file, its moc output has to be included below for the slots
// to be found.
ONDREL_TEST_MAIN(TestSetupView)
#include "tst_SetupView.moc"
