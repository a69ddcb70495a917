// Library index load and search at 10,000 and 100,000 movies.
//
// Generates "library.json" files as the backend writes them (movies with full metadata, about
// 1,000 bytes each, metadata overrides for 1 % of them) in a temporary folder, and at 100,000
// movies also the file the backend's own writer makes (bench/library_generator.py), then measures,
// each variant in a child process of its own so that peak memory figures do not mix:
//   - Ondrel's loader (read, parse, overrides, sort, search text), the function the app runs,
//     on all processors and kept on one;
//   - the same load written with QJsonDocument, as a reference, likewise;
//   - simdjson's parse alone;
//   - the application's load: the state object's load and apply step, then a second load that
//     replaces the first list;
//   - each of 17 typical queries over the loaded list (median of several runs), beside a plain
//     contains() over each movie's folded text, whose hits must be the same.
//
// Usage: ondrel_bench_library [--runs N]
//        ondrel_bench_library --generate FOLDER COUNT, then
//        ondrel_bench_library --child ondrel|qjson|simdjson INDEX OVERRIDES RUNS one|all
#include "LibraryGenerator.h"
#include "formats/MetadataOverrides.h"
#include "models/AppState.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>

#include <simdjson.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <memory>
#include <optional>
#include <vector>

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::bench::GeneratedIndex;
using ondrel::bench::generate;

