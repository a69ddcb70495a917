// Diagnostics gathering at 100,000 movies with posters for half of them and a 200 MB server log.
//
// Builds the backend folder in a temporary data folder, then measures, over several runs:
//   - the gathering alone (what runs on the utility pool);
//   - a whole refresh through the state object: the main thread's share when called (folder
//     check, paths, snapshot), its share at publication, and the time until all is published.
// The refresh runs every ten seconds while the server runs; it should stay far inside that.
//
// Usage: ondrel_bench_diagnostics [--runs N]
#include "LibraryGenerator.h"
#include "models/AppState.h"
#include "models/DiagnosticsGathering.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::LibraryMovie;

namespace {

constexpr int movieCount = 100'000;
constexpr qint64 logBytes = 200LL * 1000 * 1000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// Movies as the index lists them; every other one has its file and its poster on disk.
QList<LibraryMovie> buildLibrary(const QString &backend, const QString &mediaFolder)
{
    QRandomGenerator random(14);
    const QString artwork = backend + QStringLiteral("/cache/artwork");
    QDir().mkpath(artwork);
    QDir().mkpath(mediaFolder);
    const QByteArray poster(12 * 1024, '\xd8');
    QList<LibraryMovie> movies;
    movies.reserve(movieCount);
    for (int index = 0; index < movieCount; ++index) {
        LibraryMovie movie;
        movie.id = QStringLiteral("%1").arg(index, 12, 16, QLatin1Char('0'));
        movie.title = QString::fromUtf8(ondrel::bench::randomTitle(random));
        movie.year = QString::number(1950 + random.bounded(75));
        movie.filename = movie.title + QStringLiteral(".mkv");
        movie.sourcePath = mediaFolder + u'/' + movie.id + QStringLiteral(".mkv");
        movie.director = index % 7 == 0 ? QString() : QStringLiteral("Director %1").arg(index % 900);
        movie.description = QStringLiteral("A story about %1.").arg(movie.title);
        if (index % 2 == 0) {
            QFile file(artwork + u'/' + movie.id + QStringLiteral(".jpg"));
            if (!file.open(QIODevice::WriteOnly) || file.write(poster) != poster.size())
                qFatal("could not write a poster");
            QFile source(movie.sourcePath);
            if (!source.open(QIODevice::WriteOnly))
                qFatal("could not write a movie file");
        }
        movies.append(std::move(movie));
    }
    return movies;
}

void writeLog(const QString &path, qint64 size)
{
    QFile log(path);
    if (!log.open(QIODevice::WriteOnly))
        qFatal("could not write the log");
    QByteArray chunk;
    for (int line = 0; chunk.size() < 1 << 20; ++line)
        chunk += "2024-05-01 12:00:00 INFO GET /stream/" + QByteArray::number(line) + " 200 frame=1234 fps=48 speed=2.0x\n";
    for (qint64 written = 0; written < size; written += chunk.size())
        log.write(chunk);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    const QStringList arguments = app.arguments();
    const qsizetype runsAt = arguments.indexOf(QStringLiteral("--runs"));
    if (runsAt >= 0 && runsAt + 1 < arguments.size())
        runs = std::max(1, arguments.at(runsAt + 1).toInt());

    QTemporaryDir root;
    ondrel::platform::Paths::setDataFolderOverride(root.filePath(QStringLiteral("Ondrel")));
    const QString backend = AppState::backendFolderURL(QStringLiteral("Backend"));
    QElapsedTimer setup;
    setup.start();
    const QList<LibraryMovie> movies = buildLibrary(backend, root.filePath(QStringLiteral("media")));
    writeLog(backend + QStringLiteral("/ondrel-server.log"), logBytes);
    QFile caddyLog(backend + QStringLiteral("/ondrel-caddy.log"));
    if (caddyLog.open(QIODevice::WriteOnly))
        caddyLog.write("caddy started\n");
    std::printf("set-up: %d movies, %d posters, %lld MB log in %.1f s\n", movieCount, movieCount / 2,
                logBytes / 1000 / 1000, double(setup.elapsed()) / 1000);

    ondrel::DiagnosticsInputs inputs;
    inputs.cacheFolder = backend + QStringLiteral("/cache");
    inputs.artworkFolder = inputs.cacheFolder + QStringLiteral("/artwork");
    inputs.logFiles = {backend + QStringLiteral("/ondrel-server.log"), backend + QStringLiteral("/ondrel-caddy.log")};
    inputs.transcodeStatusFile = backend + QStringLiteral("/transcode-status.json");
    inputs.activityStatusFile = backend + QStringLiteral("/activity-status.json");
    inputs.movies = movies;
    inputs.now = QDateTime::currentDateTime();

    // Each gathering as the first of its kind: every file looked at.
    std::vector<double> gathering;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const ondrel::DiagnosticsReport report = ondrel::gatherDiagnostics(inputs);
        gathering.push_back(milliseconds(timer.nsecsElapsed()));
        if (run == 0)
            std::printf("report: cache %s; %s\n", qPrintable(report.cacheSizeText.value_or(QString())),
                        qPrintable(report.health ? report.health->summary : QString()));
    }

