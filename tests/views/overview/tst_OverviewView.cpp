/*
 * Shows the Overview screen in a real main window and compares its labels, visibility and geometry
 * with the application state behind it, saving pictures on the way. Each test gets a new temporary
 * data folder and a new AppState from init; apply publishes the values of one scene, and
 * showOverview then builds the window and returns the screen. Later changes are published into the
 * same state and followed by settle, so that pending events are handled before anything is
 * compared. One test replaces the manual state with one that runs the real start-up sequence.
 * cleanup takes the window down before the state it displays.
 */
#include "design/ActivitySpinner.h"
#include "design/FittingLabel.h"
#include "design/OndrelPalette.h"
#include "design/OndrelProgressBar.h"
#include "models/AppState.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "platform/Typography.h"
#include "support/AppStateTestAccess.h"
#include "support/FakeDesktop.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/ViewFixtures.h"
#include "views/frame/ContentView.h"
#include "views/overview/OverviewCard.h"
#include "views/overview/OverviewView.h"
#include "views/overview/SetupStatusCard.h"
#include "views/overview/StartupProgressCard.h"
#include "views/overview/StatusHero.h"
#include "views/setup/SetupView.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

using namespace ondrel;
using design::OndrelPalette;
using platform::ColorScheme;
using platform::Paths;

namespace {

// Kept as one constant because scenes() also compares against it to decide whether to take the
// picture of the card entering.
const QSize usualSize(1100, 720);

QString screenshotFolder()
{
    // The tests run from <build>/tests; the pictures go to <build>/screenshots.
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    // Saving a picture does not create missing folders, so the folder is made first. mkpath also
    // succeeds when it already exists.
    QDir().mkpath(folder);
    return folder;
}

// States of the application the screen is shown in.
enum class Scene { starting, stoppedFresh, runningOnNetwork, runningLocalOnly, setupComplete };

// Ids run from "0" to count - 1, so no two movies share one. A count of 0 gives an empty list,
// which stands for a library not scanned yet.
QList<LibraryMovie> movies(int count)
{
    QList<LibraryMovie> list;
    for (int i = 0; i < count; ++i) {
        LibraryMovie movie;
        movie.id = QString::number(i);
        movie.title = QStringLiteral("Film %1").arg(i);
        list << movie;
    }
    return list;
}

} // namespace

// Needed because the scene is a column type in two of the data tables.
Q_DECLARE_METATYPE(Scene)