namespace {

constexpr int defaultRuns = 3;

// --- Measurements in the child --------------------------------------------------------------

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// What a variant built, kept until its time is taken, so that freeing it is not measured.
using Kept = std::shared_ptr<void>;

// The load written the plain Qt way: QJsonDocument, then the same overrides, sort and search text.
qsizetype referenceLoad(const QString &indexPath, const QString &overridesPath, Kept &kept)
{
    QFile file(indexPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return -1;
    QFile overridesFile(overridesPath);
    ondrel::formats::MetadataOverrides overrides;
    if (overridesFile.open(QIODevice::ReadOnly))
        overrides = ondrel::formats::parseMetadataOverrides(overridesFile.readAll()).value_or(overrides);

    const QJsonObject items = document.object().value(QStringLiteral("items")).toObject();
    QList<ondrel::LibraryMovie> movies;
    movies.reserve(items.size());
    for (auto item = items.begin(); item != items.end(); ++item) {
        const QJsonObject video = item->toObject().value(QStringLiteral("video")).toObject();
        if (video.isEmpty())
            continue;
        const auto entry = overrides.constFind(item.key());
        const auto text = [&](const QString &key) -> QString {
            if (entry != overrides.constEnd() && entry->contains(key))
                return entry->value(key);
            return video.value(key).toString();
        };
        ondrel::LibraryMovie movie;
        movie.id = item.key();
        movie.title = text(QStringLiteral("title"));
        if (movie.title.isEmpty() && !(entry != overrides.constEnd() && entry->contains(QStringLiteral("title"))))
            movie.title = video.value(QStringLiteral("filename")).toString(QStringLiteral("Untitled"));
        const QJsonValue year = video.value(QStringLiteral("year"));
        movie.year = entry != overrides.constEnd() && entry->contains(QStringLiteral("year"))
                         ? entry->value(QStringLiteral("year"))
                         : (year.isString() ? year.toString() : year.isDouble() ? QString::number(year.toInteger()) : QString());
        movie.folder = video.value(QStringLiteral("sourceFolder")).toString();
        movie.sourcePath = video.value(QStringLiteral("sourcePath")).toString();
        movie.filename = video.value(QStringLiteral("filename")).toString();
        movie.genre = text(QStringLiteral("genre"));
        movie.director = text(QStringLiteral("director"));
        movie.cast = text(QStringLiteral("cast"));
        movie.description = text(QStringLiteral("description"));
        const QJsonValue duration = video.value(QStringLiteral("duration"));
        if (duration.isDouble())
            movie.duration = duration.toDouble();
        const QJsonValue size = item->toObject().value(QStringLiteral("signature")).toObject().value(QStringLiteral("size"));
        if (size.isDouble() && size.toDouble() >= 0)
            movie.fileSize = quint64(size.toInteger());
        for (const QJsonValue &audio : video.value(QStringLiteral("audioTracks")).toArray()) {
            const QJsonObject fields = audio.toObject();
            const QJsonValue label = fields.value(QStringLiteral("label"));
            const QJsonValue codecLabel = fields.value(QStringLiteral("codecLabel"));
            if (label.isString())
                movie.audioTracks.append(label.toString());
            else if (codecLabel.isString())
                movie.audioTracks.append(codecLabel.toString());
        }
        movies.append(std::move(movie));
    }

    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(movies.size()));
    for (const ondrel::LibraryMovie &movie : movies)
        keys.push_back(collator.sortKey(movie.title));
    std::vector<qsizetype> order(size_t(movies.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    QList<ondrel::LibraryMovie> sorted;
    sorted.reserve(movies.size());
    for (const qsizetype position : order)
        sorted.append(std::move(movies[position]));
    QStringList searchText;
    searchText.reserve(sorted.size());
    for (const ondrel::LibraryMovie &movie : sorted) {
        searchText.append(QStringList{movie.title, movie.year, movie.filename, movie.genre, movie.director, movie.cast}
                              .join(u' ')
                              .normalized(QString::NormalizationForm_C)
                              .toCaseFolded());
    }
    const qsizetype count = sorted.size();
    kept = std::make_shared<std::pair<QList<ondrel::LibraryMovie>, QStringList>>(std::move(sorted), std::move(searchText));
    return count;
}

qsizetype simdjsonParse(const QString &indexPath, Kept &kept)
{
    simdjson::padded_string bytes;
    if (simdjson::padded_string::load(QFile::encodeName(indexPath).toStdString()).get(bytes) != simdjson::SUCCESS)
        return -1;
    auto parser = std::make_shared<simdjson::dom::parser>();
    kept = parser;
    simdjson::dom::element root;
    if (parser->parse(bytes).get(root) != simdjson::SUCCESS)
        return -1;
    simdjson::dom::object items;
    if (root["items"].get_object().get(items) != simdjson::SUCCESS)
        return -1;
    return qsizetype(items.size());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double processCpuMs()
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

// Keeps this process, and every thread it starts from now on, on the first processor it may use.
void useOneCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        qFatal("No processor affinity");
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof(one), &one) != 0)
        qFatal("Could not keep the process on one processor");
}

// Runs one variant `runs` times; prints "<median ms> <peak KiB of the first run> <baseline KiB>
// <count> <peak KiB of all runs> <median CPU ms>".
int runChild(const QString &variant, const QString &indexPath, const QString &overridesPath, int runs)
{
    const qint64 baseline = statusKiB("VmHWM");
    qint64 firstPeak = 0;
    std::vector<double> times;
    std::vector<double> cpuTimes;
    qsizetype count = -1;
    for (int run = 0; run < runs; ++run) {
        Kept kept;
        const double cpuStart = processCpuMs();
        QElapsedTimer timer;
        timer.start();
        if (variant == QLatin1String("ondrel")) {
            auto load = std::make_shared<AppState::LibraryIndexLoad>(AppState::loadLibraryIndex(indexPath, overridesPath));
            count = load->error ? -1 : load->movies.size();
            kept = std::move(load);
        } else if (variant == QLatin1String("qjson")) {
            count = referenceLoad(indexPath, overridesPath, kept);
        } else {
            count = simdjsonParse(indexPath, kept);
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpuTimes.push_back(processCpuMs() - cpuStart);
        kept.reset();
        // What the loader left to the pool to free is done before the next run starts.
        ondrel::platform::utilityPool()->waitForDone();
        if (run == 0)
            firstPeak = statusKiB("VmHWM");
    }
    std::printf("%.2f %lld %lld %lld %lld %.2f\n", median(times), firstPeak, baseline, qint64(count),
                statusKiB("VmHWM"), median(cpuTimes));
    return count < 0 ? 1 : 0;
}

// Waits until the state object's load has been applied.
void waitForLoad(const AppState &state)
{
    while (state.libraryIndexLoadInFlight())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Changes the first title in the index by one letter, as a scan that found one film renamed
// would write it again.
bool changeOneTitle(const QString &indexPath)
{
    QFile file(indexPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readAll();
    file.close();
    const qsizetype key = text.indexOf("\"title\"");
    const qsizetype value = key < 0 ? -1 : text.indexOf('"', key + 8);
    if (value < 0 || value + 1 >= text.size())
        return false;
    char &letter = text[value + 1];
    letter = letter == 'X' ? 'Y' : 'X';
    QSaveFile changed(indexPath);
    return changed.open(QIODevice::WriteOnly) && changed.write(text) == text.size() && changed.commit();
}

// The application's load: the state object's load and apply step, then a load of the index with
// one title changed, which replaces the first list (the two lists share nothing, and the old one
// stays until the new one is applied). Prints "<peak KiB after the first load> <RSS KiB with one list> <peak KiB
// after the second load> <baseline KiB> <count>".
int runAppChild(const QString &dataFolder)
{
    ondrel::platform::Paths::setDataFolderOverride(dataFolder);
    AppState state(nullptr, AppState::Startup::manual);
    const qint64 baseline = statusKiB("VmHWM");
    AppStateTestAccess::refreshLibraryIndex(state, true);
    waitForLoad(state);
    ondrel::platform::utilityPool()->waitForDone();
    const qint64 firstPeak = statusKiB("VmHWM");
    const qint64 oneList = statusKiB("VmRSS");
    if (!changeOneTitle(dataFolder + QStringLiteral("/Backend/cache/library.json")))
        return 1;
    AppStateTestAccess::refreshLibraryIndex(state, true);
    waitForLoad(state);
    ondrel::platform::utilityPool()->waitForDone();
    const qsizetype count = state.libraryMovies().size();
    std::printf("%lld %lld %lld %lld %lld\n", firstPeak, oneList, statusKiB("VmHWM"), baseline, qint64(count));
    return count > 0 ? 0 : 1;
}

// Typical queries: one to three letters that hit nearly everything, common and rare words, a
// year, a file name fragment, accents typed composed and in capitals, other scripts, a cast
// member's name, a corrected title and a miss.
const QStringList searchQueries = {
    QStringLiteral("a"),           QStringLiteral("e"),          QStringLiteral("o"),
    QStringLiteral("the"),         QStringLiteral("night"),      QStringLiteral("1987"),
    QStringLiteral("zzzz"),        QStringLiteral("Shadow River"), QStringLiteral("(1999).mkv"),
    QStringLiteral("amélie"),      QStringLiteral("ZÜRICH"),     QStringLiteral("STRAßE"),
    QStringLiteral("東京"),        QStringLiteral("Corrected 5"), QStringLiteral("the last summer"),
    QStringLiteral("Drama"),       QStringLiteral("Okafor"),
};

// The plain way, as the reference: each movie's searched fields joined, composed and case-folded
// once, then a contains() over every movie for each query.
QList<int> referenceSearch(const QStringList &folded, const QString &query)
{
    const QString needle = query.trimmed().normalized(QString::NormalizationForm_C).toCaseFolded();
    QList<int> found;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        if (folded[i].contains(needle))
            found.append(int(i));
    }
    return found;
}

// Loads the index through the state object, then times each query (median of several runs)
// against the reference; prints "<movies>" and then per query "<ms> <slowest ms> <hits>
// <reference ms> <same hits: 1 or 0>".
int runSearchChild(const QString &dataFolder)
{
    ondrel::platform::Paths::setDataFolderOverride(dataFolder);
    AppState state(nullptr, AppState::Startup::manual);
    AppStateTestAccess::refreshLibraryIndex(state, true);
    waitForLoad(state);
    ondrel::platform::utilityPool()->waitForDone();
    const QList<ondrel::LibraryMovie> &movies = state.libraryMovies();
    if (movies.isEmpty())
        return 1;
    QStringList folded;
    folded.reserve(movies.size());
    for (const ondrel::LibraryMovie &movie : movies) {
        folded.append(QStringList{movie.title, movie.year, movie.filename, movie.genre, movie.director, movie.cast}
                          .join(u' ')
                          .normalized(QString::NormalizationForm_C)
                          .toCaseFolded());
    }

    constexpr int runs = 9;
    std::printf("%lld\n", qint64(movies.size()));
    for (const QString &query : searchQueries) {
        std::vector<double> times;
        QList<int> found;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            found = state.searchLibrary(query);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::vector<double> referenceTimes;
        QList<int> expected;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            expected = referenceSearch(folded, query);
            referenceTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("%.3f %.3f %lld %.3f %d\n", median(times), *std::max_element(times.begin(), times.end()),
                    qint64(found.size()), median(referenceTimes), found == expected ? 1 : 0);
    }
    return 0;
}

// --- The parent -----------------------------------------------------------------------------

QStringList runSelf(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("The measurement %s failed", qPrintable(arguments.join(u' ')));
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u'\n');
}

QString megabytes(qint64 kib)
{
    return QString::number(double(kib) / 1024.0, 'f', 1);
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

// Goals at 100,000 movies.
constexpr double allCoresRatioGoal = 5;
constexpr double oneCoreRatioGoal = 4;
constexpr qint64 loaderPeakGoalKiB = 250 * 1024;
constexpr qint64 applicationPeakGoalKiB = 300 * 1024;
constexpr double queryGoalMs = 16;

struct LoadFigures {
    double ms = 0;
    double cpuMs = 0;
    qint64 peak = 0;
};

// The loader and the reference on all processors and on one; true when the goals are met.
bool measureLoads(QTextStream &out, const GeneratedIndex &generated, int count, int runs,
                  const QProcessEnvironment &environment, bool oneCoreOnly = false)
{
    out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7\n")
               .arg(QStringLiteral("variant"), -48)
               .arg(QStringLiteral("cores"), 5)
               .arg(QStringLiteral("ms"), 8)
               .arg(QStringLiteral("CPU ms"), 8)
               .arg(QStringLiteral("peak MB"), 8)
               .arg(QStringLiteral("start MB"), 9)
               .arg(QStringLiteral("all runs MB"), 12);
    struct Variant {
        const char *name;
        const char *label;
        bool oneCore;
    };
    const Variant variants[] = {{"ondrel", "Ondrel loader (parse, overrides, sort, search)", false},
                                {"qjson", "QJsonDocument reference (same steps)", false},
                                {"simdjson", "simdjson DOM parse only", false},
                                {"ondrel", "Ondrel loader", true},
                                {"qjson", "QJsonDocument reference", true}};
    LoadFigures figures[2][2]; // [one core][reference]
    for (const Variant &variant : variants) {
        if (oneCoreOnly && !variant.oneCore)
            continue;
        out.flush();
        const QStringList line =
            runSelf({QStringLiteral("--child"), QString::fromLatin1(variant.name), generated.indexPath,
                     generated.overridesPath, QString::number(runs), variant.oneCore ? QStringLiteral("one") : QStringLiteral("all")},
                    environment)
                .value(0)
                .split(u' ');
        const LoadFigures measured{line.value(0).toDouble(), line.value(5).toDouble(), line.value(1).toLongLong()};
        out << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7\n")
                   .arg(QString::fromLatin1(variant.label), -48)
                   .arg(variant.oneCore ? QStringLiteral("1") : QStringLiteral("all"), 5)
                   .arg(measured.ms, 8, 'f', 1)
                   .arg(measured.cpuMs, 8, 'f', 0)
                   .arg(megabytes(measured.peak), 8)
                   .arg(megabytes(line.value(2).toLongLong()), 9)
                   .arg(megabytes(line.value(4).toLongLong()), 12);
        if (qstrcmp(variant.name, "simdjson") != 0)
            figures[variant.oneCore][qstrcmp(variant.name, "qjson") == 0] = measured;
    }
    const double oneCore = figures[1][1].ms / figures[1][0].ms;
    if (oneCoreOnly) {
        const bool oneMet = count != 100'000 || oneCore >= oneCoreRatioGoal;
        out << QStringLiteral("  reference / Ondrel on one core: %1x  (goal: at least %2x: %3)\n")
                   .arg(oneCore, 0, 'f', 1)
                   .arg(oneCoreRatioGoal)
                   .arg(verdict(oneMet));
        return oneMet;
    }
    const double allCores = figures[0][1].ms / figures[0][0].ms;
    const qint64 peak = std::max(figures[0][0].peak, figures[1][0].peak);
    out << QStringLiteral("  reference / Ondrel: all cores %1x, one core %2x; Ondrel loader peak %3 MB (reference %4 MB)\n")
               .arg(allCores, 0, 'f', 1)
               .arg(oneCore, 0, 'f', 1)
               .arg(megabytes(peak), megabytes(std::max(figures[0][1].peak, figures[1][1].peak)));
    if (count != 100'000)
        return true;
    const bool allMet = allCores >= allCoresRatioGoal;
    const bool oneMet = oneCore >= oneCoreRatioGoal;
    const bool peakMet = peak < loaderPeakGoalKiB;
    out << QStringLiteral("  (goals: all cores at least %1x: %2; one core at least %3x: %4; peak under %5 MB: %6)\n")
               .arg(allCoresRatioGoal)
               .arg(verdict(allMet))
               .arg(oneCoreRatioGoal)
               .arg(verdict(oneMet))
               .arg(loaderPeakGoalKiB / 1024)
               .arg(verdict(peakMet));
    return allMet && oneMet && peakMet;
}

bool measureApplication(QTextStream &out, const QString &data, const QProcessEnvironment &environment)
{
    out.flush();
    const QStringList app = runSelf({QStringLiteral("--app"), data}, environment).value(0).split(u' ');
    const qint64 appPeak = app.value(2).toLongLong();
    const bool met = appPeak < applicationPeakGoalKiB;
    out << QStringLiteral("  application (load and apply, then the index with one title changed replacing it): peak %1 MB after "
                          "the first,\n    %2 MB held with one list, peak %3 MB after the second (start %4 MB)"
                          "  (goal: under %5 MB: %6)\n")
               .arg(megabytes(app.value(0).toLongLong()), megabytes(app.value(1).toLongLong()), megabytes(appPeak),
                    megabytes(app.value(3).toLongLong()))
               .arg(applicationPeakGoalKiB / 1024)
               .arg(verdict(met));
    return met;
}

bool measureSearch(QTextStream &out, const QString &data, const QProcessEnvironment &environment)
{
    out.flush();
    const QStringList lines = runSelf({QStringLiteral("--search"), data}, environment);
    out << QStringLiteral("  search over %L1 movies, median of 9 runs a query; reference: contains() over each movie's "
                          "folded text\n")
               .arg(lines.value(0).toLongLong());
    out << QStringLiteral("    %1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("query"), -18)
               .arg(QStringLiteral("hits"), 7)
               .arg(QStringLiteral("ms"), 8)
               .arg(QStringLiteral("slowest"), 8)
               .arg(QStringLiteral("reference ms"), 13);
    bool met = true;
    bool same = true;
    std::vector<double> times;
    for (qsizetype i = 0; i < searchQueries.size(); ++i) {
        const QStringList figures = lines.value(i + 1).split(u' ');
        const double ms = figures.value(0).toDouble();
        const bool agrees = figures.value(4) == QLatin1String("1");
        times.push_back(ms);
        met = met && ms < queryGoalMs;
        same = same && agrees;
        out << QStringLiteral("    %1 %2 %3 %4 %5%6\n")
                   .arg(QLatin1Char('"') + searchQueries[i] + QLatin1Char('"'), -18)
                   .arg(figures.value(2).toLongLong(), 7)
                   .arg(ms, 8, 'f', 2)
                   .arg(figures.value(1).toDouble(), 8, 'f', 2)
                   .arg(figures.value(3).toDouble(), 13, 'f', 2)
                   .arg(agrees ? QString() : QStringLiteral("  hits differ from the reference"));
    }
    out << QStringLiteral("    median %1 ms, slowest query %2 ms  (goal: every query under %3 ms: %4; same hits as the "
                          "reference: %5)\n")
               .arg(median(times), 0, 'f', 2)
               .arg(*std::max_element(times.begin(), times.end()), 0, 'f', 2)
               .arg(queryGoalMs)
               .arg(verdict(met), same ? "yes" : "NO");
    return met && same;
}

// "library.json" and the overrides as the backend's writer makes them (Python's json.dumps),
// written by the benchmarks' Python generator into `folder`.
GeneratedIndex generateAsBackend(const QString &folder, int count)
{
    QProcess generator;
    generator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    generator.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import sys; sys.path.insert(0, sys.argv[1]); import library_generator as g; "
                                    "g.generate(sys.argv[2], int(sys.argv[3]), full_metadata=True)"),
                     QStringLiteral(ONDREL_SOURCE_DIR "/bench"), folder, QString::number(count)});
    if (!generator.waitForFinished(-1) || generator.exitStatus() != QProcess::NormalExit || generator.exitCode() != 0)
        qFatal("The backend's library file could not be generated");
    GeneratedIndex generated;
    generated.indexPath = folder + QStringLiteral("/cache/library.json");
    generated.overridesPath = folder + QStringLiteral("/metadata-overrides.json");
    generated.bytes = QFileInfo(generated.indexPath).size();
    return generated;
}

int runParent(int runs)
{
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/ondrel-bench-XXXXXX"));
    if (!temporary.isValid())
        qFatal("No temporary folder");
    // The state object of the search child keeps its settings and data in here, not in the home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        environment.insert(QString::fromLatin1(variable), temporary.filePath(QStringLiteral("home")));
    QDir().mkpath(temporary.filePath(QStringLiteral("home")));

    QTextStream out(stdout);
    out << "Ondrel library index benchmark: " << runs << " runs a variant, median time; each variant in a process\n"
           "of its own; peak = VmHWM after its first run (start = before it, all runs = after the last run);\n"
           "cores 1 = the process kept on one processor, as taskset -c would; CPU ms = the process's CPU time a load\n";
    out << "simdjson implementation: " << simdjson::get_active_implementation()->name().c_str() << ", "
        << QThread::idealThreadCount() << " processors\n\n";
    bool goalsMet = true;
    for (const int count : {10'000, 100'000}) {
        const GeneratedIndex generated = generate(temporary.path(), count);
        out << QStringLiteral("%L1 movies with full metadata: library.json %2 MB (%3 bytes a movie), %4 overrides\n")
                   .arg(count)
                   .arg(double(generated.bytes) / 1e6, 0, 'f', 1)
                   .arg(generated.bytes / count)
                   .arg(generated.overrides);
        goalsMet = measureLoads(out, generated, count, runs, environment) && goalsMet;
        if (count == 100'000) {
            const GeneratedIndex written = generateAsBackend(temporary.filePath(QStringLiteral("backend")), count);
            out << QStringLiteral("%L1 movies as the backend writes them: library.json %2 MB (%3 bytes a movie)\n")
                       .arg(count)
                       .arg(double(written.bytes) / 1e6, 0, 'f', 1)
                       .arg(written.bytes / count);
            goalsMet = measureLoads(out, written, count, runs, environment, true) && goalsMet;
            const QString data = temporary.filePath(QStringLiteral("data"));
            QDir().mkpath(data + QStringLiteral("/Backend/cache"));
            QFile::remove(data + QStringLiteral("/Backend/cache/library.json"));
            QFile::remove(data + QStringLiteral("/Backend/metadata-overrides.json"));
            QFile::copy(generated.indexPath, data + QStringLiteral("/Backend/cache/library.json"));
            QFile::copy(generated.overridesPath, data + QStringLiteral("/Backend/metadata-overrides.json"));
            goalsMet = measureApplication(out, data, environment) && goalsMet;
            goalsMet = measureSearch(out, data, environment) && goalsMet;
        }
        out << "\n";
    }
    out.flush();
    return goalsMet ? 0 : 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread starts, so that all of them inherit it.
    if (argc == 7 && qstrcmp(argv[1], "--child") == 0 && qstrcmp(argv[6], "one") == 0)
        useOneCore();
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--child") && arguments.size() == 7)
        return runChild(arguments[2], arguments[3], arguments[4], arguments[5].toInt());
    if (arguments.value(1) == QLatin1String("--search") && arguments.size() == 3)
        return runSearchChild(arguments[2]);
    if (arguments.value(1) == QLatin1String("--app") && arguments.size() == 3)
        return runAppChild(arguments[2]);
    // Writes the index and overrides of that many movies into the folder, to profile one variant
    // with --child.
    if (arguments.value(1) == QLatin1String("--generate") && arguments.size() == 4) {
        const GeneratedIndex generated = generate(arguments[2], arguments[3].toInt());
        std::printf("%s %s\n", qPrintable(generated.indexPath), qPrintable(generated.overridesPath));
        return 0;
    }
    int runs = defaultRuns;
    if (arguments.value(1) == QLatin1String("--runs"))
        runs = qMax(1, arguments.value(2).toInt());
    return runParent(runs);
}