    // The refresh every ten seconds with the Diagnostics screen shown: the health check kept from
    // the run before, nothing changed on disk (the folders' stamps are left to settle first).
    inputs.healthCheck = std::make_shared<ondrel::formats::LibraryHealthCheck>();
    ondrel::gatherDiagnostics(inputs);
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    ondrel::gatherDiagnostics(inputs);
    std::vector<double> kept, healthKept;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        ondrel::gatherDiagnostics(inputs);
        kept.push_back(milliseconds(timer.nsecsElapsed()));
        timer.restart();
        inputs.healthCheck->run(inputs.movies, inputs.artworkFolder);
        healthKept.push_back(milliseconds(timer.nsecsElapsed()));
    }
    const qsizetype keptLookups = inputs.healthCheck->lastLookups();

    // The refresh every ten seconds with the screen not shown: what the tray shows.
    inputs.scope = ondrel::DiagnosticsScope::activity;
    std::vector<double> activity;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        ondrel::gatherDiagnostics(inputs);
        activity.push_back(milliseconds(timer.nsecsElapsed()));
    }

    AppState state(nullptr, AppState::Startup::manual);
    AppStateTestAccess::publish(state.libraryMovies, movies);
    std::vector<double> callShare, publicationShare, untilPublished;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer total;
        qint64 firstChange = -1;
        qint64 lastChange = -1;
        int changes = 0;
        bool calling = true;
        const QMetaObject::Connection watch = QObject::connect(&state, &AppState::changed, [&] {
            if (calling)
                return;
            const qint64 now = total.nsecsElapsed();
            if (firstChange < 0)
                firstChange = now;
            lastChange = now;
            ++changes;
        });
        total.start();
        state.refreshDiagnostics();
        const qint64 called = total.nsecsElapsed();
        calling = false;
        while (changes < 7)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(watch);
        callShare.push_back(milliseconds(called));
        publicationShare.push_back(milliseconds(lastChange - firstChange));
        untilPublished.push_back(milliseconds(lastChange));
    }

    std::printf("gathering alone, fresh:     median %8.1f ms over %d runs (goal < 500 ms)\n", median(gathering), runs);
    std::printf("gathering, screen shown, nothing changed: median %8.1f ms (health alone %.1f ms, %lld files looked at)\n",
                median(kept), median(healthKept), qlonglong(keptLookups));
    std::printf("gathering, screen not shown (timer):      median %8.3f ms\n", median(activity));
    std::printf("refresh, main thread, call: median %8.3f ms\n", median(callShare));
    std::printf("refresh, main thread, publication: median %8.3f ms\n", median(publicationShare));
    std::printf("refresh, main thread, both: median %8.3f ms (goal < 2 ms)\n",
                median(callShare) + median(publicationShare));
    std::printf("refresh, call to published: median %8.1f ms\n", median(untilPublished));
    ondrel::platform::Paths::setDataFolderOverride({});
    return 0;
}
