/*
 * Checks the library health report: movie files that cannot be found, possible duplicates, posters
 * not cached and incomplete metadata. The first tests call checkLibraryHealth, which starts afresh
 * each time; the later ones keep a LibraryHealthCheck, which remembers what it found between runs
 * and reports how many files it looked at. All tests work on real files in one temporary folder
 * that the test object owns, so the movies and artwork folders are emptied before every test and
 * every row. Helpers put a movie's file and poster in place, and a test then damages the part it
 * is about.
 */
#include "formats/LibraryHealth.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

using ondrel::LibraryMovie;
using ondrel::formats::checkLibraryHealth;
using ondrel::formats::LibraryHealth;
using ondrel::formats::LibraryHealthCheck;

namespace {

// A movie whose file and poster exist (when the folders hold them) and whose metadata is whole.
LibraryMovie movie(const QString &id, const QString &title, const QString &year, const QString &filename)
{
    // sourcePath stays empty, which the check counts as an unavailable file; present() and
    // placed() set it.
    LibraryMovie result;
    result.id = id;
    result.title = title;
    result.year = year;
    result.filename = filename;
    result.director = QStringLiteral("Ridley Scott");
    result.description = QStringLiteral("In space.");
    return result;
}

} // namespace

// One object serves all tests, so what a test leaves in m_root is there for the next one unless it
// is removed.
class TestLibraryHealth : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString movies() const { return m_root.filePath(QStringLiteral("movies")); }
    QString artwork() const { return m_root.filePath(QStringLiteral("artwork")); }

    // The movie with its file and poster in place.
    LibraryMovie present(const QString &id, const QString &title, const QString &year, const QString &filename)
    {
        // Writes movies/<filename> and artwork/<id>.jpg, the two places the check looks for this
        // movie. init() has removed both folders, so this counts on writeFile making missing ones.
        LibraryMovie result = movie(id, title, year, filename);
        result.sourcePath = movies() + u'/' + filename;
        ondrel::test::writeFile(result.sourcePath, "video");
        ondrel::test::writeFile(artwork() + u'/' + id + QStringLiteral(".jpg"), "jpeg");
        return result;
    }

    // A whole movie with its file at `path` and, when asked, its poster.
    LibraryMovie placed(const QString &id, const QString &title, const QString &path, bool withPoster)
    {
        // Takes a full path, so that a test can spread movies over several folders. The year is
        // 1990 for all, which makes two movies with the same title possible duplicates.
        LibraryMovie result = movie(id, title, QStringLiteral("1990"), QFileInfo(path).fileName());
        result.sourcePath = path;
        ondrel::test::writeFile(path, "video");
        if (withPoster)
            ondrel::test::writeFile(artwork() + u'/' + id + QStringLiteral(".jpg"), "jpeg");
        return result;
    }

