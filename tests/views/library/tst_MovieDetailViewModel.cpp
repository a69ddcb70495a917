/*
 * Checks the texts, rows and flags that the movie detail screen shows, without building a widget.
 * Most tests are table driven: a _data slot fills columns, and the slot of the same name runs once
 * per row, feeding the fetched values to static functions or to MovieDetailViewModel::make and
 * comparing the result. Two sample movies, one fully tagged and one almost empty, are the base of
 * the cases and are copied and altered where a case needs one field to differ. The last two tests
 * cover looking a movie up by id and seeding the metadata editor.
 */
#include "support/TestEnvironment.h"
#include "views/library/MovieDetailViewModel.h"

#include <QApplication>
#include <QLocale>

using namespace ondrel;

using Rows = QList<DetailRow>;
using OptionalSeconds = std::optional<double>;
using OptionalBytes = std::optional<quint64>;
using OptionalInfo = std::optional<MovieTechnicalInfo>;

// A test column stores its values by meta-type, so these types are registered here, at global
// scope, before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(LibraryMovie)
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(OptionalSeconds)
Q_DECLARE_METATYPE(OptionalBytes)
Q_DECLARE_METATYPE(OptionalInfo)

namespace {

// Heat, as the scanner indexes a well-tagged file.
LibraryMovie heat()
{
    LibraryMovie movie;
    movie.id = QStringLiteral("m1");
    movie.title = QStringLiteral("Heat");
    movie.year = QStringLiteral("1995");
    movie.folder = QStringLiteral("/films");
    movie.sourcePath = QStringLiteral("/films/heat.mkv");
    movie.filename = QStringLiteral("heat.mkv");
    movie.genre = QStringLiteral("Crime");
    movie.director = QStringLiteral("Michael Mann");
    movie.cast = QStringLiteral("Al Pacino, Robert De Niro");
    movie.description = QStringLiteral("A heist.");
    // The expected rows are derived from these two numbers: 10200 s is 2 × 3600 + 50 × 60, shown
    // as "2h 50m", and 4,700,000,000 bytes is shown as "4.70 GB".
    movie.duration = 10200;
    movie.fileSize = 4'700'000'000;
    movie.audioTracks = {QStringLiteral("English (AAC 5.1)")};
    return movie;
}

// A file the scanner knew nothing about.
LibraryMovie bare()
{
    // Only id and title are set. Cases that need a single extra field start from this movie, so
    // nothing else can account for the result.
    LibraryMovie movie;
    movie.id = QStringLiteral("m2");
    movie.title = QStringLiteral("clip");
    return movie;
}

// The fields run codec, resolution, quality, the reverse of the order in which the rows are
// expected on screen.
const MovieTechnicalInfo fullHD{QStringLiteral("h264 (High)"), QStringLiteral("1920×1080"), QStringLiteral("1080p")};

} // namespace

class TestMovieDetailViewModel : public QObject {
    Q_OBJECT

private slots:
    // Expected texts such as "4.70 GB" contain a decimal point. Fixing the default locale keeps
    // the machine's own number format out of the comparison.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void durationText_data()
    {
        QTest::addColumn<OptionalSeconds>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("an hour and a half") << OptionalSeconds(5400) << "1h 30m";
        QTest::newRow("under a minute") << OptionalSeconds(45.4) << "0m";
        QTest::newRow("29 seconds") << OptionalSeconds(29) << "0m";
        // The value is rounded to whole seconds before it is split: 3599.5 becomes 3600 and gives
        // "1h 0m", while 3599.49 becomes 3599 and stays at "59m". Seconds left over after the
        // split are dropped, not rounded.
        QTest::newRow("half a second below the hour rounds up") << OptionalSeconds(3599.5) << "1h 0m";
        QTest::newRow("just below half a second") << OptionalSeconds(3599.49) << "59m";
        QTest::newRow("seconds are dropped") << OptionalSeconds(7199) << "1h 59m";
        // Hours do not roll over into days: 90000 / 3600 is 25.
        QTest::newRow("a day") << OptionalSeconds(90000) << "25h 0m";
        QTest::newRow("none") << OptionalSeconds() << "Unknown";
        // Zero and negative lengths count as not known, whereas a short positive one such as 29 s
        // is a real duration and reads "0m".
        QTest::newRow("zero") << OptionalSeconds(0) << "Unknown";
        QTest::newRow("negative") << OptionalSeconds(-3) << "Unknown";
        // NaN makes every ordering comparison false, so a plain "not above zero" test would not
        // catch it. The next row is finite but too large to convert to a 64-bit integer, which C++
        // leaves undefined.
        QTest::newRow("not a number") << OptionalSeconds(std::nan("")) << "Unknown";
        QTest::newRow("beyond a 64-bit count") << OptionalSeconds(1e300) << "Unknown";
    }

