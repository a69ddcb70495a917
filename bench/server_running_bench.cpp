// The whole application at 100,000 films with full metadata and the server running, as an owner
// who comes from the predecessor application has it: a fresh home whose predecessor data folder
// holds the library index of films that exist (sparse files of the indexed size and time), no
// runtimes installed yet, the real window and the real server, whose start-up scan finds every
// film unchanged and writes the index again.
//
// Prints:
//   - first launch with an existing index: from the application's start (migration included) to
//     the Library list showing every film;
//   - how many lists the application built during start-up and after the scan;
//   - once the start-up scan has settled: CPU time of the application and of its children
//     (server, gateway) over the idle period, as % of one core, whole and in 10 s slices;
//   - the application's resident memory every 10 s while idle, and its peak (VmHWM);
//   - typing in the Library filter at an owner's pace while the server runs: each key from its
//     press to the drawn frame (median, 90th percentile, worst, and the first key of each word).
//
// Usage: bench/server_running.sh [--movies N] [--idle SECONDS]
// (the script runs it under Xvfb in a private network namespace, so port 8000 is its own).
#include "FreshHome.h"
#include "app/OndrelApp.h"
#include "models/AppState.h"
#include "platform/Paths.h"
#include "views/library/LibraryMovieListModel.h"
#include "views/library/LibraryMoviesCard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QMainWindow>
#include <QProcess>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace {

using namespace ondrel;
using bench::waitFor;

constexpr int defaultMovies = 100'000;
constexpr int defaultIdleSeconds = 60;
constexpr int sliceSeconds = 10;
constexpr int settleMs = 6'000;
constexpr int scanLimitMs = 600'000;

// Goals at 100,000 films.
constexpr double idleCpuGoal = 0.5;          // % of one core
constexpr qint64 peakGoalKiB = 300 * 1024;   // the application's peak resident memory
constexpr double firstLaunchGoalMs = 1000;
constexpr double keyMedianGoalMs = 16;
constexpr double keyWorstGoalMs = 50;
constexpr int keyPaceMs = 150;  // an owner's typing pace; the server's refreshes land between keys