class TestOverviewView : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // Declared before the window, so that when the members are destroyed in reverse order the
    // window still goes first.
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    // Filled in by showContent and not owned here. It must not be used once the window is gone,
    // which is why cleanup clears it.
    ContentView *m_content = nullptr;

    // Writes a property through the test access class instead of the application's own operations.
    // The value has its own template type, so a literal or temporary can be passed without first
    // being turned into T.
    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

    void settle()
    {
        // The second pass can pick up events posted while the first was running, such as a layout
        // request caused by a changed label.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // The window on the Overview, as the application opens it.
    OverviewView *showOverview(int width = 1100, int height = 720)
    {
        // The section is selected before the content is built, so the window opens on the
        // Overview. Settling after the resize lets callers read final geometry from the returned
        // screen, which is null if another screen is shown.
        m_state->setSelection(Section::overview);
        test::showContent(*m_state, m_window, m_content);
        m_window->resize(width, height);
        settle();
        return screen();
    }

    // The screen shown now: a change of light and dark builds a new one.
    OverviewView *screen() const { return qobject_cast<OverviewView *>(m_content->detailScreen()); }

    // Publishes the same set of properties for each scene, including those at their resting value,
    // so a scene does not depend on what was set before. It is called before showOverview when the
    // first build should already show the scene.
    void apply(Scene scene)
    {
        publish(m_state->isStartingUp, scene == Scene::starting);
        // Progress and phase are set even when nothing is starting; isStartingUp alone decides
        // whether the card shows them.
        publish(m_state->startupProgress, 0.57);
        publish(m_state->startupPhase, QStringLiteral("Starting local server…"));
        const bool running = scene == Scene::runningOnNetwork || scene == Scene::runningLocalOnly
                             || scene == Scene::setupComplete;
        publish(m_state->serverRunning, running);
        publish(m_state->localAccessEnabled, scene != Scene::runningLocalOnly);
        // "Not detected" is the text the state holds while the address is unknown. The screen must
        // turn it into its own wording and not build an address from it.
        publish(m_state->lanIPAddress, scene == Scene::stoppedFresh ? QStringLiteral("Not detected")
                                                                    : QStringLiteral("192.168.1.20"));
        publish(m_state->selectedMovieFolders, scene == Scene::stoppedFresh ? QStringList{} : QStringList{"/media/films"});
        // With a folder chosen but no movies, the library card reads "Library waiting to scan";
        // without a folder it reads "No folders selected yet". Running scenes get 240 movies,
        // hence "240 movies indexed".
        publish(m_state->libraryMovies, movies(running ? 240 : 0));
        // runningOnNetwork shares only componentsReady with the complete scene. That leaves the
        // other setup steps open, so its headline must still be "Setup needs attention".
        const bool complete = scene == Scene::setupComplete;
        publish(m_state->componentsReady, complete || scene == Scene::runningOnNetwork);
        publish(m_state->adminConfigured, complete);
        publish(m_state->duckDNSConfigured, complete);
        publish(m_state->caddyRunning, complete);
        publish(m_state->secureRemoteAccessReady, complete);
        publish(m_state->externalAccessConfirmed, complete);
    }

    // The texts come in the order of cards(): library, local access, remote access. The expected
    // lists use the same order.
    static QStringList cardDetails(const OverviewView *view)
    {
        QStringList details;
        for (const OverviewCard *card : view->cards())
            details << card->detail();
        return details;
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        // The data folder is redirected before settings are stored and before the state is
        // constructed, so that whatever asks Paths for it gets the temporary one.
        Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        test::storeSettings({});
        ColorScheme::instance().setForcedDark(false);
        // Start-up is left to the test here, so the published values are not overwritten by a
        // running sequence. realStartupShowsItsProgressThenLeaves uses the default constructor
        // instead.
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
    }

    void cleanup()
    {
        // The order matters: the widgets display the state, so they are destroyed while it still
        // exists.
        m_window.reset();
        m_content = nullptr;
        m_state.reset();
        // Qt Test calls cleanup after a failed test as well, so an override set halfway through a
        // test does not carry over to the next one.
        Paths::setDataFolderOverride({});
        Paths::setResourcesFolderOverride({});
    }

    // Every part shows what the state says, in light and dark, at the usual and the smallest
    // window size; pictures of each go to screenshots/.
    void scenes_data()
    {
        QTest::addColumn<Scene>("scene");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("heroTitle");
        QTest::addColumn<QStringList>("details");
        QTest::addColumn<QString>("otherDevices");  // empty: the local-library row is absent
        QTest::addColumn<QString>("setupHeadline");
        const QSize usual = usualSize;
        const QSize smallest(900, 540);
        const QString notRunning = QStringLiteral("Ondrel is not running yet");
        const QString ready = QStringLiteral("Ondrel is ready");
        const QString attention = QStringLiteral("Setup needs attention");
        // The address that apply publishes, with the scheme and port the screen is expected to
        // add.
        const QString address = QStringLiteral("http://192.168.1.20:8000");
        const QString otherDevices = QStringLiteral("Other devices on this Wi-Fi: ") + address;
        // Three scenes in two schemes give six rows at the usual size; the three rows below add
        // the smallest window. The row names, such as "ready-dark", also become the names of the
        // picture files.
        for (const bool dark : {false, true}) {
            const char *scheme = dark ? "dark" : "light";
            // The card already shows the address while the server is starting, but the row with
            // the open button needs a running server and is expected to be absent.
            QTest::addRow("starting-%s", scheme)
                << Scene::starting << dark << usual << notRunning
                << QStringList{"Library waiting to scan", address, "Not configured yet"} << "" << attention;
            QTest::addRow("ready-%s", scheme)
                << Scene::runningOnNetwork << dark << usual << ready
                << QStringList{"240 movies indexed", address, "Not configured yet"} << otherDevices << attention;
            QTest::addRow("complete-%s", scheme)
                << Scene::setupComplete << dark << usual << ready
                << QStringList{"240 movies indexed", address, "Remote access working"} << otherDevices
                << "Setup complete";
        }
        QTest::newRow("fresh-light-smallest")
            << Scene::stoppedFresh << false << smallest << notRunning
            << QStringList{"No folders selected yet", "Detecting this computer on your network…", "Not configured yet"}
            << "" << attention;
        QTest::newRow("starting-dark-smallest")
            << Scene::starting << true << smallest << notRunning
            << QStringList{"Library waiting to scan", address, "Not configured yet"} << "" << attention;
        // The address is known in this scene too. Switching local access off is what replaces it
        // on the card and removes the local library row.
        QTest::newRow("local-only-light-smallest")
            << Scene::runningLocalOnly << false << smallest << ready
            << QStringList{"240 movies indexed", "Only this computer can open the library", "Not configured yet"} << ""
            << attention;
    }

    // While the address is still being detected the row holds the button alone, at its own width.
    void openButtonKeepsItsWidthAlone()
    {
        apply(Scene::runningOnNetwork);
        // Published after apply, which would otherwise overwrite it with a real address.
        publish(m_state->lanIPAddress, QStringLiteral("Not detected"));
        OverviewView *view = showOverview(1100, 720);
        QVERIFY(view);
        QVERIFY(view->localLibraryRow()->isVisible());
        QVERIFY(!view->otherDevicesLabel()->isVisible());
        // Compared with the size hint because a button left alone in a row could be stretched by
        // the layout to fill the space of the hidden label.
        QCOMPARE(view->openLocalLibraryButton()->width(), view->openLocalLibraryButton()->sizeHint().width());
    }

    void scenes()
    {
        QFETCH(Scene, scene);
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        QFETCH(QString, heroTitle);
        QFETCH(QStringList, details);
        QFETCH(QString, otherDevices);
        QFETCH(QString, setupHeadline);
        // Set before the window is built. A change of scheme replaces the screen, so doing it
        // later would leave the view pointer referring to the old one.
        ColorScheme::instance().setForcedDark(dark);
        apply(scene);
        OverviewView *view = showOverview(size.width(), size.height());
        QVERIFY(view);
        QCOMPARE(OndrelPalette::current().dark, dark);

        // Derived from the expected title, so the badge's symbol and colour are tied to the same
        // condition without another column.
        const bool running = heroTitle == QStringLiteral("Ondrel is ready");
        QCOMPARE(view->hero()->titleLabel()->text(), heroTitle);
        QCOMPARE(view->hero()->badge()->symbol(), running ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("power"));
        QCOMPARE(view->hero()->badge()->fillColor(),
                 running ? OndrelPalette::current().highlight
                         : design::withOpacity(OndrelPalette::current().semantic().secondaryLabel, 0.1));
        QCOMPARE(cardDetails(view), details);
        QCOMPARE(view->localLibraryRow()->isVisible(), !otherDevices.isEmpty());
        if (!otherDevices.isEmpty())
            QCOMPARE(view->otherDevicesLabel()->text(), otherDevices);
        QCOMPARE(view->setupCard()->headlineLabel()->text(), setupHeadline);
        // The button stays for as long as the headline asks for attention and goes only when setup
        // is complete.
        QCOMPARE(view->setupCard()->continueButton()->isVisible(), setupHeadline != QStringLiteral("Setup complete"));
        // Built while starting, the progress card is simply there, with no transition.
        StartupProgressCard *startup = view->startupCard();
        QCOMPARE(startup->isVisible(), scene == Scene::starting);
        QVERIFY(!startup->isTransitioning());
        if (scene == Scene::starting) {
            // A reveal of 1 means fully entered. The progress bar, too, must stand at 0.57 at
            // once, whereas a change made while the screen is shown lets it glide.
            QCOMPARE(startup->reveal(), 1.0);
            QCOMPARE(startup->percentLabel()->text(), QStringLiteral("57%"));
            QCOMPARE(startup->phaseLabel()->text(), QStringLiteral("Starting local server…"));
            QCOMPARE(startup->progressBar()->value(), 0.57);
            QVERIFY(startup->spinner()->isAnimating());
        }

        // The three cards share the row equally and nothing is wider than the page.
        const QList<OverviewCard *> cards = view->cards();
        QCOMPARE(cards.size(), 3);
        // A width that does not divide by three leaves a pixel over: 1000 px becomes 333, 333 and
        // 334, so a difference of one is accepted.
        QVERIFY(qAbs(cards[0]->width() - cards[2]->width()) <= 1);
        QVERIFY(cards[0]->height() >= 92);
        // A page no wider than the viewport needs no sideways scrolling.
        QVERIFY(view->widget()->width() <= view->viewport()->width());
        // QRect::right() is left + width - 1, so the strict comparison still accepts a label
        // ending on the card's last pixel column: 299 in a card 300 wide.
        for (const OverviewCard *card : cards)
            QVERIFY(card->detailLabel()->geometry().right() < card->width());

        // The first picture shows the top of the page, so the position is reset and events are
        // handled before grabbing.
        view->verticalScrollBar()->setValue(0);
        settle();
        const QString path = screenshotFolder() + QStringLiteral("/overview-%1.png").arg(QTest::currentDataTag());
        QVERIFY2(m_window->grab().save(path), qPrintable(path));
        qInfo("screenshot: %s", qPrintable(path));
        QScrollBar *scroll = view->verticalScrollBar();
        // The maximum is 0 when the whole page fits, and a second picture would then repeat the
        // first.
        if (scroll->maximum() > 0) {
            scroll->setValue(scroll->maximum());
            settle();
            const QString scrolled = screenshotFolder() + QStringLiteral("/overview-%1-scrolled.png").arg(QTest::currentDataTag());
            QVERIFY2(m_window->grab().save(scrolled), qPrintable(scrolled));
        }
        // Only the light and dark starting rows at the usual size get here; the smallest starting
        // window is left out. This step comes last because it leaves the card half entered, which
        // would upset the checks above.
        if (scene == Scene::starting && size == usualSize) {
            // Half way through its entrance: faded and a little raised.
            startup->setProperty("reveal", 0.5);
            settle();
            // The card slides down into place, so its offset is negative and shrinks as reveal
            // grows: at 0.5 half the distance is left, for example -10 for a distance of 20.
            QCOMPARE(startup->card()->y(), -StartupProgressCard::slideDistance / 2);
            const QString half = screenshotFolder() + QStringLiteral("/overview-%1-entering.png").arg(QTest::currentDataTag());
            QVERIFY2(m_window->grab().save(half), qPrintable(half));
        }
    }

    // What changes while the screen is shown reaches it without a rebuild.
    void followsTheStateWhileShown()
    {
        apply(Scene::stoppedFresh);
        OverviewView *view = showOverview();
        QVERIFY(!view->localLibraryRow()->isVisible());

        publish(m_state->lanIPAddress, QStringLiteral("10.0.0.7"));
        publish(m_state->selectedMovieFolders, QStringList{"/media/films"});
        publish(m_state->libraryMovies, movies(1));
        publish(m_state->serverRunning, true);
        settle();
        // The same pointer means the screen was updated in place. It is checked before the old
        // pointer is used again, since a rebuild would make that pointer stale.
        QCOMPARE(screen(), view);
        QCOMPARE(view->hero()->titleLabel()->text(), QStringLiteral("Ondrel is ready"));
        // Only the first two cards are compared, because nothing published here concerns remote
        // access.
        QCOMPARE(cardDetails(view).mid(0, 2), QStringList({"1 movies indexed", "http://10.0.0.7:8000"}));
        QVERIFY(view->localLibraryRow()->isVisible());
        QCOMPARE(view->otherDevicesLabel()->text(), QStringLiteral("Other devices on this Wi-Fi: http://10.0.0.7:8000"));

        // Until the computer's address is known, the button stands alone.
        publish(m_state->lanIPAddress, QStringLiteral("Not detected"));
        settle();
        QVERIFY(view->localLibraryRow()->isVisible());
        QVERIFY(!view->otherDevicesLabel()->isVisible());
        QCOMPARE(view->cards().at(1)->detail(), QStringLiteral("Detecting this computer on your network…"));

        // The address is still undetected at this point, so this also shows which message wins:
        // with local access off, the card no longer speaks of detecting.
        publish(m_state->localAccessEnabled, false);
        settle();
        QVERIFY(!view->localLibraryRow()->isVisible());
        QCOMPARE(view->cards().at(1)->detail(), QStringLiteral("Only this computer can open the library"));
    }

    // "Open Local Library" opens the library's address on the network in the browser.
    void openLocalLibraryOpensTheNetworkAddress()
    {
        test::OpenedUrls opened;
        // While the handler is registered, http addresses opened through QDesktopServices go to
        // the slot "open" of this object, so no browser starts and the address can be compared.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "open");
        apply(Scene::runningOnNetwork);
        OverviewView *view = showOverview();
        QPushButton *button = view->openLocalLibraryButton();
        QVERIFY(button->isVisible());
        // The button may lie below the visible part of the scrolling page, so it is brought into
        // view before the click.
        view->ensureWidgetVisible(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // Unregistered before the comparison because a failing QCOMPARE returns at once, and the
        // handler is a local object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl(QStringLiteral("http://192.168.1.20:8000"))});
    }

    void continueSetupShowsTheSetupScreen_data()
    {
        QTest::addColumn<bool>("alreadyStarted");
        QTest::newRow("first time") << false;
        QTest::newRow("setup already started") << true;
    }

    void continueSetupShowsTheSetupScreen()
    {
        QFETCH(bool, alreadyStarted);
        apply(Scene::stoppedFresh);
        // Set before the click so that both paths are covered: the click must set the flag when it
        // is false and still open the setup screen when it is already true.
        m_state->setSetupStarted(alreadyStarted);
        OverviewView *view = showOverview();
        QPushButton *button = view->setupCard()->continueButton();
        view->ensureWidgetVisible(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(m_state->setupStarted());
        // Retried because the screen may be swapped only once events run. The old view and button
        // are not touched after the click, as they may be gone by then.
        QTRY_VERIFY(qobject_cast<SetupView *>(m_content->detailScreen()));
    }

    // Once the screen is up, the progress card glides to each step, and leaves and comes back
    // with its transition.
    void progressCardComesAndGoes()
    {
        apply(Scene::starting);
        OverviewView *view = showOverview();
        StartupProgressCard *card = view->startupCard();
        // Created after the screen is up, so it counts only transitions caused by the changes
        // below.
        QSignalSpy transitions(card, &StartupProgressCard::transitionFinished);

        publish(m_state->startupProgress, 0.86);
        publish(m_state->startupPhase, QStringLiteral("Checking network and remote access…"));
        settle();
        QCOMPARE(card->percentLabel()->text(), QStringLiteral("86%"));
        QCOMPARE(card->phaseLabel()->text(), QStringLiteral("Checking network and remote access…"));
        // The label jumps to the new percentage, checked directly above, while the bar is animated
        // towards it, so its value is polled until it arrives.
        QTRY_COMPARE(card->progressBar()->value(), 0.86);

        publish(m_state->startupProgress, 1.0);
        publish(m_state->startupPhase, QStringLiteral("Ready"));
        // Published last, so the final progress and phase are in place before the card begins to
        // leave.
        publish(m_state->isStartingUp, false);
        settle();
        // isPresent turns false as soon as leaving begins; the widget itself must be hidden by the
        // time the transition has finished, which is checked below.
        QVERIFY(!card->isPresent());
        QTRY_COMPARE(transitions.size(), 1);
        // The signal's argument is false for a card that has left and true for one that has
        // entered. takeFirst also empties the spy, so the next wait can expect a size of 1 again.
        QCOMPARE(transitions.takeFirst().at(0).toBool(), false);
        QVERIFY(card->isHidden());
        QVERIFY(!card->spinner()->isAnimating());

        publish(m_state->isStartingUp, true);
        settle();
        // On the way in the card is visible from the start of its transition, in contrast to
        // leaving, where it hides at the end.
        QVERIFY(card->isVisible());
        QTRY_COMPARE(transitions.size(), 1);
        QCOMPARE(transitions.takeFirst().at(0).toBool(), true);
        QCOMPARE(card->reveal(), 1.0);
        // After entering, the inner card must fill its widget exactly, with nothing left of the
        // raised offset.
        QCOMPARE(card->card()->geometry(), card->rect());
        QCOMPARE(screen(), view);
    }

    // With the real start-up sequence the card is there from launch and goes away at its end.
    void realStartupShowsItsProgressThenLeaves()
    {
        // The manual state from init is dropped first, so it does not exist beside the one that
        // really starts up.
        m_state.reset();
        const QString resources = m_root->filePath(QStringLiteral("resources"));
        QDir().mkpath(resources);
        QVERIFY(QFile::link(QStringLiteral(ONDREL_TEST_RESOURCES "/BackendResources"),
                            resources + QStringLiteral("/BackendResources")));
        // The override has to be in place before the state is constructed, since start-up may look
        // for its resources right away.
        Paths::setResourcesFolderOverride(resources);
        m_state = std::make_unique<AppState>();
        OverviewView *view = showOverview();
        StartupProgressCard *card = view->startupCard();
        QVERIFY(card->isVisible());
        QCOMPARE(card->titleLabel()->text(), QStringLiteral("Starting Ondrel…"));
        QSignalSpy transitions(card, &StartupProgressCard::transitionFinished);
        QStringList phases;
        // The signal can fire many times within one phase, so a text is recorded only when it
        // differs from the last: A, A, B is kept as A, B. Nothing is recorded once the card has
        // begun to leave.
        connect(m_state.get(), &AppState::changed, this, [&] {
            if (card->isPresent() && (phases.isEmpty() || phases.last() != card->phaseLabel()->text()))
                phases << card->phaseLabel()->text();
        });

        // The real sequence can take far longer than the default wait of five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!m_state->isStartingUp(), 90'000);
        QTRY_COMPARE(transitions.size(), 1);
        QCOMPARE(transitions.first().at(0).toBool(), false);
        QVERIFY(card->isHidden());
        // Asks for one known phase instead of the full list, as short phases may pass between two
        // signals. On failure the recorded phases are printed.
        QVERIFY2(phases.contains(QStringLiteral("Checking bundled components…")), qPrintable(phases.join(u'|')));
        // The hidden card keeps its last texts, so the end of the sequence can still be read from
        // it.
        QCOMPARE(card->phaseLabel()->text(), QStringLiteral("Ready"));
        QCOMPARE(card->percentLabel()->text(), QStringLiteral("100%"));
        QCOMPARE(screen(), view);
    }

    // At the smallest window the cards' details stay readable and whole: smaller and tighter
    // first, never below the least legible size, and onto a second line when that is not enough,
    // inside the card. A wide window shows each at its full size on one line.
    void cardDetailsStayReadableAndWhole_data()
    {
        QTest::addColumn<Scene>("scene");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("lines");  // of the Local Access detail
        // In a 900 px window the two sentences need two lines while the address fits on one. The
        // last row repeats the first sentence at 1600 px, where one line must be enough, so it is
        // the width that causes the break.
        QTest::newRow("detecting, smallest") << Scene::stoppedFresh << QSize(900, 540) << 2;
        QTest::newRow("local only, smallest") << Scene::runningLocalOnly << QSize(900, 540) << 2;
        QTest::newRow("address, smallest") << Scene::runningOnNetwork << QSize(900, 540) << 1;
        QTest::newRow("detecting, wide") << Scene::stoppedFresh << QSize(1600, 720) << 1;
    }

    void cardDetailsStayReadableAndWhole()
    {
        QFETCH(Scene, scene);
        QFETCH(QSize, size);
        QFETCH(int, lines);
        apply(scene);
        OverviewView *view = showOverview(size.width(), size.height());
        // The font a detail has when nothing forces it to shrink, used below as the reference
        // size.
        const QFont full = platform::font(platform::TextStyle::callout, platform::FontDesign::rounded);
        for (OverviewCard *card : view->cards()) {
            design::FittingLabel *detail = card->detailLabel();
            // QFont::pixelSize() is -1 for a font sized in points, so this also requires the label
            // to set its size in pixels.
            QVERIFY2(detail->font().pixelSize() >= design::FittingLabel::leastLegiblePixelSize,
                     qPrintable(QStringLiteral("%1 at %2 px").arg(detail->fullText()).arg(detail->font().pixelSize())));
            QVERIFY2(!detail->isTruncated(), qPrintable(detail->text()));
            // Every word of the text shows, whatever the lines it takes.
            QCOMPARE(detail->text().simplified(), detail->fullText().simplified());
            // Its lines fit the label's width and height, and the label lies inside the card.
            const QFontMetrics metrics(detail->font());
            // text() holds the line breaks the label inserted, whereas fullText() is the original.
            // simplified() above turns the breaks into spaces so that the two can be compared.
            const QStringList shownLines = detail->text().split(u'\n');
            for (const QString &line : shownLines)
                QVERIFY2(metrics.horizontalAdvance(line) <= detail->contentsRect().width(), qPrintable(line));
            // The first line needs the full font height and each further one a line spacing: with
            // a height of 18 and a spacing of 20, two lines need 38 px.
            QVERIFY(detail->height() >= metrics.height() + (shownLines.size() - 1) * metrics.lineSpacing());
            // mapTo gives the label's position in the card's coordinates however deeply it is
            // nested, so the check covers its whole area.
            const QRect inCard(detail->mapTo(card, QPoint(0, 0)), detail->size());
            QVERIFY2(card->rect().contains(inCard), qPrintable(detail->fullText()));
        }
        design::FittingLabel *local = view->cards().at(1)->detailLabel();
        QCOMPARE(local->lineCount(), lines);
        // A detail that has moved to a second line must be back at full size, not both shrunk and
        // wrapped.
        if (lines > 1)
            QCOMPARE(local->font().pixelSize(), full.pixelSize());
        if (size.width() >= 1600)
            QCOMPARE(local->font().pixelSize(), full.pixelSize());
    }
};

ONDREL_TEST_MAIN(TestOverviewView)
#include "tst_OverviewView.moc"