    void durationText()
    {
        QFETCH(OptionalSeconds, seconds);
        QFETCH(QString, text);
        QCOMPARE(MovieDetailViewModel::durationText(seconds), text);
    }

    void fileSizeText_data()
    {
        QTest::addColumn<OptionalBytes>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << OptionalBytes() << "Unknown";
        QTest::newRow("bytes") << OptionalBytes(950) << "950 bytes";
        QTest::newRow("kilobytes, decimal") << OptionalBytes(700'000) << "700 kB";
        // Units step by 1000, not 1024: 734,003,200 bytes is exactly 700 × 1024 × 1024, yet the
        // text must read 734.0. The decimals grow with the unit: none for kB, one for MB, two for
        // GB.
        QTest::newRow("megabytes") << OptionalBytes(734'003'200) << "734.0 MB";
        QTest::newRow("gigabytes") << OptionalBytes(4'700'000'000) << "4.70 GB";
        // The largest quint64 is about 18.4 × 10^18, but the expected text is the largest qint64,
        // about 9.22 × 10^18. The count is therefore capped, not wrapped to a negative number.
        QTest::newRow("beyond a signed count") << OptionalBytes(std::numeric_limits<quint64>::max()) << "9.22 EB";
    }

    void fileSizeText()
    {
        QFETCH(OptionalBytes, bytes);
        QFETCH(QString, text);
        QCOMPARE(MovieDetailViewModel::fileSizeText(bytes), text);
    }

    void rows_data()
    {
        QTest::addColumn<LibraryMovie>("movie");
        QTest::addColumn<OptionalInfo>("info");
        QTest::addColumn<Rows>("movieRows");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<Rows>("videoRows");
        QTest::addColumn<Rows>("trailingRows");

        // Lists are compared element by element, so the order of the rows is part of what is
        // checked, not just their content.
        const Rows heatRows = {{"Filename", "heat.mkv"}, {"File size", "4.70 GB"}, {"Duration", "2h 50m"},
                               {"Genre", "Crime"}, {"Director", "Michael Mann"}};
        const Rows heatTrailing = {{"Audio", "English (AAC 5.1)"}, {"Folder", "/films"}};
        QTest::newRow("every detail, probe answered")
            << heat() << OptionalInfo(fullHD) << heatRows << false
            << Rows{{"Quality", "1080p"}, {"Resolution", "1920×1080"}, {"Video codec", "h264 (High)"}} << heatTrailing;
        QTest::newRow("probe not answered yet") << heat() << OptionalInfo() << heatRows << true << Rows() << heatTrailing;
        // An answer with gaps is still an answer: loading is false, and only the codec gets a row
        // because resolution and quality are empty.
        QTest::newRow("probe answered with empty values")
            << heat() << OptionalInfo(MovieTechnicalInfo{QStringLiteral("vp9"), {}, {}}) << heatRows << false
            << Rows{{"Video codec", "vp9"}} << heatTrailing;

        LibraryMovie twoTracks = heat();
        twoTracks.audioTracks = {QStringLiteral("English"), QStringLiteral("Français (AC3)")};
        QTest::newRow("two audio tracks, one row of two lines")
            << twoTracks << OptionalInfo(fullHD) << heatRows << false
            << Rows{{"Quality", "1080p"}, {"Resolution", "1920×1080"}, {"Video codec", "h264 (High)"}}
            << Rows{{"Audio", "English\nFrançais (AC3)"}, {"Folder", "/films"}};

        // Size and duration keep their rows with "Unknown", while an empty file name, genre,
        // director, audio list or folder yields no row.
        QTest::newRow("nothing indexed: size and duration stay, the rest goes")
            << bare() << OptionalInfo() << Rows{{"File size", "Unknown"}, {"Duration", "Unknown"}} << true << Rows()
            << Rows();
    }

    void technicalDetailsLine_data()
    {
        QTest::addColumn<OptionalInfo>("info");
        QTest::addColumn<bool>("unavailable");  // the last probe found nothing
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("unavailableLine");
        QTest::newRow("probe running") << OptionalInfo() << false << true << false;
        QTest::newRow("probe found nothing") << OptionalInfo() << true << false << true;
        QTest::newRow("details known") << OptionalInfo(fullHD) << false << false << false;
        // Known details win over the failure flag, so neither the loading nor the unavailable line
        // appears.
        QTest::newRow("details known, an older probe failed") << OptionalInfo(fullHD) << true << false << false;
    }

    void technicalDetailsLine()
    {
        QFETCH(OptionalInfo, info);
        QFETCH(bool, unavailable);
        QFETCH(bool, loading);
        QFETCH(bool, unavailableLine);
        const MovieDetailViewModel model = MovieDetailViewModel::make(heat(), info, false, unavailable);
        QCOMPARE(model.technicalDetailsLoading, loading);
        QCOMPARE(model.technicalDetailsUnavailable, unavailableLine);
    }

    void rows()
    {
        QFETCH(LibraryMovie, movie);
        QFETCH(OptionalInfo, info);
        QFETCH(Rows, movieRows);
        QFETCH(bool, loading);
        QFETCH(Rows, videoRows);
        QFETCH(Rows, trailingRows);
        // The fourth argument is left at its default. The rows without info expect loading to be
        // true, so that default must mean that no probe has failed.
        const MovieDetailViewModel model = MovieDetailViewModel::make(movie, info, false);
        QVERIFY(model.available);
        QCOMPARE(model.movieRows, movieRows);
        QCOMPARE(model.technicalDetailsLoading, loading);
        QCOMPARE(model.videoRows, videoRows);
        QCOMPARE(model.trailingRows, trailingRows);
    }

    void headerSectionsAndActions_data()
    {
        QTest::addColumn<LibraryMovie>("movie");
        QTest::addColumn<bool>("posterCached");
        QTest::addColumn<QString>("year");
        QTest::addColumn<bool>("castOrDescription");
        QTest::addColumn<bool>("canShow");
        QTest::addColumn<bool>("canReplace");
        QTest::addColumn<bool>("canRemove");

        QTest::newRow("indexed movie with a poster") << heat() << true << "1995" << true << true << true << true;
        // Removing needs a cached poster; replacing does not.
        QTest::newRow("without a poster") << heat() << false << "1995" << true << true << true << false;
        LibraryMovie castOnly = bare();
        castOnly.cast = QStringLiteral("Jean Reno");
        QTest::newRow("cast only") << castOnly << false << "" << true << false << true << false;
        LibraryMovie descriptionOnly = bare();
        descriptionOnly.description = QStringLiteral("Mercenaries.");
        QTest::newRow("description only") << descriptionOnly << false << "" << true << false << true << false;
        QTest::newRow("neither cast nor description, no file") << bare() << false << "" << false << false << true
                                                               << false;
        LibraryMovie escaping = heat();
        // An id with a path separator cannot serve as a file name, so replacing the poster is not
        // offered. Showing the file remains possible, since the source path is unchanged.
        escaping.id = QStringLiteral("../escape");
        QTest::newRow("id that is no file name") << escaping << false << "1995" << true << true << false << false;
    }

    void headerSectionsAndActions()
    {
        QFETCH(LibraryMovie, movie);
        QFETCH(bool, posterCached);
        QFETCH(QString, year);
        QFETCH(bool, castOrDescription);
        QFETCH(bool, canShow);
        QFETCH(bool, canReplace);
        QFETCH(bool, canRemove);
        const MovieDetailViewModel model = MovieDetailViewModel::make(movie, std::nullopt, posterCached);
        QCOMPARE(model.title, movie.title);
        QCOMPARE(model.year, year);
        QCOMPARE(model.cast, movie.cast);
        QCOMPARE(model.description, movie.description);
        QCOMPARE(model.showsCastOrDescription(), castOrDescription);
        QCOMPARE(model.canShowInFileManager, canShow);
        QCOMPARE(model.canReplacePoster, canReplace);
        QCOMPARE(model.showsRemovePoster, canRemove);
    }

    void aMovieThatLeftTheLibraryIsUnavailable()
    {
        const QList<LibraryMovie> library = {heat(), bare()};
        // The whole movie is compared, not only its id.
        QCOMPARE(findMovie(library, QStringLiteral("m2")), std::optional(bare()));
        QCOMPARE(findMovie(library, QStringLiteral("m3")), std::nullopt);
        // Technical details and a cached poster are passed on purpose: the missing movie alone
        // must empty the rows and switch the actions off.
        const MovieDetailViewModel gone = MovieDetailViewModel::make(findMovie(library, QStringLiteral("m3")), fullHD, true);
        QVERIFY(!gone.available);
        QVERIFY(gone.movieRows.isEmpty());
        QVERIFY(!gone.showsRemovePoster);
        QVERIFY(!gone.canShowInFileManager);
    }

    void theEditorStartsFromTheMovieAsShown()
    {
        // The changed title shows that the fields come from the movie passed in. The expected
        // order is title, year, director, genre, cast, description.
        LibraryMovie corrected = heat();
        corrected.title = QStringLiteral("Heat (corrected)");
        const MetadataEditorFields fields = MetadataEditorFields::seededFrom(corrected);
        QCOMPARE(fields, (MetadataEditorFields{"Heat (corrected)", "1995", "Michael Mann", "Crime",
                                                "Al Pacino, Robert De Niro", "A heist."}));
    }
};

ONDREL_TEST_MAIN(TestMovieDetailViewModel)
#include "tst_MovieDetailViewModel.moc"