qint64 statusKiB(const QString &pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Samples the application's resident memory every few milliseconds on a thread of its own, to
// tell when the peak happens (VmHWM only tells how high it was).
class RssSampler {
public:
    explicit RssSampler(const QElapsedTimer &clock)
        : m_thread([this, &clock] {
            const QString self = QString::number(getpid());
            while (!m_stop.load()) {
                const qint64 kib = statusKiB(self, "VmRSS");
                if (kib > m_peakKiB.load()) {
                    m_peakKiB.store(kib);
                    m_peakMs.store(clock.elapsed());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~RssSampler() { stop(); }
    void stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 peakKiB() const { return m_peakKiB.load(); }
    double peakSeconds() const { return double(m_peakMs.load()) / 1000.0; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_peakKiB{0};
    std::atomic<qint64> m_peakMs{0};
    std::thread m_thread;
};

struct ProcessTimes {
    qint64 parent = 0;
    qint64 ticks = 0; // user and system time
};

// The process's parent and CPU ticks from /proc/<pid>/stat; none when it is gone.
std::optional<ProcessTimes> processTimes(const QString &pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.read(4096);
    // The command name may hold spaces: the fields start after its closing parenthesis.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    // Fields from the state on: state(3) ppid(4) … utime(14) stime(15).
    return ProcessTimes{fields[1].toLongLong(), fields[11].toLongLong() + fields[12].toLongLong()};
}

// CPU ticks of this process and of every process below it, by pid.
std::map<QString, qint64> treeTicks()
{
    std::map<QString, ProcessTimes> all;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        name.toLongLong(&number);
        if (number) {
            if (const std::optional<ProcessTimes> times = processTimes(name))
                all[name] = *times;
        }
    }
    const qint64 self = getpid();
    std::map<QString, qint64> tree;
    tree[QString::number(self)] = all[QString::number(self)].ticks;
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto &[pid, times] : all) {
            if (!tree.contains(pid) && tree.contains(QString::number(times.parent))) {
                tree[pid] = times.ticks;
                grew = true;
            }
        }
    }
    return tree;
}

struct CpuShare {
    double app = 0;      // % of one core
    double children = 0; // % of one core
};

// The share of one core that the application and its children used between two readings;
// children that started in between count from zero.
CpuShare cpuShare(const std::map<QString, qint64> &before, const std::map<QString, qint64> &after, double seconds)
{
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    const QString self = QString::number(getpid());
    CpuShare share;
    for (const auto &[pid, ticks] : after) {
        const auto earlier = before.find(pid);
        const double used = double(ticks - (earlier != before.end() ? earlier->second : 0)) / ticksPerSecond;
        (pid == self ? share.app : share.children) += 100.0 * used / seconds;
    }
    return share;
}

bool writeJson(const QString &path, const QJsonObject &object)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    const QByteArray json = QJsonDocument(object).toJson();
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
}

// The predecessor's data folder with the library index and overrides of `movies` films, whose
// files are made (sparse) in four folders of the home; the settings name those folders.
bool preparePredecessorLibrary(const QString &home, int movies)
{
    const QString backend = platform::Paths::predecessorDataFolder() + QStringLiteral("/Backend");
    const QString movieRoot = home + QStringLiteral("/Movies/films");
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedChannels);
    generator.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); import library_generator as g; "
                                    "g.generate(sys.argv[2], int(sys.argv[3]), movie_root=sys.argv[4], "
                                    "full_metadata=True, files=True)"),
                     QStringLiteral(ONDREL_SOURCE_DIR "/bench"), backend, QString::number(movies), movieRoot});
    if (!generator.waitForFinished(scanLimitMs) || generator.exitStatus() != QProcess::NormalExit
        || generator.exitCode() != 0) {
        std::fputs("could not generate the library\n", stderr);
        return false;
    }
    QJsonArray folders;
    for (int i = 0; i < 4; ++i)
        folders.append(movieRoot + QString::number(i));
    const QString settings =
        QDir::homePath() + QStringLiteral("/.config/Ondrel/Ondrel.json");
    if (!writeJson(settings, QJsonObject{{QStringLiteral("OndrelMovieFolders"), folders}})) {
        std::fputs("could not write the settings\n", stderr);
        return false;
    }
    return true;
}

