/*
 * Checks, without opening a window, how the contents of the library screen are worked out from the
 * state. A case publishes properties on a new AppState, calls LibraryViewModel::make() with a
 * search text, and compares the returned texts, symbols, colour roles and flags. The model is made
 * after publishing, because it describes the state as it was at that call. A separate case covers
 * LibrarySearchMemo, which keeps a search result between calls and is compared by the address of
 * its list.
 */
#include "models/AppState.h"
#include "platform/DateText.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "views/library/LibraryViewModel.h"

#include <QApplication>

using namespace ondrel;
using Model = LibraryViewModel;
using Role = LibraryViewModel::ColorRole;

// Needed for the colour column of the control row data; the alias Role names the same type.
Q_DECLARE_METATYPE(LibraryViewModel::ColorRole)

namespace {

// Genre, director and cast are optional, so an entry can lack them. The folder and the description
// are the same for all movies and hold words found in no other field, which lets a search for them
// prove that these two are left out.
LibraryMovie movie(const QString &id, const QString &title, const QString &year, const QString &filename,
                   const QString &genre = {}, const QString &director = {}, const QString &cast = {})
{
    LibraryMovie entry;
    entry.id = id;
    entry.title = title;
    entry.year = year;
    entry.filename = filename;
    entry.genre = genre;
    entry.director = director;
    entry.cast = cast;
    entry.folder = QStringLiteral("/media/hidden-folder");
    entry.description = QStringLiteral("A description nobody searches");
    return entry;
}

// Four films, as the index orders them.
QList<LibraryMovie> fourMovies()
{
    // "night" hits positions 1 and 3, "xq7" occurs only in the file name of "c", and "tautou" only
    // in the cast of "a". The expected positions and counts in the data below rest on this order
    // and these texts.
    return {movie("a", "Amélie", "2001", "amelie_final.mkv", "Comedy", "Jean-Pierre Jeunet", "Audrey Tautou"),
            movie("b", "Night Train", "1959", "night-train.mp4", "Drama"),
            movie("c", "River", "1987", "Xq7 export.mov", {}, "Some Director"),
            movie("d", "The Night", "2020", "the_night.mkv", "Thriller")};
}

} // namespace

class TestLibraryViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<AppState> m_state;

    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

