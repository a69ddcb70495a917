/*
 * Drives the library screen in a real window and checks which widgets show, what they say and what
 * their buttons do to the state. Before each data row init() builds a new AppState over a data
 * folder of its own. A case then usually publishes values with apply(), opens the window with
 * showLibrary(), acts through simulated keys and clicks, and reads the view's widgets or the
 * state. The window and the case share that one state, so values published while the window is
 * open are followed by settle() before the widgets are read.
 */
#include "design/EmptyStatePanel.h"
#include "design/MessageLine.h"
#include "design/OndrelPalette.h"
#include "design/OndrelProgressBar.h"
#include "design/SymbolLabel.h"
#include "models/AppState.h"
#include "platform/ColorScheme.h"
#include "platform/FileDialogs.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/ViewFixtures.h"
#include "views/library/LibraryMovieListModel.h"
#include "views/library/LibraryMoviesCard.h"
#include "views/library/LibraryView.h"
#include "views/library/MetadataEditorSheet.h"
#include "views/library/MovieDetailSheet.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

using namespace ondrel;
using platform::ColorScheme;
using platform::Paths;

namespace {

// The library screen's states, each set up through the state's properties.
enum class ScreenState {
    noFolders,
    emptyIndexRunning,
    emptyIndexStopped,
    scanningWithoutTotal,
    scanningWithTotal,
    completed,
    cancelled,
    unavailableFolder,
    errorLine,
    movies,
};

// Builds an entry with just the fields these cases look at; the others keep their defaults. The
// source path is derived from the file name: "amelie.mkv" becomes "/media/films/amelie.mkv", a
// path that need not exist on disk.
LibraryMovie movie(const QString &id, const QString &title, const QString &year, const QString &filename)
{
    LibraryMovie entry;
    entry.id = id;
    entry.title = title;
    entry.year = year;
    entry.filename = filename;
    entry.sourcePath = QStringLiteral("/media/films/") + filename;
    return entry;
}

// The order and the number of entries matter to the cases below. "night" hits positions 1 and 3,
// so row 1 of the filtered list is "d" while row 1 of the whole list is "b". "River" has no year
// and is the one entry that "xq7" finds, through its file name alone. The long title has to stay
// last, as the search data takes it with last().
QList<LibraryMovie> someMovies()
{
    return {movie("a", "Amélie", "2001", "amelie.mkv"), movie("b", "Night Train", "1959", "night-train.mp4"),
            movie("c", "River", "", "Xq7 export.mov"), movie("d", "The Night", "2020", "the_night.mkv"),
            movie("e", "A Very Long Title That Goes On And On Beyond The Width Of Any Reasonable Row In The List", "1999",
                  "long.mkv")};
}

// Answers the folder panel with a fixed choice (none: cancelled) and keeps what it was asked.
struct AnsweringDialogs : platform::FileDialogs {
    // Left unset it stands for an owner who closes the panel without choosing.
    std::optional<QString> answer;
    QStringList asked;
    std::optional<QString> chooseFolder(QWidget *, const QString &title, const QString &message, const QString &prompt) override
    {
        // Kept in the order title, message, prompt, which the folder case compares as one list. If
        // the panel was never opened the list stays empty and that comparison fails.
        asked = {title, message, prompt};
        return answer;
    }
};

// Finds the folder next to the one holding the test program: a program in /build/bin gives
// /build/screenshots, since absolutePath() resolves the "..". The folder is made here because
// saving a picture does not create missing folders; an existing one is left as it is.
QString screenshotFolder()
{
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Makes the enum usable as a column type in the test data and with QFETCH. The macro has to stand
// outside any namespace, hence its place after the unnamed one.
Q_DECLARE_METATYPE(ScreenState)

class TestLibraryView : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Numbers the rounds of init(), so that no two data rows share a data or resource folder under
    // m_root.
    int m_round = 0;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    ContentView *m_content = nullptr;

    // T and V are deduced separately, so a property holding an optional, such as backendError, can
    // be given a plain QString.
    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

    // Only puts the path together. Whether the folder exists is decided in initTestCase(), and the
    // availability check depends on that difference.
    QString moviesFolder(const QString &name) const { return m_root.filePath(QStringLiteral("movies/") + name); }

    // Null until showLibrary() has made a window. The view is looked up by type on each call, so
    // no pointer to it outlives the window.
    LibraryView *screen() const { return m_window ? m_window->findChild<LibraryView *>() : nullptr; }

    // The Library section of a fresh window.
    void showLibrary()
    {
        // Selected before the window is made, so that it opens on the library and not on another
        // section first.
        m_state->setSelection(Section::library);
        test::showContent(*m_state, m_window, m_content);
        QTRY_VERIFY(screen());
        settle();
    }

    // Runs the events already queued, so that the widgets catch up with the state; the second pass
    // takes what is still queued after the first. It does not wait for anything that needs time,
    // such as a process or a timer. Cases that depend on those use a QTRY macro instead.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Publishes only what makes the given state differ from a new AppState, and takes nothing
    // back. It therefore relies on init() having just built the state: a second call with another
    // value would leave the first one's properties in place. Cases call it before showLibrary(),
    // so the view is built from the finished state.
    void apply(ScreenState state)
    {
        // The first folder is on disk and the second is not, so any state using both has one
        // available and one offline folder.
        const QStringList folders{moviesFolder("Films"), moviesFolder("Drive")};
        // The line for states that don't set their own below; the scans, the ended scans, the
        // unavailable folder and the plain movie list keep it.
        publish(m_state->backendStatusText, QStringLiteral("Running • 5 movies"));
        switch (state) {
        case ScreenState::noFolders:
            publish(m_state->backendStatusText, QStringLiteral("Not started"));
            break;
        // No movies are published, so the index is empty while the server runs. That pair makes
        // the card say it is scanning.
        case ScreenState::emptyIndexRunning:
            publish(m_state->selectedMovieFolders, folders);
            publish(m_state->serverRunning, true);
            publish(m_state->backendStatusText, QStringLiteral("Running • scanning library"));
            break;
        // serverRunning keeps its initial value here, which the screen must read as stopped. The
        // index is just as empty as in the state above, but the card gives the other reason.
        case ScreenState::emptyIndexStopped:
            publish(m_state->selectedMovieFolders, folders);
            publish(m_state->backendStatusText, QStringLiteral("Stopped"));
            break;
        // scanTotal is deliberately not published: without a total the bar is indeterminate and no
        // percentage shows.
        case ScreenState::scanningWithoutTotal:
            publish(m_state->selectedMovieFolders, folders);
            publish(m_state->serverRunning, true);
            publish(m_state->isScanning, true);
            publish(m_state->scanProgressText, QStringLiteral("Discovering movies…"));
            publish(m_state->scanElapsedText, QStringLiteral("4s"));
            break;
        case ScreenState::scanningWithTotal:
            publish(m_state->selectedMovieFolders, folders);
            publish(m_state->serverRunning, true);
            publish(m_state->isScanning, true);
            publish(m_state->scanTotal, 40);
            // Matches the text below: 5 of 40 is 0.125, which the percentage label rounds from
            // 12.5 to 13.
            publish(m_state->scanProgress, 0.125);
            publish(m_state->scanProgressText, QStringLiteral("Building library… 5 of 40"));
            publish(m_state->scanCurrentFile, QStringLiteral("/media/owner/External Drive/Movies/Classics/Some Film (1959)/Some Film (1959).mkv"));
            publish(m_state->scanElapsedText, QStringLiteral("1m 12s"));
            publish(m_state->scanUnavailableRoots, QStringList{moviesFolder("Drive")});
            publish(m_state->libraryMovies, someMovies());
            break;
        // Both are ended scans and differ only in the progress text and the summary. isScanning is
        // not published, so the scan card stays hidden and the summary can show.
        case ScreenState::completed:
        case ScreenState::cancelled:
            publish(m_state->selectedMovieFolders, folders);
            publish(m_state->serverRunning, true);
            publish(m_state->scanProgressText, state == ScreenState::completed ? QStringLiteral("Scan complete")
                                                                                : QStringLiteral("Scan cancelled"));
            publish(m_state->scanCompletionSummary, state == ScreenState::completed
                                                        ? QStringLiteral("5 scanned • 2 unchanged • 3 added")
                                                        : QStringLiteral("Existing library index kept unchanged."));
            publish(m_state->lastLibraryScanDate, QDateTime(QDate(2026, 3, 14), QTime(9, 26)));
            publish(m_state->libraryMovies, someMovies());
            break;
        // Publishes the same values as the movies state; only the checks in screenStates() differ.
        // No availability is published, because the screen has to find out from the disk that the
        // second folder is missing.
        case ScreenState::unavailableFolder:
            publish(m_state->selectedMovieFolders, folders);
            publish(m_state->serverRunning, true);
            publish(m_state->libraryMovies, someMovies());
            break;
        // The server is not marked as running, so this state shows the Start button next to the
        // error.
        case ScreenState::errorLine:
            publish(m_state->selectedMovieFolders, folders);
            publish(m_state->backendError, QStringLiteral("The backend configuration could not be written."));
            publish(m_state->backendStatusText, QStringLiteral("Could not update backend"));
            break;
        case ScreenState::movies:
            publish(m_state->selectedMovieFolders, folders);
            publish(m_state->serverRunning, true);
            publish(m_state->libraryMovies, someMovies());
            break;
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QDir().mkpath(moviesFolder("Films"));
        // "Drive" is never made: its disk is not connected.
    }

    // Runs before each data row, not just once for each test function, so rows cannot see each
    // other's folders, settings or state.
    void init()
    {
        ++m_round;
        // A resource folder without a runtime: a server start fails at once and starts nothing.
        const QString resources = m_root.filePath(QStringLiteral("resources-%1").arg(m_round));
        test::writeFile(resources + QStringLiteral("/BackendResources/VERSION.txt"), "newer");
        Paths::setDataFolderOverride(m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(m_round)));
        Paths::setResourcesFolderOverride(resources);
        // Light unless a case asks otherwise. Without this a dark row of screenStates() would
        // leave its scheme to the cases after it.
        ColorScheme::instance().setForcedDark(false);
        // No folders stored by an earlier case.
        test::storeSettings();
        // Built last, so that whatever it reads from the paths and the stored settings is already
        // this row's.
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
    }

    // Also runs after a failed case. The dialogs instance is taken back first because the one set
    // by the folder case was a local object, already gone by now. The window goes before the state
    // its widgets were opened on.
    void cleanup()
    {
        platform::FileDialogs::setInstance(nullptr);
        m_window.reset();
        m_state.reset();
    }

    // The overrides point into m_root, which is deleted together with this object.
    void cleanupTestCase()
    {
        Paths::setDataFolderOverride({});
        Paths::setResourcesFolderOverride({});
    }

    // Crosses the ten states with the two colour schemes, giving twenty rows. The row's name also
    // becomes part of its picture's file name, so names have to be unique and fit for a file name.
    void screenStates_data()
    {
        QTest::addColumn<ScreenState>("state");
        QTest::addColumn<bool>("dark");
        const QList<QPair<const char *, ScreenState>> states = {
            {"no-folders", ScreenState::noFolders},
            {"empty-index-running", ScreenState::emptyIndexRunning},
            {"empty-index-stopped", ScreenState::emptyIndexStopped},
            {"scanning-without-total", ScreenState::scanningWithoutTotal},
            {"scanning-with-total", ScreenState::scanningWithTotal},
            {"completed", ScreenState::completed},
            {"cancelled", ScreenState::cancelled},
            {"unavailable-folder", ScreenState::unavailableFolder},
            {"error-line", ScreenState::errorLine},
            {"movies", ScreenState::movies},
        };
        for (const auto &[name, state] : states) {
            // newRow() copies the name, so the temporary text behind qPrintable() need only last
            // for this statement.
            QTest::newRow(qPrintable(QStringLiteral("%1-light").arg(name))) << state << false;
            QTest::newRow(qPrintable(QStringLiteral("%1-dark").arg(name))) << state << true;
        }
    }

    // Each state shows its sections, and nothing of the others; pictures of each go to screenshots/.
    void screenStates()
    {
        QFETCH(ScreenState, state);
        QFETCH(bool, dark);
        // Set before the window exists, so the widgets are built and styled in this scheme from
        // the start.
        ColorScheme::instance().setForcedDark(dark);
        apply(state);
        showLibrary();
        LibraryView *view = screen();
        const bool scanning = state == ScreenState::scanningWithTotal || state == ScreenState::scanningWithoutTotal;
        // Must agree with apply(): these three are the states that do not publish serverRunning. A
        // new state has to be handled in both places, or the button checks below fail.
        const bool running = state != ScreenState::noFolders && state != ScreenState::emptyIndexStopped
                             && state != ScreenState::errorLine;

        QCOMPARE(view->statusLabel()->symbol(), running ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
        QCOMPARE(view->startButton()->isVisible(), !running);
        QCOMPARE(view->stopButton()->isVisible(), running);
        // Rescan and Cancel take turns: exactly one of them is visible, whether or not the server
        // runs.
        QCOMPARE(view->rescanButton()->isVisible(), !scanning);
        // Checked for a hidden button too. During a scan Rescan is not visible but still enabled,
        // because enabling follows the server and visibility follows the scan.
        QCOMPARE(view->rescanButton()->isEnabled(), running);
        QCOMPARE(view->cancelButton()->isVisible(), scanning);
        QCOMPARE(view->scanCard()->isVisible(), scanning);
        QCOMPARE(view->errorLine()->isVisible(), state == ScreenState::errorLine);
        // The empty state and the hint exclude each other: with no folder the first shows, with at
        // least one the second.
        QCOMPARE(view->foldersEmptyState()->isVisible(), state == ScreenState::noFolders);
        QCOMPARE(view->folderHintLabel()->isVisible(), state != ScreenState::noFolders);
        QCOMPARE(view->summaryLabel()->isVisible(), state == ScreenState::completed || state == ScreenState::cancelled);
        QCOMPARE(view->lastScanLabel()->isVisible(), state == ScreenState::completed || state == ScreenState::cancelled);

        switch (state) {
        case ScreenState::scanningWithoutTotal:
            QVERIFY(!view->scanPercentLabel()->isVisible());
            QVERIFY(view->scanProgressBar()->isIndeterminate());
            break;
        case ScreenState::scanningWithTotal:
            // 0.125 is 12.5 per cent, and the label rounds the half up.
            QCOMPARE(view->scanPercentLabel()->text(), QStringLiteral("13%"));
            QCOMPARE(view->scanProgressBar()->value(), 0.125);
            break;
        case ScreenState::completed:
            QCOMPARE(view->summaryLabel()->symbol(), QStringLiteral("checkmark.circle"));
            break;
        case ScreenState::cancelled:
            QCOMPARE(view->summaryLabel()->symbol(), QStringLiteral("xmark.circle"));
            break;
        case ScreenState::emptyIndexRunning:
            QCOMPARE(view->moviesCard()->emptyState()->title(), QStringLiteral("Scanning Library"));
            break;
        case ScreenState::emptyIndexStopped:
            QCOMPARE(view->moviesCard()->emptyState()->title(), QStringLiteral("No Movies Indexed"));
            break;
        case ScreenState::unavailableFolder: {
            // Showing the screen checked the folders: the missing one is offline.
            const QStringList labels = [&] {
                // Collects the texts of all symbol labels in the rows, paths as well as
                // availability. The check below therefore asks whether both words occur and does
                // not compare the whole list.
                QStringList texts;
                for (auto *label : view->folderRows()->findChildren<design::SymbolLabel *>())
                    texts << label->text();
                return texts;
            }();
            QVERIFY2(labels.contains(QStringLiteral("Available")) && labels.contains(QStringLiteral("Offline")),
                     qPrintable(labels.join(u',')));
            break;
        }
        case ScreenState::movies:
            // The search prompt is in the look's secondary colour, readable on the dark field too.
            QCOMPARE(view->moviesCard()->searchField()->palette().color(QPalette::PlaceholderText).rgba(),
                     design::OndrelPalette::current().text().secondary.rgba());
            break;
        default:
            break;
        }

        // The picture starts at the top of the page; settle() lets the move and any pending layout
        // finish before the window is grabbed.
        view->verticalScrollBar()->setValue(0);
        settle();
        const QString path = screenshotFolder() + QStringLiteral("/library-%1.png").arg(QTest::currentDataTag());
        QVERIFY(m_window->grab().save(path));
        // Only this state gets a second picture, taken at the bottom of the page to show what the
        // first one cuts off. For the dark row the two are library-movies-dark.png and
        // library-movies-dark-scrolled.png.
        if (state == ScreenState::movies) {
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
            settle();
            const QString scrolled = screenshotFolder() + QStringLiteral("/library-%1-scrolled.png").arg(QTest::currentDataTag());
            QVERIFY(m_window->grab().save(scrolled));
        }
    }

    void searchFiltersAsTheOwnerTypes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("count");
        QTest::newRow("hits") << "night" << QStringList{"Night Train", "The Night"} << "2 of 5";
        QTest::newRow("miss") << "zzzz" << QStringList{} << "0 of 5";
        // Spaces alone filter nothing, so all five titles are expected in library order. The row
        // still differs from an empty field, because the clear button has to show.
        QTest::newRow("spaces") << "   " << QStringList{"Amélie", "Night Train", "River", "The Night",
                                                         someMovies().last().title} << "5 of 5";
        QTest::newRow("file name only") << "xq7" << QStringList{"River"} << "1 of 5";
    }

    // Types into the real field, one key event for each character, then reads the list model, the
    // count and the clear button. There is no settle() after typing or clicking: the list has to
    // follow the text at once.
    void searchFiltersAsTheOwnerTypes()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, titles);
        QFETCH(QString, count);
        apply(ScreenState::movies);
        showLibrary();
        LibraryMoviesCard *card = screen()->moviesCard();
        QCOMPARE(card->countLabel()->text(), QStringLiteral("5 of 5"));
        QVERIFY(!card->clearButton()->isVisible());