bool scanComplete(const QString &statusPath)
{
    QFile file(statusPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject status = QJsonDocument::fromJson(file.read(1 << 20)).object();
    return status.value(QStringLiteral("scanning")) == false
           && status.value(QStringLiteral("phase")) == QStringLiteral("complete");
}

// The Library list, when it shows every film.
bool listShows(QMainWindow &window, int movies)
{
    for (LibraryMoviesCard *card : window.findChildren<LibraryMoviesCard *>()) {
        if (card->isVisible() && card->list()->isVisible() && card->listModel()->rowCount() == movies)
            return true;
    }
    return false;
}

LibraryMoviesCard *shownMoviesCard(QMainWindow &window)
{
    for (LibraryMoviesCard *card : window.findChildren<LibraryMoviesCard *>()) {
        if (card->isVisible())
            return card;
    }
    return nullptr;
}

// One key into the field, from its press to its last drawing: the events it causes, among them the
// window's update request, which paints what changed and flushes it to the screen.
double timedKey(QLineEdit *field, int key, const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct KeyFigures {
    double median = 0;
    double ninetieth = 0;
    double worst = 0;
    double firstKeyWorst = 0;
    int keys = 0;
};

// Types a few words and erases each again, at an owner's pace.
KeyFigures typeInLibraryFilter(QMainWindow &window)
{
    KeyFigures figures;
    LibraryMoviesCard *card = shownMoviesCard(window);
    if (!card)
        return figures;
    QLineEdit *field = card->searchField();
    field->setFocus();
    std::vector<double> times;
    const QStringList words = {QStringLiteral("night"), QStringLiteral("the shadow"), QStringLiteral("1987"),
                               QStringLiteral("zürich"), QStringLiteral("e"), QStringLiteral("harbor")};
    for (const QString &word : words) {
        bool first = true;
        for (const QChar letter : word) {
            const double ms = timedKey(field, Qt::Key_A, QString(letter));
            times.push_back(ms);
            if (first)
                figures.firstKeyWorst = std::max(figures.firstKeyWorst, ms);
            first = false;
            waitFor([] { return false; }, keyPaceMs, 10);
        }
        while (!field->text().isEmpty()) {
            times.push_back(timedKey(field, Qt::Key_Backspace, QString()));
            waitFor([] { return false; }, keyPaceMs, 10);
        }
    }
    std::sort(times.begin(), times.end());
    figures.keys = int(times.size());
    figures.median = times[times.size() / 2];
    figures.ninetieth = times[std::min(times.size() - 1, times.size() * 9 / 10)];
    figures.worst = times.back();
    return figures;
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

} // namespace

int main(int argc, char *argv[])
{
    int movies = defaultMovies;
    int idleSeconds = defaultIdleSeconds;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--movies") == 0)
            movies = qMax(1, QByteArray(argv[i + 1]).toInt());
        else if (qstrcmp(argv[i], "--idle") == 0)
            idleSeconds = qMax(sliceSeconds, QByteArray(argv[i + 1]).toInt());
    }

    bench::FreshHome home(QStringLiteral("ondrel-server-running"));
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrel"));
    platform::Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_BUILD_RESOURCES));
    std::printf("Ondrel with the server running: %d films with full metadata, idle %d s\n", movies, idleSeconds);
    std::fflush(stdout);
    if (!preparePredecessorLibrary(QDir::homePath(), movies))
        return 2;
    const QString self = QString::number(getpid());
    const qint64 baselineKiB = statusKiB(self, "VmRSS");

    // From here the application starts, as it does from main(): migration, state, window.
    QElapsedTimer sinceStart;
    sinceStart.start();
    RssSampler sampler(sinceStart);
    auto app = std::make_unique<OndrelApp>();
    app->window().resize(1440, 900);
    app->show();
    app->appState().setSelection(Section::library);
    AppState &state = app->appState();

    // Each new list the application publishes, with the time since start.
    std::vector<double> lists;
    const LibraryMovie *shownList = state.libraryMovies().constData();
    QObject::connect(&state, &AppState::changed, [&] {
        const LibraryMovie *current = state.libraryMovies().constData();
        if (current != shownList && !state.libraryMovies().isEmpty())
            lists.push_back(double(sinceStart.elapsed()) / 1000.0);
        shownList = current;
    });

    double firstShownMs = -1;
    if (waitFor([&] { return listShows(app->window(), movies); }, scanLimitMs, 5)) {
        // The frame that shows it.
        QCoreApplication::processEvents();
        firstShownMs = double(sinceStart.nsecsElapsed()) / 1e6;
    }
    const QString statusPath = platform::Paths::dataFolder() + QStringLiteral("/Backend/cache/scan-status.json");
    const bool scanned = waitFor([&] { return scanComplete(statusPath) && !state.isStartingUp(); }, scanLimitMs, 100);
    const double scanSeconds = double(sinceStart.elapsed()) / 1000.0;
    // The reload after the scan rewrote the index, and the first refreshes after it.
    waitFor([] { return false; }, settleMs, 100);
    waitFor([&] { return !state.libraryIndexLoadInFlight(); }, scanLimitMs, 50);
    // The sampler's own thread would count as the application's idle CPU; VmHWM still holds any
    // later peak.
    sampler.stop();

    std::vector<qint64> idleRss{statusKiB(self, "VmRSS")};
    std::vector<CpuShare> slices;
    std::map<QString, qint64> start = treeTicks();
    std::map<QString, qint64> sliceStart = start;
    QElapsedTimer idle;
    idle.start();
    for (int slice = 0; slice < idleSeconds / sliceSeconds; ++slice) {
        const qint64 end = qint64(slice + 1) * sliceSeconds * 1000;
        waitFor([&] { return idle.elapsed() >= end; }, sliceSeconds * 2000, 100);
        const std::map<QString, qint64> now = treeTicks();
        slices.push_back(cpuShare(sliceStart, now, sliceSeconds));
        sliceStart = now;
        idleRss.push_back(statusKiB(self, "VmRSS"));
    }
    const CpuShare whole = cpuShare(start, sliceStart, double(idle.elapsed()) / 1000.0);
    const qint64 peakKiB = statusKiB(self, "VmHWM");
    const qsizetype shownMovies = state.libraryMovies().size();
    std::printf("  typing in the Library filter (process %s)…\n", qPrintable(self));
    std::fflush(stdout);
    const KeyFigures keys = typeInLibraryFilter(app->window());

    std::printf("  first launch with an existing index (predecessor's data adopted), start to list shown: "
                "%.2f s  (goal: under %.0f s: %s)\n",
                firstShownMs / 1000.0, firstLaunchGoalMs / 1000.0,
                verdict(firstShownMs >= 0 && firstShownMs < firstLaunchGoalMs));
    QStringList listTimes;
    for (const double at : lists)
        listTimes << QString::number(at, 'f', 2);
    std::printf("  lists of films built: %d, at %s s after start; start-up scan %s %.1f s after start; %lld films shown\n",
                int(lists.size()), qPrintable(listTimes.join(QStringLiteral(", "))),
                scanned ? "complete" : "NOT complete", scanSeconds, qint64(shownMovies));
    std::printf("  idle CPU over %d s after the scan settled: app %.2f %% + children %.2f %% = %.2f %% of one core"
                "  (goal: under %.1f %%: %s)\n",
                idleSeconds, whole.app, whole.children, whole.app + whole.children, idleCpuGoal,
                verdict(whole.app + whole.children < idleCpuGoal));
    QStringList sliceTexts;
    for (const CpuShare &share : slices)
        sliceTexts << QStringLiteral("%1+%2").arg(share.app, 0, 'f', 2).arg(share.children, 0, 'f', 2);
    std::printf("    %d s slices (app+children, %%): %s\n", sliceSeconds, qPrintable(sliceTexts.join(QStringLiteral("  "))));
    QStringList rssTexts;
    for (const qint64 kib : idleRss)
        rssTexts << QString::number(double(kib) / 1024.0, 'f', 0);
    std::printf("  resident memory while idle, every %d s (MB): %s  (climb %+.0f MB)\n", sliceSeconds,
                qPrintable(rssTexts.join(QStringLiteral(" "))), double(idleRss.back() - idleRss.front()) / 1024.0);
    std::printf("  the application's peak resident memory: %.0f MB (before start %.0f MB)  (goal: under %lld MB: %s)\n",
                double(peakKiB) / 1024.0, double(baselineKiB) / 1024.0, peakGoalKiB / 1024,
                verdict(peakKiB < peakGoalKiB));
    std::printf("    highest resident memory sampled: %.0f MB, %.2f s after start\n",
                double(sampler.peakKiB()) / 1024.0, sampler.peakSeconds());
    std::printf("  Library filter, key to last drawing (%d keys at %d ms apart): median %.1f ms, 90th percentile "
                "%.1f ms, worst %.1f ms, first key of a word at most %.1f ms  (goal: median <= %.0f ms, worst <= %.0f ms: %s)\n",
                keys.keys, keyPaceMs, keys.median, keys.ninetieth, keys.worst, keys.firstKeyWorst, keyMedianGoalMs,
                keyWorstGoalMs, verdict(keys.keys > 0 && keys.median <= keyMedianGoalMs && keys.worst <= keyWorstGoalMs));
    std::fflush(stdout);
    // The application's teardown stops the server it started.
    app.reset();
    return scanned && firstShownMs >= 0 ? 0 : 1;
}
