#include "design/Contrast.h"
#include "design/OndrelPage.h"
#include "design/OndrelPalette.h"
#include "models/AppState.h"
#include "platform/Background.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/HangingUpServer.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/ViewFixtures.h"
#include "views/frame/ContentView.h"
#include "views/frame/SidebarView.h"
#include "views/library/LibraryMoviesCard.h"
#include "views/library/LibraryView.h"
#include "views/remote/RemoteAccessView.h"
#include "views/users/UsersView.h"

#include <QListView>
#include <QLabel>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTcpServer>

using namespace ondrel;
using design::OndrelPage;
using design::OndrelPalette;
using platform::ColorScheme;
using platform::Paths;

using ondrel::test::HangingUpServer;

namespace {

constexpr int commandWaitMs = 30000;
// The smallest window content.
const QSize smallest(900, 540);
const QSize opening(1100, 720);
// Boxes laid out side by side may differ by a pixel or two in where they start.
constexpr int slack = 2;

QString screenshotFolder()
{
    // The tests run from <build>/tests; the pictures go to <build>/screenshots.
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    QDir().mkpath(folder);
    return folder;
}

QString fileName(QString text)
{
    return text.toLower().replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
}

// A widget's box on the page's content.
QRect onPage(const OndrelPage *page, const QWidget *widget)
{
    return {widget->mapTo(page->widget(), QPoint(0, 0)), widget->size()};
}

// Whether the page's visible part shows the whole widget (its top, if it is taller than that).
bool inView(const OndrelPage *page, const QWidget *widget)
{
    const QRect shown(QPoint(0, page->verticalScrollBar()->value()), page->viewport()->size());
    const QRect box = onPage(page, widget);
    if (box.height() > shown.height())
        return box.top() >= shown.top() && box.top() < shown.bottom();
    return box.top() >= shown.top() && box.bottom() <= shown.bottom();
}

// Whether a reader meets `next` after `before`: on a later line, or further along the same line.
bool readAfter(const QRect &before, const QRect &next)
{
    const bool below = next.top() >= before.bottom() + 1 - slack;
    const bool sameLine = next.top() <= before.bottom() && before.top() <= next.bottom();
    return below || (sameLine && next.left() >= before.right() + 1 - slack);
}

QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    QString name = widget->accessibleName();
    if (name.isEmpty()) {
        if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            name = button->text();
        else if (auto *field = qobject_cast<const QLineEdit *>(widget))
            name = field->placeholderText();
    }
    return QStringLiteral("%1 “%2”").arg(QString::fromLatin1(widget->metaObject()->className()), name);
}

LibraryMovie movie(int number)
{
    LibraryMovie shown;
    shown.id = QStringLiteral("movie-%1").arg(number);
    shown.title = QStringLiteral("Movie number %1").arg(number);
    shown.year = QString::number(1950 + number);
    shown.filename = shown.title + QStringLiteral(".mkv");
    return shown;
}


} // namespace