private slots:
    // Qt Test calls this before each test and each data row. Without it a poster left from an
    // earlier row would hide a missing one.
    void init()
    {
        QDir(movies()).removeRecursively();
        QDir(artwork()).removeRecursively();
    }

    void emptyLibraryIsHealthy()
    {
        // init() has just removed the artwork folder, so this also shows that a missing folder is
        // no issue when no movie needs a poster from it.
        QCOMPARE(checkLibraryHealth({}, artwork()), (LibraryHealth{{}, QStringLiteral("Library looks healthy"), {}}));
    }

    void findsEachKindOfIssue_data()
    {
        // Picks the library the test builds; the rows cannot hold it themselves, since the files
        // must be written after init() has run.
        QTest::addColumn<int>("fixture");
        QTest::addColumn<QStringList>("issues");
        QTest::addColumn<QString>("summary");
        QTest::newRow("whole and present") << 0 << QStringList() << "Library looks healthy";
        QTest::newRow("one file unavailable")
            << 1 << QStringList{"1 indexed movie file is currently unavailable"} << "1 area need attention";
        QTest::newRow("one poster missing") << 2 << QStringList{"1 movie has no cached poster"} << "1 area need attention";
        // Fixture 3 has two movies without a usable year, "" and two spaces, yet one is counted:
        // the text is tested for being empty without trimming.
        QTest::newRow("empty year, spaces count as a year")
            << 3 << QStringList{"1 movie has incomplete year/director/description metadata"} << "1 area need attention";
        // The summary counts kinds of issue, not movies: nine findings of four kinds give "4
        // areas". The order of the lines is fixed and compared as well.
        QTest::newRow("all four, in order")
            << 4
            << QStringList{"2 indexed movie files are currently unavailable", "2 possible duplicate title/year entries",
                           "2 movies have no cached poster",
                           "3 movies have incomplete year/director/description metadata"}
            << "4 areas need attention";
    }

    void findsEachKindOfIssue()
    {
        QFETCH(int, fixture);
        QFETCH(QStringList, issues);
        QFETCH(QString, summary);

        // This movie is whole in every fixture, so it must not add to any count.
        QList<LibraryMovie> library{present("m1", "Heat", "1995", "Heat.mkv")};
        if (fixture == 1) {
            library << movie("m2", "Ran", "1985", "Ran.mkv");  // not on disk, poster below
            library.last().sourcePath = movies() + QStringLiteral("/Ran.mkv");
            // With the poster in place the missing file is the only issue left.
            ondrel::test::writeFile(artwork() + QStringLiteral("/m2.jpg"), "jpeg");
        } else if (fixture == 2) {
            library << present("m2", "Ran", "1985", "Ran.mkv");
            QFile::remove(artwork() + QStringLiteral("/m2.jpg"));
        } else if (fixture == 3) {
            library << present("m2", "Ran", "", "Ran.mkv") << present("m3", "Ikiru", "  ", "Ikiru.mkv");
        } else if (fixture == 4) {
            // Three movies form one group because titles match without case and all three years
            // are empty. The first counts as the original, so the group adds 2 duplicates. m2 and
            // m3 have neither file nor poster, which gives 2 and 2, and the empty years give 3
            // incomplete entries.
            library << movie("m2", "Ran", "", "Ran.mkv")          // empty source path: unavailable
                    << movie("m3", "Ran", "", "Ran (1).mkv")      // second of the group, no year
                    << present("m4", "RAN", "", "RAN.avi");        // third: two duplicates in all
            // A path that is set but leads into a folder nobody made, beside m2, whose path is
            // empty: both count as unavailable.
            library[2].sourcePath = m_root.filePath(QStringLiteral("gone/Ran (1).mkv"));
        }
        const LibraryHealth health = checkLibraryHealth(library, artwork());
        QCOMPARE(health.issues, issues);
        QCOMPARE(health.summary, summary);
    }

    // A path with a NUL in it names no file, even when the part before the NUL does.
    void pathsWithNulNameNoFile_data()
    {
        QTest::addColumn<QString>("id");       // the poster is "m1.jpg"
        QTest::addColumn<QString>("pathTail"); // after the path of the movie's file
        QTest::addColumn<QStringList>("issues");
        // Made from a character because a string literal would end at the NUL; this string has
        // length one and survives the concatenations below.
        const QString nul(QChar(0));
        // System calls end a path at the first NUL, so without a check this path would find the
        // existing Heat.mkv.
        QTest::newRow("source path going on after a NUL")
            << "m1" << nul + "x.mkv" << QStringList{"1 indexed movie file is currently unavailable"};
        QTest::newRow("source path ending in a NUL")
            << "m1" << nul << QStringList{"1 indexed movie file is currently unavailable"};
        // The poster path is the artwork folder, a slash, the NUL and ".jpg". Cut at the NUL it
        // names the folder itself, which exists.
        QTest::newRow("id of a NUL: the artwork folder") << nul << QString() << QStringList{"1 movie has no cached poster"};
        // The poster path becomes m1.jpg, NUL, ".jpg"; cut at the NUL it would find the poster
        // that is really there.
        QTest::newRow("id of the poster's name and a NUL")
            << "m1.jpg" + nul << QString() << QStringList{"1 movie has no cached poster"};
    }

    void pathsWithNulNameNoFile()
    {
        QFETCH(QString, id);
        QFETCH(QString, pathTail);
        QFETCH(QStringList, issues);
        // The files are made under the plain names first; the id and path are changed afterwards,
        // so the names before the NUL do exist.
        LibraryMovie heat = present("m1", "Heat", "1995", "Heat.mkv");
        heat.id = id;
        heat.sourcePath += pathTail;
        QCOMPARE(checkLibraryHealth({heat}, artwork()).issues, issues);
    }

    void groupsPossibleDuplicates_data()
    {
        // None of these movies has a file on disk. That affects only the issues, and the test
        // compares the duplicate details alone.
        QTest::addColumn<QList<LibraryMovie>>("library");
        QTest::addColumn<QStringList>("details");

        // A detail line holds the title and year of the group's first movie and then the file
        // names in library order. Heat stands between the two and belongs to neither line.
        QTest::newRow("Alien and ALIEN, first gives the title")
            << QList<LibraryMovie>{movie("a", "ALIEN", "1979", "ALIEN.avi"), movie("b", "Heat", "1995", "Heat.mkv"),
                                   movie("c", "Alien", "1979", "Alien.mkv")}
            << QStringList{"ALIEN (1979) — ALIEN.avi, Alien.mkv"};
        // The year is part of what makes two entries equal, so a remake is no duplicate.
        QTest::newRow("same title, other year") << QList<LibraryMovie>{movie("a", "Dune", "1984", "Dune.mkv"),
                                                                        movie("b", "Dune", "2021", "Dune 2021.mkv")}
                                                << QStringList();
        // With no file name the detail line falls back to the source path.
        LibraryMovie noFilename = movie("c", "", "", "");
        noFilename.sourcePath = QStringLiteral("/media/untitled.mkv");
        // Empty titles and years still match one another. The title is empty and no brackets are
        // written for an empty year, so the line starts with the space before the dash.
        QTest::newRow("no title and year share the bar")
            << QList<LibraryMovie>{movie("a", "", "", "one.mkv"), movie("b", "", "", "two.mkv"), noFilename}
            << QStringList{" — one.mkv, two.mkv, /media/untitled.mkv"};
        // The alien group comes first in the library but last in the details: "Z" is 90 and "a" is
        // 97.
        QTest::newRow("lines sorted by character code")
            << QList<LibraryMovie>{movie("a", "alien", "", "a1"), movie("b", "alien", "", "a2"),
                                   movie("c", "Zulu", "1964", "z1"), movie("d", "Zulu", "1964", "z2")}
            << QStringList{"Zulu (1964) — z1, z2", "alien — a1, a2"};
    }

    void groupsPossibleDuplicates()
    {
        QFETCH(QList<LibraryMovie>, library);
        QFETCH(QStringList, details);
        QCOMPARE(checkLibraryHealth(library, artwork()).duplicateDetails, details);
    }

    // A check kept between runs sees each change of the folders at the next run, although it
    // looks again only at the files of folders that changed. Its clock runs an hour ahead, so
    // that the folders made just now count as settled.
    void keptCheckFollowsFolderChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("issues");
        const QString onePosterMissing = QStringLiteral("1 movie has no cached poster");
        // b1 is placed without a poster, so one missing poster is the state every change starts
        // from.
        QTest::newRow("nothing") << "nothing" << QStringList{onePosterMissing};
        QTest::newRow("a file removed")
            << "remove a1" << QStringList{"1 indexed movie file is currently unavailable", onePosterMissing};
        QTest::newRow("a file renamed")
            << "rename a2" << QStringList{"1 indexed movie file is currently unavailable", onePosterMissing};
        QTest::newRow("a folder renamed")
            << "rename folder b" << QStringList{"1 indexed movie file is currently unavailable", onePosterMissing};
        QTest::newRow("a folder replaced by another without the file")
            << "replace folder b" << QStringList{"1 indexed movie file is currently unavailable", onePosterMissing};
        // The target lies in another folder than the link, so the time of the link's folder gives
        // no hint. This is why links have to be looked at on each run.
        QTest::newRow("a link's target removed, its folder unchanged")
            << "remove link target" << QStringList{"1 indexed movie file is currently unavailable", onePosterMissing};
        // b1 was the one movie without a poster, so nothing is left to report.
        QTest::newRow("a poster added") << "add poster b1" << QStringList();
        QTest::newRow("a poster removed") << "remove poster a2" << QStringList{"2 movies have no cached poster"};
        // The posters of a1, a2 and l1 go, and b1 had none: 4.
        QTest::newRow("the artwork folder removed") << "remove artwork" << QStringList{"4 movies have no cached poster"};
    }

    void keptCheckFollowsFolderChanges()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, issues);
        // These folders lie beside movies and artwork, where init() does not reach. A leftover
        // b-old would make the rename of b fail in a later row.
        QDir(m_root.filePath(QStringLiteral("elsewhere"))).removeRecursively();
        QDir(m_root.filePath(QStringLiteral("b"))).removeRecursively();
        QDir(m_root.filePath(QStringLiteral("b-old"))).removeRecursively();
        const QString a = movies() + QStringLiteral("/a");
        const QString b = m_root.filePath(QStringLiteral("b"));
        const QString target = m_root.filePath(QStringLiteral("elsewhere/film.mkv"));
        LibraryMovie a1 = placed("a1", "Heat", a + QStringLiteral("/a1.mkv"), true);
        LibraryMovie a2 = placed("a2", "Ran", a + QStringLiteral("/a2.mkv"), true);
        LibraryMovie b1 = placed("b1", "Ikiru", b + QStringLiteral("/b1.mkv"), false);
        LibraryMovie l1 = placed("l1", "Alien", a + QStringLiteral("/l1.mkv"), true);
        // placed() has written a plain file here; it must go before a link can take its name.
        QFile::remove(l1.sourcePath);
        ondrel::test::writeFile(target, "video");
        QVERIFY(QFile::link(target, l1.sourcePath));
        const QList<LibraryMovie> library{a1, a2, b1, l1};

        // 3600'000'000'000 ns are one hour. With the real clock the folders would be too fresh to
        // rely on, and the count of 1 below would not hold.
        LibraryHealthCheck check([] { return ondrel::platform::wallClockNs() + 3600'000'000'000; });
        // The first run fills what the check remembers; the later runs are measured against it.
        QCOMPARE(check.run(library, artwork()).issues, QStringList{QStringLiteral("1 movie has no cached poster")});
        // Nothing changed: only the link is looked at again.
        QCOMPARE(check.run(library, artwork()).issues, QStringList{QStringLiteral("1 movie has no cached poster")});
        // The number belongs to the last run alone: a total would include what the first run had
        // to look at.
        QCOMPARE(check.lastLookups(), 1);

        if (change == "remove a1")
            QVERIFY(QFile::remove(a1.sourcePath));
        else if (change == "rename a2")
            QVERIFY(QFile::rename(a2.sourcePath, a + QStringLiteral("/a2 (old).mkv")));
        else if (change == "rename folder b")
            QVERIFY(QDir().rename(b, b + QStringLiteral("-old")));
        else if (change == "replace folder b") {
            // The path b exists again afterwards but is a different, empty folder. Finding a
            // folder at the remembered path is therefore not enough.
            QVERIFY(QDir().rename(b, b + QStringLiteral("-old")));
            QVERIFY(QDir().mkpath(b));
        } else if (change == "remove link target")
            QVERIFY(QFile::remove(target));
        else if (change == "add poster b1")
            ondrel::test::writeFile(artwork() + QStringLiteral("/b1.jpg"), "jpeg");
        else if (change == "remove poster a2")
            QVERIFY(QFile::remove(artwork() + QStringLiteral("/a2.jpg")));
        else if (change == "remove artwork")
            QVERIFY(QDir(artwork()).removeRecursively());
        // Same check and same list as before, so a stale answer would show here as the issues of
        // the unchanged state.
        QCOMPARE(check.run(library, artwork()).issues, issues);
    }

    // A folder changed within the file system's time granularity of the last look cannot be
    // relied on: its files are looked at again on every run until it has settled.
    void unsettledFolderIsLookedAtEveryRun()
    {
        const LibraryMovie a1 = placed("a1", "Heat", movies() + QStringLiteral("/a1.mkv"), true);
        // Uses the default clock, unlike the test above, so the folders made a moment ago do not
        // count as settled.
        LibraryHealthCheck check;
        check.run({a1}, artwork());
        QCOMPARE(check.run({a1}, artwork()).issues, QStringList());
        // One movie file and one poster, both looked at again although nothing changed.
        QCOMPARE(check.lastLookups(), 2);
    }

    // A new list is a new library: its facts are worked out afresh.
    void keptCheckFollowsTheList()
    {
        const LibraryMovie a1 = placed("a1", "Heat", movies() + QStringLiteral("/a1.mkv"), true);
        LibraryMovie gone = placed("a2", "Heat", movies() + QStringLiteral("/a2.mkv"), true);
        // The file a2.mkv exists, but the movie points elsewhere. Its poster stays, so the list
        // gains a missing file and a duplicate (Heat, 1990, twice) and nothing more.
        gone.sourcePath = movies() + QStringLiteral("/missing.mkv");
        LibraryHealthCheck check;
        QCOMPARE(check.run({a1}, artwork()).issues, QStringList());
        QCOMPARE(check.run({a1, gone}, artwork()).issues,
                 (QStringList{"1 indexed movie file is currently unavailable", "1 possible duplicate title/year entry"}));
        // Going back to the shorter list must also forget the duplicate and the missing file.
        QCOMPARE(check.run({a1}, artwork()).issues, QStringList());
    }
};

ONDREL_TEST_MAIN(TestLibraryHealth)
#include "tst_LibraryHealth.moc"
