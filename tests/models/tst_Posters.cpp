/*
 * Checks how AppState stores, finds and removes cached posters, and how it learns a film's codec
 * and resolution from FFmpeg. Posters are JPEG files named after the movie's id, so the tests
 * compare the artwork folder before and after a call, along with the message and the render
 * revision. For the probe a shell script takes FFmpeg's place and writes a chosen description to
 * standard error. Most probe tests go through inspectTechnicalInfo and wait for its result, while
 * those on output size and time limit call the probe function directly.
 */
#include "models/AppState.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/PeakMemory.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSignalSpy>

using ondrel::test::readFile;
using ondrel::test::writeFile;

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::LibraryMovie;
using ondrel::MovieTechnicalInfo;
using ondrel::platform::Paths;

namespace {

// Sets only the three fields that these tests use and leaves the rest at their defaults. An empty
// source means a movie without a file to probe.
LibraryMovie movie(const QString &id, const QString &title = QStringLiteral("Heat"), const QString &source = {})
{
    LibraryMovie result;
    result.id = id;
    result.title = title;
    result.sourcePath = source;
    return result;
}

// Every file below the folder, with its content, to show that nothing was touched.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // A sorted map, so two snapshots can be compared with ==. Hidden entries are included to catch
    // temporary files, and folders are entered as "<dir>" so that even a newly created empty
    // folder makes a difference.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, QFileInfo(path).isFile() ? readFile(path) : QByteArray("<dir>"));
    }
    return files;
}