        QTest::keyClicks(card->searchField(), typed);
        QStringList shown;
        // The model's default data role is the title, so the shown rows can be compared with the
        // expected titles, order included.
        for (int row = 0; row < card->listModel()->rowCount(); ++row)
            shown << card->listModel()->index(row).data().toString();
        QCOMPARE(shown, titles);
        QCOMPARE(card->countLabel()->text(), count);
        QVERIFY(card->clearButton()->isVisible());

        // Clearing has to undo everything the typing did: the text, the filter, the count and the
        // button itself.
        QTest::mouseClick(card->clearButton(), Qt::LeftButton);
        QVERIFY(card->searchField()->text().isEmpty());
        QCOMPARE(card->listModel()->rowCount(), 5);
        QCOMPARE(card->countLabel()->text(), QStringLiteral("5 of 5"));
        QVERIFY(!card->clearButton()->isVisible());
    }

    // The state changes every few seconds while the server runs; a change that leaves the movies
    // alone leaves the filtered list as it is: not reset, its selection kept.
    void otherStateChangesKeepTheList_data()
    {
        // Picks one of the publish calls in the case below, as a data row can carry a value but
        // not a step to run.
        QTest::addColumn<int>("change");
        QTest::newRow("server line") << 0;
        QTest::newRow("scan progress") << 1;
        QTest::newRow("server stopped") << 2;
        QTest::newRow("diagnostics") << 3;
    }

    // Selects the second of the two hits, publishes one unrelated property and checks that the
    // list did not notice. Row 1 is used instead of row 0 so that a list that jumps back to its
    // first row is caught as well.
    void otherStateChangesKeepTheList()
    {
        QFETCH(int, change);
        apply(ScreenState::movies);
        showLibrary();
        LibraryMoviesCard *card = screen()->moviesCard();
        QTest::keyClicks(card->searchField(), QStringLiteral("night"));
        settle();
        QListView *list = card->list();
        list->setCurrentIndex(card->listModel()->index(1));
        // Created after the typing, so resets caused by the search itself are not counted.
        QSignalSpy resets(card->listModel(), &QAbstractItemModel::modelReset);

        if (change == 0)
            publish(m_state->backendStatusText, QStringLiteral("Running • 6 movies"));
        else if (change == 1)
            publish(m_state->scanProgress, 0.5);
        else if (change == 2)
            publish(m_state->serverRunning, false);
        else
            publish(m_state->libraryHealthSummary, QStringLiteral("1 area need attention"));
        settle();

        // A rebuilt list could end up with the same two rows and pass the row count; the number of
        // resets and the kept selection tell the difference.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(card->listModel()->rowCount(), 2);
        QCOMPARE(list->currentIndex().row(), 1);
        QVERIFY(list->selectionModel()->isSelected(card->listModel()->index(1)));
    }

    void theListScrollsWithThePagesScrollBar()
    {
        apply(ScreenState::movies);
        showLibrary();
        LibraryView *view = screen();
        const QString pageStyle = view->verticalScrollBar()->styleSheet();
        // Without this check two bars that both have no style sheet would compare equal and pass.
        QVERIFY(!pageStyle.isEmpty());
        QCOMPARE(view->moviesCard()->list()->verticalScrollBar()->styleSheet(), pageStyle);
    }

    // Clicks a row while the list is filtered. Row 1 is then "d", although position 1 of the
    // library is "b", so the case fails if the clicked row is taken as a position in the
    // unfiltered library.
    void aMovieRowOpensItsDetailSheet()
    {
        apply(ScreenState::movies);
        showLibrary();
        LibraryView *view = screen();
        QListView *list = view->moviesCard()->list();
        QTest::keyClicks(view->moviesCard()->searchField(), QStringLiteral("night"));
        // visualRect() answers in coordinates of the viewport, which is why the click below goes
        // to the viewport and not to the list.
        const QRect row = list->visualRect(view->moviesCard()->listModel()->index(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTRY_VERIFY(view->detailSheet() && view->detailSheet()->isVisible());
        QCOMPARE(view->detailSheet()->movieId(), QStringLiteral("d"));
        QCOMPARE(view->selectedMovieId(), std::optional<QString>(QStringLiteral("d")));
        QCOMPARE(view->detailSheet()->windowModality(), Qt::WindowModal);
        view->detailSheet()->close();
        // Closing the sheet must also make the view let go of it, which may take a few rounds of
        // the event loop. The selected movie stays selected afterwards.
        QTRY_VERIFY(!view->detailSheet());
        QCOMPARE(view->selectedMovieId(), std::optional<QString>(QStringLiteral("d")));
    }

    void addMovieFolderAsksForAFolder_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    // The panel is replaced by a local object, so no real dialog opens to block the run. Nothing
    // is applied first, so the folder list starts empty: a confirmed choice has to add exactly one
    // folder, and a cancelled one must leave the list empty.
    void addMovieFolderAsksForAFolder()
    {
        QFETCH(bool, confirmed);
        AnsweringDialogs dialogs;
        if (confirmed)
            dialogs.answer = moviesFolder("Films");
        platform::FileDialogs::setInstance(&dialogs);
        showLibrary();
        QTest::mouseClick(screen()->addFolderButton(), Qt::LeftButton);
        // The panel is asked with the same texts in both rows; only the answer differs.
        QCOMPARE(dialogs.asked, (QStringList{"Choose a Movie Folder", "Select a folder containing movies for Ondrel.",
                                             "Choose Folder"}));
        QCOMPARE(m_state->selectedMovieFolders(), confirmed ? QStringList{moviesFolder("Films")} : QStringList{});
    }

    // The rows follow the order of the folders, so the second Remove button belongs to "Drive" and
    // "Films" has to remain. This fails if a button removes the wrong row's folder.
    void removeTakesTheRowsFolder()
    {
        apply(ScreenState::movies);
        showLibrary();
        QList<QPushButton *> removes;
        for (QPushButton *button : screen()->folderRows()->findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Remove"))
                removes << button;
        }
        QCOMPARE(removes.size(), 2);
        QTest::mouseClick(removes[1], Qt::LeftButton);
        QCOMPARE(m_state->selectedMovieFolders(), QStringList{moviesFolder("Films")});
        settle();
        // One row is left with its two labels. Labels left over from the removed row would make
        // the number larger.
        QCOMPARE(screen()->folderRows()->findChildren<design::SymbolLabel *>().size(), 2);  // path and availability
    }

    // Start and Stop call the server's operations; each leaves the line that operation writes.
    void serverButtonsStartAndStop()
    {
        showLibrary();
        LibraryView *view = screen();
        QVERIFY(view->startButton()->isVisible());
        // Without a movie folder the start asks for one, and starts nothing.
        QTest::mouseClick(view->startButton(), Qt::LeftButton);
        QCOMPARE(m_state->backendStatusText(), QStringLiteral("Choose a movie folder first"));
        QCOMPARE(m_state->backendError(), std::optional<QString>(QStringLiteral("Choose at least one movie folder before starting Ondrel.")));
        QVERIFY(!m_state->serverProcess());
        settle();
        QVERIFY(view->errorLine()->isVisible());

        // Nothing is launched: publishing the flag is enough for the view to offer Stop, and
        // stopping has to reset the flag even though there is no server process.
        publish(m_state->serverRunning, true);
        publish(m_state->backendStatusText, QStringLiteral("Running • 5 movies"));
        settle();
        QVERIFY(view->stopButton()->isVisible());
        QTest::mouseClick(view->stopButton(), Qt::LeftButton);
        QVERIFY(!m_state->serverRunning());
        QCOMPARE(m_state->backendStatusText(), QStringLiteral("Stopped"));
        settle();
        QVERIFY(view->startButton()->isVisible());
    }

    // Rescan and Cancel hand their request to the real backend, which leaves it for the server.
    void scanButtonsAskTheBackend()
    {
        // Replaces the resources without a runtime that init() set, as this case needs the real
        // backend files. It has to come before prepareBackend() below.
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        // The link's parent folder must exist first, since QFile::link() does not create it. The
        // system's Python then stands where the app looks for its own.
        QDir().mkpath(Paths::dataFolder() + QStringLiteral("/Runtime/python/bin"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppStateTestAccess::pythonPath()));
        AppStateTestAccess::prepareBackend(*m_state);
        const QString requests = AppState::backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/cache/scan-requests");
        // Reads the request folder afresh on each call and returns the actions sorted by file
        // name. The last check expects "rescan" before "cancel", so the names must sort in the
        // order the requests were made. A file without a readable action would show up as an empty
        // entry and fail the comparison.
        const auto requestedActions = [&] {
            QStringList actions;
            for (const QFileInfo &file : QDir(requests).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
                actions << QJsonDocument::fromJson(test::readFile(file.filePath())).object().value(QStringLiteral("action")).toString();
            return actions;
        };
        // Only the flag is set and no server is started here, so nothing picks up the requests and
        // both files are still there at the end.
        publish(m_state->serverRunning, true);
        showLibrary();
        LibraryView *view = screen();

        QVERIFY(view->rescanButton()->isVisible() && view->rescanButton()->isEnabled());
        QTest::mouseClick(view->rescanButton(), Qt::LeftButton);
        // Waits up to 20 seconds instead of the usual five, because the request passes through the
        // real backend. The request file is read only after the state says the scan is on.
        QTRY_VERIFY_WITH_TIMEOUT(m_state->isScanning(), 20'000);
        QCOMPARE(requestedActions(), QStringList{QStringLiteral("rescan")});
        QCOMPARE(m_state->backendStatusText(), QStringLiteral("Running • scan requested"));

        settle();
        // Cancel appears only once the state counts as scanning, so this click depends on the
        // rescan above having been accepted.
        QVERIFY(view->cancelButton()->isVisible());
        QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_state->scanProgressText(), QStringLiteral("Cancelling scan…"), 20'000);
        QCOMPARE(requestedActions(), (QStringList{QStringLiteral("rescan"), QStringLiteral("cancel")}));
    }
};


// The moc file is included below because the class with Q_OBJECT is declared in this .cpp and not
// in a header; it needs the full class above it.
ONDREL_TEST_MAIN(TestLibraryView)
#include "tst_LibraryView.moc"
