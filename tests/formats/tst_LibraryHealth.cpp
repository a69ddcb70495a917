#include "formats/LibraryHealth.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

using ondrel::LibraryMovie;
using ondrel::formats::checkLibraryHealth;
using ondrel::formats::LibraryHealth;

namespace {

// A movie whose file and poster exist (when the folders hold them) and whose metadata is whole.
LibraryMovie movie(const QString &id, const QString &title, const QString &year, const QString &filename)
{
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

class TestLibraryHealth : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString movies() const { return m_root.filePath(QStringLiteral("movies")); }
    QString artwork() const { return m_root.filePath(QStringLiteral("artwork")); }

    // The movie with its file and poster in place.
    LibraryMovie present(const QString &id, const QString &title, const QString &year, const QString &filename)
    {
        LibraryMovie result = movie(id, title, year, filename);
        result.sourcePath = movies() + u'/' + filename;
        ondrel::test::writeFile(result.sourcePath, "video");
        ondrel::test::writeFile(artwork() + u'/' + id + QStringLiteral(".jpg"), "jpeg");
        return result;
    }

private slots:
    void init()
    {
        QDir(movies()).removeRecursively();
        QDir(artwork()).removeRecursively();
    }

    void emptyLibraryIsHealthy()
    {
        QCOMPARE(checkLibraryHealth({}, artwork()), (LibraryHealth{{}, QStringLiteral("Library looks healthy"), {}}));
    }

    void findsEachKindOfIssue_data()
    {
        QTest::addColumn<int>("fixture");
        QTest::addColumn<QStringList>("issues");
        QTest::addColumn<QString>("summary");
        QTest::newRow("whole and present") << 0 << QStringList() << "Library looks healthy";
        QTest::newRow("one file unavailable")
            << 1 << QStringList{"1 indexed movie file is currently unavailable"} << "1 area need attention";
        QTest::newRow("one poster missing") << 2 << QStringList{"1 movie has no cached poster"} << "1 area need attention";
        QTest::newRow("empty year, spaces count as a year")
            << 3 << QStringList{"1 movie has incomplete year/director/description metadata"} << "1 area need attention";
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

        QList<LibraryMovie> library{present("m1", "Heat", "1995", "Heat.mkv")};
        if (fixture == 1) {
            library << movie("m2", "Ran", "1985", "Ran.mkv");  // not on disk, poster below
            library.last().sourcePath = movies() + QStringLiteral("/Ran.mkv");
            ondrel::test::writeFile(artwork() + QStringLiteral("/m2.jpg"), "jpeg");
        } else if (fixture == 2) {
            library << present("m2", "Ran", "1985", "Ran.mkv");
            QFile::remove(artwork() + QStringLiteral("/m2.jpg"));
        } else if (fixture == 3) {
            library << present("m2", "Ran", "", "Ran.mkv") << present("m3", "Ikiru", "  ", "Ikiru.mkv");
        } else if (fixture == 4) {
            library << movie("m2", "Ran", "", "Ran.mkv")          // empty source path: unavailable
                    << movie("m3", "Ran", "", "Ran (1).mkv")      // second of the group, no year
                    << present("m4", "RAN", "", "RAN.avi");        // third: two duplicates in all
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
        const QString nul(QChar(0));
        QTest::newRow("source path going on after a NUL")
            << "m1" << nul + "x.mkv" << QStringList{"1 indexed movie file is currently unavailable"};
        QTest::newRow("source path ending in a NUL")
            << "m1" << nul << QStringList{"1 indexed movie file is currently unavailable"};
        QTest::newRow("id of a NUL: the artwork folder") << nul << QString() << QStringList{"1 movie has no cached poster"};
        QTest::newRow("id of the poster's name and a NUL")
            << "m1.jpg" + nul << QString() << QStringList{"1 movie has no cached poster"};
    }

    void pathsWithNulNameNoFile()
    {
        QFETCH(QString, id);
        QFETCH(QString, pathTail);
        QFETCH(QStringList, issues);
        LibraryMovie heat = present("m1", "Heat", "1995", "Heat.mkv");
        heat.id = id;
        heat.sourcePath += pathTail;
        QCOMPARE(checkLibraryHealth({heat}, artwork()).issues, issues);
    }

    void groupsPossibleDuplicates_data()
    {
        QTest::addColumn<QList<LibraryMovie>>("library");
        QTest::addColumn<QStringList>("details");

        QTest::newRow("Alien and ALIEN, first gives the title")
            << QList<LibraryMovie>{movie("a", "ALIEN", "1979", "ALIEN.avi"), movie("b", "Heat", "1995", "Heat.mkv"),
                                   movie("c", "Alien", "1979", "Alien.mkv")}
            << QStringList{"ALIEN (1979) — ALIEN.avi, Alien.mkv"};
        QTest::newRow("same title, other year") << QList<LibraryMovie>{movie("a", "Dune", "1984", "Dune.mkv"),
                                                                        movie("b", "Dune", "2021", "Dune 2021.mkv")}
                                                << QStringList();
        LibraryMovie noFilename = movie("c", "", "", "");
        noFilename.sourcePath = QStringLiteral("/media/untitled.mkv");
        QTest::newRow("no title and year share the bar")
            << QList<LibraryMovie>{movie("a", "", "", "one.mkv"), movie("b", "", "", "two.mkv"), noFilename}
            << QStringList{" — one.mkv, two.mkv, /media/untitled.mkv"};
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
};

ONDREL_TEST_MAIN(TestLibraryHealth)
#include "tst_LibraryHealth.moc"