private slots:
    // A new state for each data row, so a row that doesn't publish a property sees its initial
    // value.
    void init() { m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual); }
    void cleanup() { m_state.reset(); }

    // The kept search runs again only for another library or another query (trimmed); any other
    // change of the state hands back the same list of positions, not a new one.
    void keptSearchFollowsLibraryAndQuery_data()
    {
        // One number for each change made in the case below, followed by whether a new search is
        // expected and the positions it should give.
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("searchedAgain");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("server line") << 0 << false << QList<int>{1, 3};
        QTest::newRow("spaces around the query") << 1 << false << QList<int>{1, 3};
        // "night t" is still found in "Night Train" but no longer in "The Night", so only position
        // 1 stays.
        QTest::newRow("another query") << 2 << true << QList<int>{1};
        // Publishing an equal list still counts as another library: the result is the same but has
        // to come from a new search.
        QTest::newRow("another library, same movies") << 3 << true << QList<int>{1, 3};
        QTest::newRow("a movie fewer") << 4 << true << QList<int>{1};
    }

    // Searches once, makes one change and searches again through the same memo. Equal positions
    // would not show whether the work was repeated, so the case also compares where the two lists
    // keep their data.
    void keptSearchFollowsLibraryAndQuery()
    {
        QFETCH(int, change);
        QFETCH(bool, searchedAgain);
        QFETCH(QList<int>, shown);
        publish(m_state->libraryMovies, fourMovies());
        LibrarySearchMemo search;
        // This copy shares its data with the list it was copied from, as Qt containers do until
        // one is changed. Holding it also keeps that memory in use, so a list from a new search
        // cannot end up at the same address by chance.
        const QList<int> first = search.shown(*m_state, QStringLiteral("night"));
        QCOMPARE(first, (QList<int>{1, 3}));

        QString query = QStringLiteral("night");
        if (change == 0)
            publish(m_state->backendStatusText, QStringLiteral("Running • 5 movies"));
        else if (change == 1)
            query = QStringLiteral(" night ");
        else if (change == 2)
            query = QStringLiteral("night t");
        else if (change == 3)
            publish(m_state->libraryMovies, fourMovies());
        else
            publish(m_state->libraryMovies, fourMovies().mid(0, 3));
        const QList<int> &again = search.shown(*m_state, query);
        QCOMPARE(again, shown);
        // The same address means the kept list came back; a different one means the search ran
        // again.
        QCOMPARE(again.constData() != first.constData(), searchedAgain);
    }

    // The four combinations of server and scan show that two separate rules are at work. The
    // symbol, the Start button and the enabling of Rescan follow the server, while the visibility
    // of Rescan follows only the scan. "stopped, scanning" keeps them apart: Rescan is neither
    // shown nor enabled there.
    void controlRowFollowsServerAndScan_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<Role>("color");
        QTest::addColumn<bool>("showsStart");
        QTest::addColumn<bool>("showsRescan");
        QTest::addColumn<bool>("rescanEnabled");
        QTest::newRow("stopped") << false << false << "circle" << Role::secondary << true << true << false;
        QTest::newRow("running") << true << false << "checkmark.circle.fill" << Role::green << false << true << true;
        QTest::newRow("running, scanning") << true << true << "checkmark.circle.fill" << Role::green << false << false << true;
        QTest::newRow("stopped, scanning") << false << true << "circle" << Role::secondary << true << false << false;
    }

    void controlRowFollowsServerAndScan()
    {
        QFETCH(bool, running);
        QFETCH(bool, scanning);
        publish(m_state->serverRunning, running);
        publish(m_state->isScanning, scanning);
        publish(m_state->backendStatusText, QStringLiteral("Running • 4 movies"));
        // No search text and no movies are needed, as the control row depends only on the
        // properties published above.
        const Model model = Model::make(*m_state, {});
        QFETCH(QString, symbol);
        QCOMPARE(model.status.symbol, symbol);
        QFETCH(Role, color);
        QCOMPARE(model.status.color, color);
        QCOMPARE(model.status.text, QStringLiteral("Running • 4 movies"));
        QFETCH(bool, showsStart);
        QCOMPARE(model.showsStartServer, showsStart);
        QFETCH(bool, showsRescan);
        QCOMPARE(model.showsRescan, showsRescan);
        QFETCH(bool, rescanEnabled);
        QCOMPARE(model.rescanEnabled, rescanEnabled);
    }

    // The percentage is rounded to the nearest whole number, with halves going up: 0.125 gives
    // 12.5 and so "13%", 0.994 gives "99%", and 0.005 gives 0.5 and so "1%". With a total of 0
    // there is no percentage at all, whatever the progress says.
    void scanCardShowsTheRunningScan_data()
    {
        QTest::addColumn<QString>("progressText");
        QTest::addColumn<int>("total");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("unavailable");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("percent");  // empty: none shown
        QTest::addColumn<QString>("unavailableText");
        QTest::newRow("no total yet") << "Discovering movies…" << 0 << 0.0 << 0 << "Discovering movies…" << "" << "";
        // Without a progress text the card falls back to a title of its own, so it is never left
        // without one.
        QTest::newRow("no text") << "" << 0 << 0.0 << 0 << "Scanning library…" << "" << "";
        QTest::newRow("an eighth") << "Building library… 5 of 40" << 40 << 0.125 << 0 << "Building library… 5 of 40" << "13%" << "";
        QTest::newRow("almost done") << "x" << 500 << 0.994 << 0 << "x" << "99%" << "";
        QTest::newRow("half a per cent") << "x" << 200 << 0.005 << 0 << "x" << "1%" << "";
        QTest::newRow("one folder unavailable") << "x" << 3 << 1.0 << 1 << "x" << "100%" << "1 folder unavailable";
        QTest::newRow("two folders unavailable") << "x" << 0 << 0.0 << 2 << "x" << "" << "2 folder unavailable";
    }

    void scanCardShowsTheRunningScan()
    {
        QFETCH(int, total);
        QFETCH(double, progress);
        QFETCH(int, unavailable);
        QFETCH(QString, percent);
        QFETCH(QString, unavailableText);
        // This flag alone decides whether there is a scan card; the other values only fill it.
        publish(m_state->isScanning, true);
        QFETCH(QString, progressText);
        publish(m_state->scanProgressText, progressText);
        publish(m_state->scanTotal, total);
        publish(m_state->scanProgress, progress);
        publish(m_state->scanElapsedText, QStringLiteral("12s"));
        publish(m_state->scanCurrentFile, QStringLiteral("/media/films/River.mkv"));
        // The number of roots is what ends up in the text, so made-up paths are enough. With 0 the
        // list stays empty and the card must have no such line.
        QStringList roots;
        for (int i = 0; i < unavailable; ++i)
            roots << QStringLiteral("/media/drive%1").arg(i);
        publish(m_state->scanUnavailableRoots, roots);
        // A summary of an earlier scan waits until this one ends.
        publish(m_state->scanCompletionSummary, QStringLiteral("3 scanned"));

        const Model model = Model::make(*m_state, {});
        // Stops the case here if there is no card, as the checks below look inside it.
        QVERIFY(model.scanCard);
        QVERIFY(!model.completionSummary);
        QFETCH(QString, title);
        QCOMPARE(model.scanCard->title, title);
        // An absent percentage is read as an empty text, which is how the data rows write "none
        // shown".
        QCOMPARE(model.scanCard->percentText.value_or(QString()), percent);
        // One is the smallest total that counts as known; below it the bar is indeterminate.
        QCOMPARE(model.scanCard->indeterminate, total < 1);
        // Without a total the progress has no meaning for the card, so it is compared only when
        // there is one.
        if (total >= 1)
            QCOMPARE(model.scanCard->progress, progress);
        QCOMPARE(model.scanCard->currentFile, QStringLiteral("/media/films/River.mkv"));
        QCOMPARE(model.scanCard->elapsedText, QStringLiteral("12s"));
        QCOMPARE(model.scanCard->unavailable.has_value(), !unavailableText.isEmpty());
        if (model.scanCard->unavailable) {
            QCOMPARE(model.scanCard->unavailable->text, unavailableText);
            QCOMPARE(model.scanCard->unavailable->symbol, QStringLiteral("externaldrive.badge.exclamationmark"));
            QCOMPARE(model.scanCard->unavailable->color, Role::orange);
        }
    }

    // Only the progress text "Scan cancelled" leads to the cross. A failed scan that still has the
    // summary of an earlier one keeps the check mark, and an empty summary gives no line, even
    // after a completed scan.
    void summaryFollowsTheEndedScan_data()
    {
        QTest::addColumn<QString>("progressText");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("symbol");  // empty: no line
        QTest::newRow("completed") << "Scan complete" << "240 scanned • 236 unchanged" << "checkmark.circle";
        QTest::newRow("cancelled") << "Scan cancelled" << "Existing library index kept unchanged." << "xmark.circle";
        QTest::newRow("error keeps an earlier summary") << "Scan failed" << "3 scanned • 3 unchanged" << "checkmark.circle";
        QTest::newRow("no summary") << "Scan complete" << "" << "";
    }

    // isScanning is left at its initial value, so there must be no scan card. The summary line
    // takes its text from one property and its symbol from another, and the case sets the two
    // separately.
    void summaryFollowsTheEndedScan()
    {
        QFETCH(QString, summary);
        QFETCH(QString, symbol);
        QFETCH(QString, progressText);
        publish(m_state->scanProgressText, progressText);
        publish(m_state->scanCompletionSummary, summary);
        const Model model = Model::make(*m_state, {});
        QVERIFY(!model.scanCard);
        QCOMPARE(model.completionSummary.has_value(), !symbol.isEmpty());
        if (model.completionSummary) {
            QCOMPARE(model.completionSummary->symbol, symbol);
            QCOMPARE(model.completionSummary->text, summary);
            QCOMPARE(model.completionSummary->color, Role::secondary);
        }
    }

    // Looks at the state before and after publishing, so both the absent and the present lines are
    // covered.
    void lastScanAndErrorLinesShowWhenSet()
    {
        Model model = Model::make(*m_state, {});
        QVERIFY(!model.lastScanText);
        QVERIFY(!model.errorLine);

        const QDateTime scanned(QDate(2026, 3, 14), QTime(9, 26));
        publish(m_state->lastLibraryScanDate, scanned);
        publish(m_state->backendError, QStringLiteral("The backend configuration could not be written."));
        // Made again, as the model above was built before the date and the error were published.
        model = Model::make(*m_state, {});
        // The expected date goes through the same formatting function as the app, so the case does
        // not depend on the date format of the machine it runs on.
        QCOMPARE(model.lastScanText.value_or(QString()),
                 QStringLiteral("Last scanned ") + platform::abbreviatedDateAndShortTime(scanned));
        QVERIFY(model.errorLine);
        QCOMPARE(model.errorLine->text, QStringLiteral("The backend configuration could not be written."));
        QCOMPARE(model.errorLine->symbol, QStringLiteral("exclamationmark.triangle.fill"));
        QCOMPARE(model.errorLine->color, Role::red);
    }

    // A folder in neither of the two lists has not been checked yet. It gets a row without a
    // label, and in particular is not called offline.
    void foldersShowTheirAvailability_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("offline");
        QTest::addColumn<QStringList>("labels");  // per row; empty: no label
        QTest::newRow("no folders") << QStringList{} << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("available and offline") << QStringList{"/a", "/b"} << QStringList{"/a"} << QStringList{"/b"}
                                               << QStringList{"Available", "Offline"};
        QTest::newRow("just added, not checked") << QStringList{"/a", "/new"} << QStringList{"/a"} << QStringList{}
                                                 << QStringList{"Available", ""};
    }

    void foldersShowTheirAvailability()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, available);
        QFETCH(QStringList, offline);
        QFETCH(QStringList, labels);
        publish(m_state->selectedMovieFolders, folders);
        // Turns the two path lists into one list of check results, true for available and false
        // for offline. A folder found in neither gets no entry, which is the situation right after
        // adding it.
        QList<FolderAvailability> checked;
        for (const QString &path : available)
            checked.append({path, true});
        for (const QString &path : offline)
            checked.append({path, false});
        publish(m_state->folderAvailability, checked);

        const Model model = Model::make(*m_state, {});
        QCOMPARE(model.folders.size(), folders.size());
        // The empty state and the hint are opposites here too: a model has one or the other,
        // depending on whether there are folders.
        QCOMPARE(model.foldersEmptyState.has_value(), folders.isEmpty());
        QCOMPARE(model.showsFolderHint, !folders.isEmpty());
        if (model.foldersEmptyState) {
            QCOMPARE(model.foldersEmptyState->title, QStringLiteral("No Movie Folders"));
            QCOMPARE(model.foldersEmptyState->symbol, QStringLiteral("folder.badge.plus"));
        }
        // The rows must come in the order of the folders, since row i is compared with folder i
        // and label i.
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const Model::FolderRow &row = model.folders[i];
            QCOMPARE(row.path, folders[i]);
            // A row without availability is read as an empty text. For a label that is not empty,
            // this comparison must hold before the availability is looked into below.
            QCOMPARE(row.availability ? row.availability->text : QString(), labels[i]);
            if (labels[i] == QLatin1String("Available"))
                QCOMPARE(row.availability->color, Role::green);
            if (labels[i] == QLatin1String("Offline")) {
                QCOMPARE(row.availability->color, Role::orange);
                QCOMPARE(row.availability->symbol, QStringLiteral("exclamationmark.triangle.fill"));
            }
        }
    }

    // The index is empty in both rows, so the title depends on the server alone: a running one is
    // still expected to fill the index, a stopped one is not.
    void emptyIndexSaysWhy_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("title");
        QTest::newRow("running") << true << "Scanning Library";
        QTest::newRow("stopped") << false << "No Movies Indexed";
    }

    void emptyIndexSaysWhy()
    {
        QFETCH(bool, running);
        publish(m_state->serverRunning, running);
        publish(m_state->selectedMovieFolders, QStringList{"/media/films"});
        // A search text is passed on purpose: with no movies at all the card must name the empty
        // index as the reason, and not treat it as a search without hits.
        const Model model = Model::make(*m_state, QStringLiteral("night"));
        QVERIFY(model.moviesEmptyState);
        QFETCH(QString, title);
        QCOMPARE(model.moviesEmptyState->title, title);
        QCOMPARE(model.moviesEmptyState->symbol, QStringLiteral("film.stack"));
        QVERIFY(model.shownMovies.isEmpty());
    }

    // Covers the rules of the search: spaces around the text are ignored, case does not matter,
    // and an empty text shows everything. Title and year can be matched across their border, as in
    // "night train 1959", which neither field holds alone. The last two rows look for words that
    // every movie has in its folder or description, and must find nothing.
    void searchFiltersTheMovies_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("count");
        QTest::newRow("empty") << "" << QStringList{"a", "b", "c", "d"} << "4 of 4";
        QTest::newRow("spaces only") << "   " << QStringList{"a", "b", "c", "d"} << "4 of 4";
        QTest::newRow("title, any case") << "NIGHT" << QStringList{"b", "d"} << "2 of 4";
        QTest::newRow("padded query") << "  river " << QStringList{"c"} << "1 of 4";
        QTest::newRow("miss") << "zzzz" << QStringList{} << "0 of 4";
        QTest::newRow("file name only") << "xq7 export" << QStringList{"c"} << "1 of 4";
        QTest::newRow("title and year") << "night train 1959" << QStringList{"b"} << "1 of 4";
        QTest::newRow("cast") << "tautou" << QStringList{"a"} << "1 of 4";
        QTest::newRow("accent") << "amélie" << QStringList{"a"} << "1 of 4";
        QTest::newRow("folder is not searched") << "hidden-folder" << QStringList{} << "0 of 4";
        QTest::newRow("description is not searched") << "nobody searches" << QStringList{} << "0 of 4";
    }

    void searchFiltersTheMovies()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        publish(m_state->libraryMovies, fourMovies());
        const Model model = Model::make(*m_state, query);
        // Holds for the rows without hits too: a search that finds nothing shows "0 of 4", not the
        // message for an empty index.
        QVERIFY(!model.moviesEmptyState);
        QStringList shown;
        // The model holds positions in the state's movie list and not the movies themselves, so
        // they are looked up in the list they were made from.
        for (int position : model.shownMovies)
            shown << m_state->libraryMovies()[position].id;
        QCOMPARE(shown, ids);
        QFETCH(QString, count);
        QCOMPARE(model.movieCountText, count);
        // The clear button shows for any text, spaces too.
        QCOMPARE(model.showsClearSearch, !query.isEmpty());
    }
};

ONDREL_TEST_MAIN(TestLibraryViewModel)
#include "tst_LibraryViewModel.moc"