// A stand-in for the private FFmpeg: a shell script that plays its part.
void writeExecutable(const QString &path, const QByteArray &script)
{
    // The caller passes only the body of the script. The execute bit below is needed for it to be
    // started like the real program.
    writeFile(path, "#!/bin/sh\n" + script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The tests put this line into printf's format string, so it must contain no percent sign,
// backslash or single quote. Its length of 97 bytes matters as well:
// probeKeepsTheStartOfALongOutput counts on an odd number.
const QByteArray videoLine = "  Stream #0:0: Video: h264 (High), yuv420p(progressive), 1920x1080 [SAR 1:1 DAR 16:9], 23.98 fps\n";

} // namespace

class TestPosters : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Data folder of the current round. init only names it, so a test starts without a cache
    // folder unless it makes one.
    QString m_data;
    int m_round = 0;

    QString artwork() const { return m_data + QStringLiteral("/Backend/cache/artwork"); }
    // Chosen pictures lie directly in the root, outside m_data, and so do not appear in snapshots
    // of the data folder.
    QString imagePath(const QString &name) const { return m_root.filePath(name); }

    // A small picture with a colour gradient, saved in the given format under the given name.
    QString savedImage(const QString &name, const char *format, QSize size = QSize(48, 72))
    {
        QImage image(size, QImage::Format_RGB32);
        // QImage leaves its pixels uninitialised, so each one is set. At the default size the
        // largest values are 47 * 5 = 235 and 71 * 3 = 213, within the 0 to 255 of a colour
        // channel.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, qRgb(x * 5, y * 3, 120));
        const QString path = imagePath(name);
        // The format is given outright and wins over the file's suffix, which makes a PNG named
        // .jpg possible. qFatal stands in for QVERIFY, whose plain return does not compile in a
        // function with a result.
        if (!image.save(path, format))
            qFatal("could not write the test image");
        return path;
    }

private slots:
    // Runs before each data row too, so a poster stored in one row cannot be found in the next.
    void init()
    {
        m_data = m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(++m_round));
        Paths::setDataFolderOverride(m_data);
    }

    void cleanupTestCase() { Paths::setDataFolderOverride({}); }

    void chosenImageIsStoredAsJpeg_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("PNG") << "poster.png" << QByteArray("PNG");
        QTest::newRow("JPEG") << "poster.jpeg" << QByteArray("JPEG");
        // The picture has to be recognised by its content, as the suffix is wrong here.
        QTest::newRow("PNG content under a JPEG name") << "disguised.jpg" << QByteArray("PNG");
    }

    void chosenImageIsStoredAsJpeg()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        AppState state(nullptr, AppState::Startup::manual);
        // Differs from the default size, so the size check below shows that the poster keeps the
        // dimensions of the chosen picture.
        const QString chosen = savedImage(name, format.constData(), QSize(37, 53));
        // The cache folder does not exist yet, so replacePoster has to create the whole path.
        QVERIFY(!QFileInfo::exists(m_data + QStringLiteral("/Backend/cache")));

        state.replacePoster(movie(QStringLiteral("a1b2c3"), QStringLiteral("Heat (Director's Cut)")), chosen);

        const QString poster = artwork() + QStringLiteral("/a1b2c3.jpg");
        QImageReader reader(poster);
        // Otherwise the reader could go by the .jpg suffix; this way the format it reports comes
        // from the bytes.
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(37, 53));
        QVERIFY(!reader.read().isNull());
        // One entry, hidden files included: no temporary file is left beside the poster.
        QCOMPARE(QDir(artwork()).entryList(QDir::Files | QDir::Hidden), QStringList{"a1b2c3.jpg"});
        QCOMPARE(state.diagnosticsMessage(), std::optional<QString>("Poster updated for Heat (Director's Cut)."));
        QCOMPARE(state.themeRenderRevision(), 1);
        // The movie passed here has another title than the one stored above. The id alone decides
        // which poster belongs to it.
        QCOMPARE(state.cachedPosterURL(movie(QStringLiteral("a1b2c3"))), std::optional<QString>(poster));
    }

    void replacingOverwritesAnExistingPoster()
    {
        AppState state(nullptr, AppState::Startup::manual);
        const QString poster = artwork() + QStringLiteral("/m1.jpg");
        writeFile(poster, "extracted frame");
        state.replacePoster(movie(QStringLiteral("m1")), savedImage(QStringLiteral("new.png"), "PNG"));
        // A JPEG file begins with the bytes FF D8, so the old text has been replaced, not kept or
        // appended to.
        QVERIFY(readFile(poster).startsWith("\xff\xd8"));
        QCOMPARE(state.themeRenderRevision(), 1);
    }

    void nothingChangesWithoutAReadableImage_data()
    {
        QTest::addColumn<QString>("chosen"); // relative to the temporary root; empty: cancelled
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("choice cancelled") << "" << QByteArray();
        QTest::newRow("undecodable PNG") << "broken.png" << QByteArray("\x89PNG\r\n\x1a\n not really an image");
        QTest::newRow("text under a JPEG name") << "notes.jpg" << QByteArray("just some words");
        QTest::newRow("empty file") << "empty.png" << QByteArray();
        // Has the same empty content as the row before; the test function knows the name gone.png
        // and does not create the file.
        QTest::newRow("missing file") << "gone.png" << QByteArray();
    }

    // A poster is already there, so the snapshots would also show it being deleted or cut short
    // before the new picture turned out to be unreadable.
    void nothingChangesWithoutAReadableImage()
    {
        QFETCH(QString, chosen);
        QFETCH(QByteArray, content);
        AppState state(nullptr, AppState::Startup::manual);
        writeFile(artwork() + QStringLiteral("/m1.jpg"), "existing poster");
        QString path;
        if (!chosen.isEmpty()) {
            path = imagePath(chosen);
            // The root is shared by all rows, so a file of this name from elsewhere must not stand
            // in for the missing one.
            QFile::remove(path);
            if (chosen != QLatin1StringView("gone.png"))
                writeFile(path, content);
        }
        const QMap<QString, QByteArray> before = snapshot(m_data);
        QSignalSpy writes(&state, &AppState::changed);

        state.replacePoster(movie(QStringLiteral("m1")), path);

        // All of these failures are silent: the files, the message and the revision stay as they
        // were, just as when the choice is cancelled.
        QCOMPARE(snapshot(m_data), before);
        QCOMPARE(writes.count(), 0);
        QCOMPARE(state.diagnosticsMessage(), std::nullopt);
        QCOMPARE(state.themeRenderRevision(), 0);
    }

    // The poster's path is the id plus ".jpg" below the artwork folder. These ids would lead out
    // of that folder or into a sub-folder, are made of dots, or hold a NUL character.
    void unsafeIdsNameNoPoster_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("reachable"); // the file such an id would name, relative to artwork()
        QTest::newRow("parent folder") << "../victim" << "../victim.jpg";
        QTest::newRow("sub-folder") << "sub/victim" << "sub/victim.jpg";
        QTest::newRow("absolute") << "/tmp/victim" << "/tmp/victim.jpg";
        QTest::newRow("dot") << "." << "..jpg";
        QTest::newRow("dot dot") << ".." << "...jpg";
        QTest::newRow("NUL") << QString(QStringLiteral("victim") + QChar(u'\0') + QStringLiteral("x")) << "victim.jpg";
    }

    // Tries the lookup, the replacement and the removal with the same id. A real file lies where
    // the id would point, so a call that followed it would either find it or change the snapshot.
    void unsafeIdsNameNoPoster()
    {
        QFETCH(QString, id);
        QFETCH(QString, reachable);
        AppState state(nullptr, AppState::Startup::manual);
        // The path function itself returns nothing for such an id, so no path exists for the other
        // calls to use.
        QVERIFY(!AppState::posterFilePath(id));
        QDir().mkpath(artwork() + QStringLiteral("/sub"));
        // A file where the id would lead, inside the data folder.
        const QString target = reachable.startsWith(u'/') ? QString() : artwork() + u'/' + reachable;
        // The absolute id gets no file, since its target would be outside the temporary folder.
        // "../victim.jpg" ends up in the cache folder, still within m_data and therefore within
        // the snapshot.
        if (!target.isEmpty())
            writeFile(target, "not a poster");
        const QMap<QString, QByteArray> before = snapshot(m_data);
        QSignalSpy writes(&state, &AppState::changed);

        QCOMPARE(state.cachedPosterURL(movie(id)), std::nullopt);
        state.replacePoster(movie(id), savedImage(QStringLiteral("unsafe.png"), "PNG"));
        state.removePoster(movie(id));

        QCOMPARE(snapshot(m_data), before);
        QCOMPARE(writes.count(), 0);
    }

    void removingAPoster()
    {
        AppState state(nullptr, AppState::Startup::manual);
        const QString poster = artwork() + QStringLiteral("/m1.jpg");
        writeFile(poster, "poster");
        QCOMPARE(state.cachedPosterURL(movie(QStringLiteral("m1"))), std::optional<QString>(poster));

        // The message takes its title from the movie passed in, while the file is found by the id.
        state.removePoster(movie(QStringLiteral("m1"), QStringLiteral("Alien")));
        QVERIFY(!QFileInfo::exists(poster));
        QCOMPARE(state.diagnosticsMessage(),
                 std::optional<QString>("Cached poster removed for Alien. A future metadata rebuild can restore extracted artwork."));
        // The revision goes up on removal as it does on replacement, since in both cases the
        // picture on show has changed.
        QCOMPARE(state.themeRenderRevision(), 1);
        QCOMPARE(state.cachedPosterURL(movie(QStringLiteral("m1"))), std::nullopt);

        // A movie without a poster: nothing at all.
        QSignalSpy writes(&state, &AppState::changed);
        // The first call already removed the file. The second one gives neither a message nor a
        // new revision, as nothing changed.
        state.removePoster(movie(QStringLiteral("m1")));
        QCOMPARE(writes.count(), 0);
    }

    void failedRemovalIsReported()
    {
        AppState state(nullptr, AppState::Startup::manual);
        // A non-empty folder in the poster's place cannot be removed as a file.
        const QString poster = artwork() + QStringLiteral("/m1.jpg");
        writeFile(poster + QStringLiteral("/inside"), "x");
        state.removePoster(movie(QStringLiteral("m1")));
        QVERIFY(QFileInfo(poster).isDir());
        QVERIFY(state.diagnosticsMessage().value_or(QString()).startsWith(QStringLiteral("Could not remove poster: ")));
        // The reason after the prefix depends on the system, so the test only asks that there is
        // one.
        QVERIFY(state.diagnosticsMessage()->size() > QStringLiteral("Could not remove poster: ").size());
        // Nothing was removed, so nothing has to be drawn again.
        QCOMPARE(state.themeRenderRevision(), 0);
    }

    void failedWriteIsReported()
    {
        AppState state(nullptr, AppState::Startup::manual);
        // "cache" is a file, so the artwork folder cannot exist.
        writeFile(m_data + QStringLiteral("/Backend/cache"), "in the way");
        // The picture itself is readable; only the storing fails. That sets this case apart from
        // the unreadable pictures above, which give no message.
        state.replacePoster(movie(QStringLiteral("m1")), savedImage(QStringLiteral("blocked.png"), "PNG"));
        QVERIFY(state.diagnosticsMessage().value_or(QString()).startsWith(QStringLiteral("Could not update poster: ")));
        QCOMPARE(state.themeRenderRevision(), 0);
        QCOMPARE(readFile(m_data + QStringLiteral("/Backend/cache")), QByteArray("in the way"));
    }

    // The technical-details probe, with a stand-in FFmpeg.

    void probeStoresWhatFFmpegDescribes()
    {
        // The name has a space and a colon on purpose. FFmpeg takes text before a colon for a
        // protocol, so without the "file:" prefix checked below it would not open this as a local
        // file.
        const QString movieFile = m_root.filePath(QStringLiteral("films/Heat: part 1.mkv"));
        writeFile(movieFile, "not really a film");
        const QString arguments = m_root.filePath(QStringLiteral("arguments-%1").arg(m_round));
        // The script logs its arguments one per line, then reads standard input to the end, so it
        // finishes only if the probe leaves no open input behind. It exits with 1 because FFmpeg
        // does so when it is given no output file; the description has to count all the same.
        writeExecutable(AppState::ffmpegPath(),
                        "printf '%s\\n' \"$@\" > '" + QFile::encodeName(arguments) + "'\n"
                        "cat >/dev/null\n"
                        "printf 'Input #0, matroska\\n" + videoLine + "' >&2\nexit 1\n");
        AppState state(nullptr, AppState::Startup::manual);

        // Returns before the script has ended; the result is stored later, from the event loop.
        state.inspectTechnicalInfo(movie(QStringLiteral("m1"), QStringLiteral("Heat"), movieFile));
        QTRY_VERIFY(state.movieTechnicalInfo().contains(QStringLiteral("m1")));
        QCOMPARE(state.movieTechnicalInfo().value(QStringLiteral("m1")),
                 (MovieTechnicalInfo{QStringLiteral("h264 (High)"), QStringLiteral("1920×1080"), QStringLiteral("1080p")}));
        // An exact comparison: no further option is passed, and the path arrives as one argument
        // in spite of its space.
        QCOMPARE(readFile(arguments), "-hide_banner\n-i\nfile:" + QFile::encodeName(movieFile) + '\n');
        QVERIFY(!AppStateTestAccess::technicalInfoProbeRunning(state, QStringLiteral("m1")));

        // A stored entry is never probed again.
        QFile::remove(arguments);
        state.inspectTechnicalInfo(movie(QStringLiteral("m1"), QStringLiteral("Heat"), movieFile));
        // Checked straight after the call, so the missing log below cannot be explained by a
        // script that has not started yet.
        QVERIFY(!AppStateTestAccess::technicalInfoProbeRunning(state, QStringLiteral("m1")));
        QVERIFY(!QFileInfo::exists(arguments));
    }

    void oneProbePerMovieAtATime()
    {
        const QString movieFile = m_root.filePath(QStringLiteral("film.mkv"));
        writeFile(movieFile, "film");
        const QString runs = m_root.filePath(QStringLiteral("runs-%1").arg(m_round));
        // The script looks for this file every 0.05 seconds, at most 600 times, so it ends after
        // about 30 seconds even if the test fails before creating it.
        const QString release = m_root.filePath(QStringLiteral("release-%1").arg(m_round));
        // Each run leaves a line, then waits until the test lets it go (or gives up after a while).
        writeExecutable(AppState::ffmpegPath(),
                        "echo run >> '" + QFile::encodeName(runs) + "'\ni=0\n"
                        "while [ ! -e '" + QFile::encodeName(release) + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                        "printf '" + videoLine + "' >&2\n");
        AppState state(nullptr, AppState::Startup::manual);

        state.inspectTechnicalInfo(movie(QStringLiteral("m1"), QStringLiteral("Film"), movieFile));
        // The second request must come while the first script is running, and its line in the log
        // is the proof that it is.
        QTRY_VERIFY(QFileInfo::exists(runs));
        state.inspectTechnicalInfo(movie(QStringLiteral("m1"), QStringLiteral("Film"), movieFile));
        QVERIFY(AppStateTestAccess::technicalInfoProbeRunning(state, QStringLiteral("m1")));
        writeFile(release, "");
        QTRY_VERIFY(state.movieTechnicalInfo().contains(QStringLiteral("m1")));
        QTRY_VERIFY(!AppStateTestAccess::technicalInfoProbeRunning(state, QStringLiteral("m1")));
        // One line means one start: the second request joined the running probe instead of
        // starting its own.
        QCOMPARE(readFile(runs), QByteArray("run\n"));
    }

    void probeStoresNothing_data()
    {
        QTest::addColumn<QString>("source");     // relative to the temporary root; empty: none
        QTest::addColumn<bool>("ffmpegInstalled");
        QTest::addColumn<QByteArray>("output");  // what the stand-in writes to standard error
        QTest::addColumn<bool>("ran");           // whether FFmpeg was run at all
        QTest::newRow("missing file") << "nowhere.mkv" << true << videoLine << false;
        QTest::newRow("a folder") << "films" << true << videoLine << false;
        // A pipe with no writer would block a program that opens it, so it must be sorted out
        // before FFmpeg is started.
        QTest::newRow("a named pipe") << "pipe.mkv" << true << videoLine << false;
        QTest::newRow("a network address") << "http://example.invalid/film.mkv" << true << videoLine << false;
        QTest::newRow("no FFmpeg") << "film.mkv" << false << videoLine << false;
        // FFmpeg may run here, since the file is fine; there is just no video stream to describe.
        QTest::newRow("audio only") << "film.mkv" << true << QByteArray("  Stream #0:0: Audio: flac, 44100 Hz\n") << true;
        // The doubled backslashes reach the shell, whose printf turns \377 into the single byte
        // FF. That byte cannot occur in UTF-8, and the output is dropped although the text before
        // it looks like a description.
        QTest::newRow("not UTF-8") << "film.mkv" << true << QByteArray("Video: h264, 1920x1080 \\377\\n") << true;
    }

    void probeStoresNothing()
    {
        QFETCH(QString, source);
        QFETCH(bool, ffmpegInstalled);
        QFETCH(QByteArray, output);
        QFETCH(bool, ran);
        QDir().mkpath(m_root.filePath(QStringLiteral("films")));
        writeFile(m_root.filePath(QStringLiteral("film.mkv")), "film");
        // The pipe stays in the shared root from one row to the next, and mkfifo fails if the name
        // is taken.
        if (!QFileInfo::exists(m_root.filePath(QStringLiteral("pipe.mkv"))))
            QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {m_root.filePath(QStringLiteral("pipe.mkv"))}), 0);
        const QString runs = m_root.filePath(QStringLiteral("runs-%1").arg(m_round));
        // The row without FFmpeg writes no script. This works only because the program's path
        // follows the data folder, which is new in each round.
        if (ffmpegInstalled)
            writeExecutable(AppState::ffmpegPath(),
                            "echo run >> '" + QFile::encodeName(runs) + "'\nprintf '" + output + "' >&2\n");
        // A source with a colon is passed on as it stands; joined to the root it would become an
        // ordinary missing file.
        const QString path = source.contains(u':') ? source : m_root.filePath(source);
        AppState state(nullptr, AppState::Startup::manual);

        state.inspectTechnicalInfo(movie(QStringLiteral("m1"), QStringLiteral("Film"), path));
        // Covers both kinds of row: those refused before a start and those whose script has to
        // finish first.
        QTRY_VERIFY(!AppStateTestAccess::technicalInfoProbeRunning(state, QStringLiteral("m1")));
        QVERIFY(state.movieTechnicalInfo().isEmpty());
        // The sheet stops waiting and says there are none.
        QCOMPARE(state.movieTechnicalInfoUnavailable(), QSet<QString>{QStringLiteral("m1")});
        // Only a regular file is handed to FFmpeg.
        QCOMPARE(QFileInfo::exists(runs), ran);
    }

    // A failure is remembered only for display. Unlike a stored description, it must not keep a
    // later request from trying again.
    void theNextSheetAsksAgainAfterAFailedProbe()
    {
        const QString movieFile = m_root.filePath(QStringLiteral("later.mkv"));
        writeExecutable(AppState::ffmpegPath(), "printf '" + videoLine + "' >&2\n");
        AppState state(nullptr, AppState::Startup::manual);
        const LibraryMovie later = movie(QStringLiteral("m1"), QStringLiteral("Later"), movieFile);

        // The file does not exist yet, so this probe fails although FFmpeg is installed.
        state.inspectTechnicalInfo(later);
        QTRY_VERIFY(state.movieTechnicalInfoUnavailable().contains(QStringLiteral("m1")));

        writeFile(movieFile, "film");  // the file came back
        state.inspectTechnicalInfo(later);
        // Read right after the call: the old verdict is withdrawn when the new probe begins, not
        // when it ends, so the sheet can go back to waiting.
        QVERIFY(!state.movieTechnicalInfoUnavailable().contains(QStringLiteral("m1")));
        QTRY_VERIFY(state.movieTechnicalInfo().contains(QStringLiteral("m1")));
        QVERIFY(state.movieTechnicalInfoUnavailable().isEmpty());
    }

    void emptySourceIsNeverProbed()
    {
        AppState state(nullptr, AppState::Startup::manual);
        state.inspectTechnicalInfo(movie(QStringLiteral("m1"), QStringLiteral("Film"), QString()));
        // No waiting here, as an empty source is settled within the call. It is still marked
        // unavailable below, or the sheet would wait for a result that never comes.
        QVERIFY(!AppStateTestAccess::technicalInfoProbeRunning(state, QStringLiteral("m1")));
        QVERIFY(state.movieTechnicalInfo().isEmpty());
        QCOMPARE(state.movieTechnicalInfoUnavailable(), QSet<QString>{QStringLiteral("m1")});
    }

    // Only the start of what FFmpeg writes is kept: the description comes first, and a stream
    // of output must not fill the memory.
    void probeKeepsTheStartOfALongOutput_data()
    {
        QTest::addColumn<QByteArray>("before");    // written first
        QTest::addColumn<QByteArray>("pattern");   // then this, repeated; zero bytes when empty
        QTest::addColumn<qint64>("size");          // to this many bytes
        QTest::addColumn<QByteArray>("after");     // then this
        QTest::addColumn<bool>("described");
        // 1 << 28 is 256 MiB of zeros, four times the memory bound checked at the end.
        QTest::newRow("description, then a flood") << videoLine << QByteArray() << (qint64(1) << 28) << QByteArray()
                                                   << true;
        // The line is 97 bytes long, so the first mebibyte ends inside a two-byte character.
        QTest::newRow("description, then text cut inside a character")
            << videoLine << QByteArray("\xc3\xa9") << (qint64(1) << 20) << QByteArray() << true;
        // The description starts after 1048576 bytes, just past the part that is kept, so it must
        // not be found.
        QTest::newRow("description after a mebibyte")
            << QByteArray() << QByteArray() << (qint64(1) << 20) << "\n" + videoLine << false;
    }

    void probeKeepsTheStartOfALongOutput()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, pattern);
        QFETCH(qint64, size);
        QFETCH(QByteArray, after);
        QFETCH(bool, described);
        // Guards the arithmetic of the cut character: 1048576 less 97 leaves 1048479 bytes, an odd
        // number, so the last two-byte character is split. A line of even length would still pass
        // but no longer test this.
        QCOMPARE(videoLine.size(), 97);
        const QString movieFile = m_root.filePath(QStringLiteral("long.mkv"));
        writeFile(movieFile, "film");
        // Zeros stay sparse on disk.
        const QString flood = m_root.filePath(QStringLiteral("flood-%1").arg(m_round));
        // For the two-byte pattern this makes 524288 copies, exactly the wanted size, and the
        // resize below changes nothing. Without a pattern the file starts empty and the resize
        // creates the zeros.
        writeFile(flood, pattern.isEmpty() ? QByteArray() : pattern.repeated(size / pattern.size()));
        QVERIFY(QFile(flood).resize(size));
        // The three parts go to standard error one after the other, so the position of the
        // description in the stream is known exactly.
        writeExecutable(AppState::ffmpegPath(), "printf '" + before + "' >&2\ncat '" + QFile::encodeName(flood)
                                                    + "' >&2\nprintf '" + after + "' >&2\n");
        ondrel::test::PeakMemoryRise memory;
        // Calls the probe directly and gets the result back as its return value, with a limit
        // generous enough that only the output's length matters.
        const std::optional<MovieTechnicalInfo> info =
            AppStateTestAccess::probeTechnicalInfo(AppState::ffmpegPath(), movieFile, 60'000);
        if (described)
            QCOMPARE(info, (MovieTechnicalInfo{QStringLiteral("h264 (High)"), QStringLiteral("1920×1080"),
                                               QStringLiteral("1080p")}));
        else
            QCOMPARE(info, std::nullopt);
        // A probe that kept the whole flood would need at least 256 MiB.
        if (memory.isMeasuring())
            QCOMPARE_LT(memory.riseMiB(), 64);
    }

    void probeIsEndedAfterItsTimeLimit()
    {
        const QString movieFile = m_root.filePath(QStringLiteral("slow.mkv"));
        writeFile(movieFile, "film");
        // The script writes its own process number here, and exec then turns that same process
        // into sleep. The number therefore still names the process that has to be ended.
        const QString pidFile = m_root.filePath(QStringLiteral("pid-%1").arg(m_round));
        // Describes the file, then never ends by itself.
        writeExecutable(AppState::ffmpegPath(),
                        "echo $$ > '" + QFile::encodeName(pidFile) + "'\n"
                        "printf '" + videoLine + "' >&2\n"
                        "exec sleep 600\n");
        // The description had time to arrive, yet a probe that runs out of time gives nothing: an
        // unfinished output is not used.
        QCOMPARE(AppStateTestAccess::probeTechnicalInfo(AppState::ffmpegPath(), movieFile, 300), std::nullopt);
        const QByteArray pid = readFile(pidFile).trimmed();
        QVERIFY(!pid.isEmpty());
        // On Linux an ended process keeps its entry in /proc until its parent has collected it.
        // The missing entry shows that the process was both ended and waited for.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)));

        // The same stand-in within its limit gives the description.
        writeExecutable(AppState::ffmpegPath(), "printf '" + videoLine + "' >&2\n");
        // Rules out that the empty result above came from the description itself or from the file.
        QCOMPARE(AppStateTestAccess::probeTechnicalInfo(AppState::ffmpegPath(), movieFile, 60'000),
                 (MovieTechnicalInfo{QStringLiteral("h264 (High)"), QStringLiteral("1920×1080"), QStringLiteral("1080p")}));
    }
};

// As Q_OBJECT is used in a .cpp file, moc's output is included below, where the class is complete.
ONDREL_TEST_MAIN(TestPosters)
#include "tst_Posters.moc"
