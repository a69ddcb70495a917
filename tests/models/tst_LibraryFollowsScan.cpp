/*
 * Runs the whole path once: real clips are written to a temporary folder, an AppState starts the
 * backend on them, and the test polls the state's properties until the scan has ended. The folder
 * overrides and the links to Python and FFmpeg come before the state is built, because the backend
 * is started through them. At the end the server is stopped and its port has to fall silent.
 */
#include "models/AppState.h"
#include "platform/Paths.h"
#include "support/Clips.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QProcess>
#include <QTcpSocket>

using ondrel::test::backendPortAnswers;
using ondrel::test::makeClip;

using ondrel::AppState;
using ondrel::platform::Paths;

namespace {

constexpr int scanWaitMs = 60'000;

} // namespace

// The application following the real backend as it scans a folder of real clips.
class TestLibraryFollowsScan : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void libraryFillsAsTheBackendScans()
    {
        // A process already answering there would be taken for the backend, and the last check of
        // this test could not succeed.
        QVERIFY2(!backendPortAnswers(), "port 8000 is taken by something else");
        const QString movies = m_root.filePath(QStringLiteral("movies"));
        QDir().mkpath(movies);
        for (const char *name : {"Heat (1995).mp4", "Alien.1979.mkv", "Solaris (1972).mov"})
            QVERIFY(makeClip(movies + u'/' + QLatin1StringView(name)));

        // The private runtime is the system's Python and FFmpeg here: installing the real one
        // is another test's subject.
        Paths::setDataFolderOverride(m_root.filePath(QStringLiteral("data/Ondrel")));
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        QDir().mkpath(AppState::runtimeFolder() + QStringLiteral("/python/bin"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), AppState::pythonPath()));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/ffmpeg"), AppState::ffmpegPath()));

        AppState state(nullptr, AppState::Startup::manual);
        state.addMovieFolder(movies);
        QTRY_VERIFY_WITH_TIMEOUT(state.serverRunning() && state.serverProcess(), scanWaitMs);

        // The refresh timer's ticks read the index and the scan status as the backend writes them.
        QTRY_COMPARE_WITH_TIMEOUT(state.libraryMovies().size(), 3, scanWaitMs);
        // The list can hold three movies before the scan is marked complete, so the end of the
        // scan is waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(!state.isScanning() && state.scanProgressText() == QStringLiteral("Scan complete • 3 movies"),
                                 scanWaitMs);
        QCOMPARE(state.scanProgress(), 1.0);
        QVERIFY(!state.scanCompletionSummary().isEmpty());
        QStringList titles;
        for (const ondrel::LibraryMovie &movie : state.libraryMovies()) {
            titles << movie.title + u' ' + movie.year;
            QVERIFY(movie.duration && *movie.duration > 0.5);
            QVERIFY(movie.fileSize && *movie.fileSize > 0);
            QCOMPARE(movie.audioTracks.size(), 1);
            QVERIFY(state.cachedPosterURL(movie).has_value());
        }
        // Titles and years come from the file names, dots or brackets alike, and the list is in
        // title order, not in the order the clips were made.
        QCOMPARE(titles, (QStringList{"Alien 1979", "Heat 1995", "Solaris 1972"}));
        QVERIFY(state.lastLibraryScanDate().has_value());
        QCOMPARE(state.backendStatusText(), QStringLiteral("Running • 3 movies"));

        // The port may still answer for a moment after the call, hence the wait.
        state.stopServer();
        QTRY_VERIFY_WITH_TIMEOUT(!backendPortAnswers(), scanWaitMs);
    }
};

ONDREL_TEST_MAIN(TestLibraryFollowsScan)
#include "tst_LibraryFollowsScan.moc"