// The keyboard and the answers to actions on every screen, in the real window content at its
// smallest: each control Tab reaches is scrolled into view, in the order the page is read, and a
// message an action sets is brought into view.
class TestFocusAndFeedback : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    ContentView *m_content = nullptr;
    OndrelPage *m_page = nullptr;

    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QString folder(const QString &name) const
    {
        const QString path = m_root->filePath(QStringLiteral("media/") + name);
        QDir().mkpath(path);
        return path;
    }

    // The state a screen shows with everything it can list: folders and movies, viewers, an
    // external folder.
    void fillState()
    {
        publish(m_state->selectedMovieFolders, QStringList{folder(QStringLiteral("Films")), folder(QStringLiteral("Classics"))});
        QList<LibraryMovie> movies;
        for (int number = 1; number <= 30; ++number)
            movies << movie(number);
        publish(m_state->libraryMovies, movies);
        publish(m_state->externalFolder, folder(QStringLiteral("External")));
        publish(m_state->viewerAccounts, QList<ViewerAccount>{{"zoe", false}, {"kim", true}, {"bo", false}});
    }

    // The private Python is Debian's, running the real backend's management commands.
    void useRealBackend()
    {
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        QDir().mkpath(QFileInfo(AppStateTestAccess::pythonPath()).path());
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppStateTestAccess::pythonPath()));
        AppState installer(nullptr, AppState::Startup::manual);
        AppStateTestAccess::prepareBackend(installer);
        AppStateTestAccess::writeBackendConfig(installer);
        publish(m_state->startServerAtLaunch, false);
    }

    void showSection(Section section, QSize size)
    {
        m_state->setSelection(section);
        test::showContent(*m_state, m_window, m_content);
        m_window->resize(size);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        settle();
        m_page = qobject_cast<OndrelPage *>(m_content->detailScreen());
        QVERIFY(m_page);
        QVERIFY(m_page->isVisible());
    }

    bool onThePage(const QWidget *widget) const { return widget && m_page->widget()->isAncestorOf(widget); }

    // Every control of the page Tab can reach: shown, enabled, and not part of another such control.
    QSet<QWidget *> reachableControls() const
    {
        QSet<QWidget *> controls;
        for (QWidget *widget : m_page->widget()->findChildren<QWidget *>()) {
            if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !widget->isVisible() || !widget->isEnabled())
                continue;
            bool inner = false;
            for (QWidget *up = widget->parentWidget(); up != m_page->widget(); up = up->parentWidget())
                inner = inner || (up->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
            if (!inner)
                controls.insert(widget);
        }
        return controls;
    }

    // Presses the key until the focus leaves the page, checking each control it reaches there;
    // the window at the last of them is drawn into `picture`, to be looked at.
    void walk(Qt::Key key, QList<QWidget *> &reached, const QString &picture = {})
    {
        QImage last;
        for (int press = 0; press < 200; ++press) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget *focused = QApplication::focusWidget();
            if (!onThePage(focused))
                break;
            QVERIFY2(!reached.contains(focused), qPrintable(describe(focused) + QStringLiteral(" reached twice")));
            reached << focused;
            // The page scrolls once the layouts have settled.
            QTRY_VERIFY2(inView(m_page, focused),
                         qPrintable(QStringLiteral("%1 at %2, the page showing %3 from %4")
                                        .arg(describe(focused))
                                        .arg(onPage(m_page, focused).top())
                                        .arg(m_page->viewport()->height())
                                        .arg(m_page->verticalScrollBar()->value())));
            if (!picture.isEmpty())
                last = m_window->grab().toImage();
        }
        if (!last.isNull())
            QVERIFY(last.save(screenshotFolder() + u'/' + picture));
    }

    // The focus on the sidebar, where Tab starts its way into the page.
    void focusSidebar()
    {
        m_content->sidebar()->focusRows(Qt::TabFocusReason);
        QTRY_VERIFY(m_content->sidebar()->isAncestorOf(QApplication::focusWidget()));
        // The page starts scrolled to its foot, so that no stop is in view by chance.
        m_page->verticalScrollBar()->setValue(m_page->verticalScrollBar()->maximum());
        settle();
    }

    void click(QAbstractButton *button)
    {
        m_page->ensureWidgetVisible(button);
        settle();
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QVERIFY(inView(m_page, button));
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        // No bundled runtime unless a case asks for the real backend: nothing is prepared or run.
        QDir().mkpath(m_root->filePath(QStringLiteral("resources")));
        Paths::setResourcesFolderOverride(m_root->filePath(QStringLiteral("resources")));
        test::storeSettings({});
        ColorScheme::instance().setForcedDark(false);
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
    }

    void cleanup()
    {
        m_window.reset();
        m_page = nullptr;
        platform::utilityPool()->waitForDone();
        m_state.reset();
        platform::utilityPool()->waitForDone();
        Paths::setResourcesFolderOverride({});
        Paths::setDataFolderOverride({});
    }

    void tabWalksThePageInView_data()
    {
        QTest::addColumn<int>("section");
        for (Section section : Section::allCases())
            QTest::newRow(qPrintable(section.rawValue())) << int(section);
    }

    // From the sidebar, Tab reaches every control of the page once, in the order the page is
    // read, each scrolled into view; Shift+Tab walks back the same way.
    void tabWalksThePageInView()
    {
        QFETCH(int, section);
        fillState();
        showSection(Section::Case(section), smallest);
        focusSidebar();

        QList<QWidget *> forward;
        for (int press = 0; press < 5 && !onThePage(QApplication::focusWidget()); ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (onThePage(QApplication::focusWidget()))
                forward << QApplication::focusWidget();
        }
        QVERIFY2(!forward.isEmpty(), "Tab does not reach the page");
        QTRY_VERIFY2(inView(m_page, forward.first()), qPrintable(describe(forward.first())));
        walk(Qt::Key_Tab, forward,
             QStringLiteral("focus-tab-%1.png").arg(fileName(Section(Section::Case(section)).rawValue())));
        if (QTest::currentTestFailed())
            return;

        const QSet<QWidget *> reached(forward.begin(), forward.end());
        QCOMPARE(reached.size(), forward.size());
        QCOMPARE(reached, reachableControls());
        for (qsizetype index = 1; index < forward.size(); ++index) {
            QWidget *before = forward.at(index - 1);
            QWidget *next = forward.at(index);
            QVERIFY2(readAfter(onPage(m_page, before), onPage(m_page, next)),
                     qPrintable(QStringLiteral("%1 at %2 comes after %3 at %4")
                                    .arg(describe(next), QDebug::toString(onPage(m_page, next)), describe(before),
                                         QDebug::toString(onPage(m_page, before)))));
        }

        // Back in from the control after the page, and out the way it came.
        QList<QWidget *> backward;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY2(onThePage(QApplication::focusWidget()), "Shift+Tab does not come back into the page");
        backward << QApplication::focusWidget();
        QTRY_VERIFY(inView(m_page, backward.first()));
        walk(Qt::Key_Backtab, backward);
        if (QTest::currentTestFailed())
            return;
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(backward, forward);
    }

    // The list shows at once which row the keyboard is on, ringed so it reads in either look.
    void tabbingIntoTheMovieListShowsACurrentRow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void tabbingIntoTheMovieListShowsACurrentRow()
    {
        QFETCH(bool, dark);
        ColorScheme::instance().setForcedDark(dark);
        fillState();
        showSection(Section::library, smallest);
        QListView *list = qobject_cast<LibraryView *>(m_page)->moviesCard()->list();
        const QImage unfocused = list->viewport()->grab().toImage();
        QVERIFY(!list->currentIndex().isValid());

        focusSidebar();
        for (int press = 0; press < 40 && QApplication::focusWidget() != list; ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        QVERIFY(list->currentIndex().isValid());
        QCOMPARE(list->currentIndex().row(), 0);
        // Current, not chosen: nothing is opened or selected by arriving.
        QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(!qobject_cast<LibraryView *>(m_page)->detailSheet());

        settle();
        const QImage focused = list->viewport()->grab().toImage();
        const QRect row = list->visualRect(list->currentIndex());
        const OndrelPalette &palette = OndrelPalette::current();
        const QColor ring = design::legibleMark(palette.accent, palette.paper);
        QVERIFY(design::contrastRatio(ring, palette.paper) >= design::minimumMarkContrast);
        const auto ringPixels = [&](const QImage &image) {
            int count = 0;
            const qreal scale = image.devicePixelRatio();
            for (int y = int(row.top() * scale); y <= int(row.bottom() * scale); ++y) {
                for (int x = int(row.left() * scale); x <= int(row.right() * scale); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (qAbs(pixel.red() - ring.red()) + qAbs(pixel.green() - ring.green())
                            + qAbs(pixel.blue() - ring.blue()) < 30)
                        ++count;
                }
            }
            return count;
        };
        // At least the two long sides of the ring.
        QVERIFY2(ringPixels(focused) - ringPixels(unfocused) >= row.width(),
                 qPrintable(QStringLiteral("%1 against %2").arg(ringPixels(focused)).arg(ringPixels(unfocused))));

        QVERIFY(m_window->grab().save(screenshotFolder()
                                      + QStringLiteral("/focus-movie-list-%1.png").arg(dark ? "dark" : "light")));

        // The arrows move on from there.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
    }

    void anActionsMessageComesIntoView_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QSize>("size");
        QTest::newRow("DuckDNS saved without a name") << QStringLiteral("duckdns") << opening;
        QTest::newRow("DuckDNS saved without a name, smallest") << QStringLiteral("duckdns") << smallest;
        QTest::newRow("address tested") << QStringLiteral("address test") << opening;
        QTest::newRow("address tested, smallest") << QStringLiteral("address test") << smallest;
        QTest::newRow("viewer added") << QStringLiteral("viewer") << opening;
        QTest::newRow("viewer added, smallest") << QStringLiteral("viewer") << smallest;
    }

    // The answer shows where the owner can read it, however far below the button it lands.
    void anActionsMessageComesIntoView()
    {
        QFETCH(QString, action);
        QFETCH(QSize, size);
        // The address test runs without the backend, whose status would say no gateway runs.
        if (action != QStringLiteral("address test"))
            useRealBackend();
        HangingUpServer server;
        QVERIFY(server.isListening());
        QWidget *message = nullptr;
        QString expected;
        if (action == QStringLiteral("duckdns")) {
            showSection(Section::remoteAccess, size);
            auto *screen = qobject_cast<RemoteAccessView *>(m_page);
            QTRY_VERIFY_WITH_TIMEOUT(!m_state->isRefreshingRemoteStatus(), commandWaitMs);
            click(screen->saveDuckDNSButton());
            message = screen->messageCard();
            expected = QStringLiteral("Enter your DuckDNS name, for example myhome.duckdns.org.");
            QTRY_COMPARE_WITH_TIMEOUT(screen->messageLabel()->text(), expected, commandWaitMs);
        } else if (action == QStringLiteral("address test")) {
            publish(m_state->duckDNSConfigured, true);
            publish(m_state->caddyRunning, true);
            publish(m_state->remoteURL, QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()));
            showSection(Section::remoteAccess, size);
            auto *screen = qobject_cast<RemoteAccessView *>(m_page);
            QTRY_VERIFY_WITH_TIMEOUT(!m_state->isRefreshingRemoteStatus(), commandWaitMs);
            click(screen->testButton());
            QTRY_VERIFY_WITH_TIMEOUT(!m_state->isTestingRemoteAccess(), commandWaitMs);
            message = screen->messageCard();
            QTRY_VERIFY(screen->messageLabel()->text().startsWith(QStringLiteral("Could not reach ")));
        } else {
            publish(m_state->componentsReady, true);
            // Viewers added earlier fill the list above the form.
            for (const QString &name : {QStringLiteral("zoe"), QStringLiteral("kim")}) {
                const QJsonObject reply = AppState::executeManagementCommand(
                    m_root->filePath(QStringLiteral("data/Ondrel/Backend")), AppState::pythonPath(),
                    {{"command", "add-viewer"}, {"username", name}, {"password", "correct horse"}, {"readOnly", false}});
                QVERIFY2(reply.value("ok").toBool(), qPrintable(reply.value("error").toString()));
            }
            showSection(Section::users, size);
            QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<UsersView *>(m_page)->viewerRows().size(), 2, commandWaitMs);
            auto *screen = qobject_cast<UsersView *>(m_page);
            screen->viewerUsernameField()->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(screen->viewerUsernameField(), QStringLiteral("orchard"));
            screen->viewerPasswordField()->setFocus(Qt::MouseFocusReason);
            QTest::keyClicks(screen->viewerPasswordField(), QStringLiteral("correct horse"));
            settle();
            click(screen->addUserButton());
            message = screen->messageLabel();
            QTRY_COMPARE_WITH_TIMEOUT(screen->messageLabel()->text(), QStringLiteral("Viewer “orchard” added."),
                                      commandWaitMs);
            // The list grows above the message as the backend answers.
            QTRY_COMPARE_WITH_TIMEOUT(screen->viewerRows().size(), 3, commandWaitMs);
        }
        QVERIFY(message->isVisible());
        QTRY_VERIFY2(inView(m_page, message), qPrintable(QStringLiteral("the message at %1, the page showing %2 from %3")
                                                             .arg(onPage(m_page, message).top())
                                                             .arg(m_page->viewport()->height())
                                                             .arg(m_page->verticalScrollBar()->value())));
        // Nothing moves it away once everything has arrived.
        platform::utilityPool()->waitForDone();
        settle();
        QVERIFY(inView(m_page, message));
        QVERIFY(m_window->grab().save(screenshotFolder() + QStringLiteral("/focus-message-%1-%2x%3.png")
                                                               .arg(fileName(action))
                                                               .arg(size.width())
                                                               .arg(size.height())));
    }
};

ONDREL_TEST_MAIN(TestFocusAndFeedback)
#include "tst_FocusAndFeedback.moc"
