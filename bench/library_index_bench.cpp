// Library index load and search at 10,000 and 100,000 movies.
//
// Generates "library.json" files as the backend writes them (about 700 bytes a movie, metadata
// overrides for 1 % of the movies) in a temporary folder, then measures, each variant in a child
// process of its own so that peak memory figures do not mix:
//   - Ondrel's loader (read, parse, overrides, sort, search text), the function the app runs;
//   - the same load written with QJsonDocument, as a reference;
//   - simdjson's parse alone;
//   - the application's load: the state object's load and apply step, then a second load that
//     replaces the first list;
//   - one search query over the loaded list (median of several queries).
//
// Usage: ondrel_bench_library [--runs N]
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>

#include <simdjson.h>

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

// Runs one variant `runs` times; prints "<median ms> <peak KiB of the first run> <baseline KiB>
// <count> <peak KiB of all runs>".
int runChild(const QString &variant, const QString &indexPath, const QString &overridesPath, int runs)
{
    const qint64 baseline = statusKiB("VmHWM");
    qint64 firstPeak = 0;
    std::vector<double> times;
    qsizetype count = -1;
    for (int run = 0; run < runs; ++run) {
        Kept kept;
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
        kept.reset();
        if (run == 0)
            firstPeak = statusKiB("VmHWM");
    }
    std::printf("%.2f %lld %lld %lld %lld\n", median(times), firstPeak, baseline, qint64(count), statusKiB("VmHWM"));
    return count < 0 ? 1 : 0;
}

// Waits until the state object's load has been applied.
void waitForLoad(const AppState &state)
{
    while (state.libraryIndexLoadInFlight())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The application's load: the state object's load and apply step, then a second load of the same
// file that replaces the first list (the two lists share nothing, and the old one stays until the
// new one is applied). Prints "<peak KiB after the first load> <RSS KiB with one list> <peak KiB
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
    AppStateTestAccess::refreshLibraryIndex(state, true);
    waitForLoad(state);
    ondrel::platform::utilityPool()->waitForDone();
    const qsizetype count = state.libraryMovies().size();
    std::printf("%lld %lld %lld %lld %lld\n", firstPeak, oneList, statusKiB("VmHWM"), baseline, qint64(count));
    return count > 0 ? 0 : 1;
}

// Loads the index through the state object, then times queries; prints "<median ms> <count> <queries>".
int runSearchChild(const QString &dataFolder)
{
    ondrel::platform::Paths::setDataFolderOverride(dataFolder);
    AppState state(nullptr, AppState::Startup::manual);
    AppStateTestAccess::refreshLibraryIndex(state, true);
    waitForLoad(state);
    if (state.libraryMovies().isEmpty())
        return 1;

    // Common and rare words, a year, a file name fragment, an accent, a miss, one letter.
    const QStringList queries = {QStringLiteral("night"),  QStringLiteral("Shadow River"), QStringLiteral("1987"),
                                 QStringLiteral("(1999).mkv"), QStringLiteral("amélie"),   QStringLiteral("zzzz"),
                                 QStringLiteral("e"),      QStringLiteral("Corrected 5"),  QStringLiteral("the last summer"),
                                 QStringLiteral("STRASSE"), QStringLiteral("Drama"),       QStringLiteral("o")};
    std::vector<double> perQuery;
    qsizetype found = 0;
    for (const QString &query : queries) {
        std::vector<double> times;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            found += state.searchLibrary(query).size();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        perQuery.push_back(median(times));
    }
    std::printf("%.3f %lld %lld %.3f\n", median(perQuery), qint64(state.libraryMovies().size()), qint64(queries.size()),
                *std::max_element(perQuery.begin(), perQuery.end()));
    return found >= 0 ? 0 : 1;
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
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u' ');
}

QString megabytes(qint64 kib)
{
    return QString::number(double(kib) / 1024.0, 'f', 1);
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
           "of its own; peak = VmHWM after its first run (start = before it, all runs = after the last run)\n";
    out << "simdjson implementation: " << simdjson::get_active_implementation()->name().c_str() << "\n\n";
    bool barsMet = true;
    for (const int count : {10'000, 100'000}) {
        const GeneratedIndex generated = generate(temporary.path(), count);
        out << QStringLiteral("%L1 movies: library.json %2 MB (%3 bytes a movie), %4 overrides\n")
                   .arg(count)
                   .arg(double(generated.bytes) / 1e6, 0, 'f', 1)
                   .arg(generated.bytes / count)
                   .arg(generated.overrides);
        out << QStringLiteral("  %1 %2 %3 %4 %5\n")
                   .arg(QStringLiteral("variant"), -44)
                   .arg(QStringLiteral("ms"), 9)
                   .arg(QStringLiteral("peak MB"), 9)
                   .arg(QStringLiteral("start MB"), 9)
                   .arg(QStringLiteral("all runs MB"), 12);
        struct Variant {
            const char *name;
            const char *label;
        };
        const Variant variants[] = {{"ondrel", "Ondrel loader (parse, overrides, sort, search)"},
                                    {"qjson", "QJsonDocument reference (same steps)"},
                                    {"simdjson", "simdjson DOM parse only"}};
        double ondrelMs = 0;
        double referenceMs = 0;
        qint64 ondrelPeak = 0;
        for (const Variant &variant : variants) {
            out.flush();
            const QStringList figures = runSelf({QStringLiteral("--child"), QString::fromLatin1(variant.name),
                                                 generated.indexPath, generated.overridesPath, QString::number(runs)},
                                                environment);
            const double ms = figures.value(0).toDouble();
            const qint64 peak = figures.value(1).toLongLong();
            out << QStringLiteral("  %1 %2 %3 %4 %5\n")
                       .arg(QString::fromLatin1(variant.label), -44)
                       .arg(ms, 9, 'f', 1)
                       .arg(megabytes(peak), 9)
                       .arg(megabytes(figures.value(2).toLongLong()), 9)
                       .arg(megabytes(figures.value(4).toLongLong()), 12);
            if (qstrcmp(variant.name, "ondrel") == 0) {
                ondrelMs = ms;
                ondrelPeak = peak;
            } else if (qstrcmp(variant.name, "qjson") == 0) {
                referenceMs = ms;
            }
        }
        const double ratio = referenceMs / ondrelMs;
        out << QStringLiteral("  reference / Ondrel: %1x").arg(ratio, 0, 'f', 1);
        if (count == 100'000) {
            const bool met = ratio >= 5 && ondrelPeak < 300 * 1024;
            barsMet = barsMet && met;
            out << QStringLiteral("  (bar: at least 5x and peak under 300 MB: %1)").arg(met ? "met" : "NOT met");
        }
        out << "\n";

        if (count == 100'000) {
            const QString data = temporary.filePath(QStringLiteral("data"));
            QDir().mkpath(data + QStringLiteral("/Backend/cache"));
            QFile::remove(data + QStringLiteral("/Backend/cache/library.json"));
            QFile::remove(data + QStringLiteral("/Backend/metadata-overrides.json"));
            QFile::copy(generated.indexPath, data + QStringLiteral("/Backend/cache/library.json"));
            QFile::copy(generated.overridesPath, data + QStringLiteral("/Backend/metadata-overrides.json"));
            out.flush();
            const QStringList app = runSelf({QStringLiteral("--app"), data}, environment);
            const qint64 appPeak = app.value(2).toLongLong();
            const bool appMet = appPeak < 300 * 1024;
            barsMet = barsMet && appMet;
            out << QStringLiteral("  application (load and apply, then a second load replacing it): peak %1 MB after "
                                  "the first,\n    %2 MB held with one list, peak %3 MB after the second (start %4 MB)"
                                  "  (bar: under 300 MB: %5)\n")
                       .arg(megabytes(app.value(0).toLongLong()), megabytes(app.value(1).toLongLong()),
                            megabytes(appPeak), megabytes(app.value(3).toLongLong()))
                       .arg(appMet ? "met" : "NOT met");
            out.flush();
            const QStringList figures = runSelf({QStringLiteral("--search"), data}, environment);
            const double ms = figures.value(0).toDouble();
            const bool met = ms < 16;
            barsMet = barsMet && met;
            out << QStringLiteral("  search over %L1 movies: median %2 ms a query over %3 queries (slowest %4 ms)  (bar: under 16 ms: %5)\n")
                       .arg(figures.value(1).toLongLong())
                       .arg(ms, 0, 'f', 2)
                       .arg(figures.value(2))
                       .arg(figures.value(3).toDouble(), 0, 'f', 2)
                       .arg(met ? "met" : "NOT met");
        }
        out << "\n";
    }
    out.flush();
    return barsMet ? 0 : 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == QLatin1String("--child") && arguments.size() == 6)
        return runChild(arguments[2], arguments[3], arguments[4], arguments[5].toInt());
    if (arguments.value(1) == QLatin1String("--search") && arguments.size() == 3)
        return runSearchChild(arguments[2]);
    if (arguments.value(1) == QLatin1String("--app") && arguments.size() == 3)
        return runAppChild(arguments[2]);
    int runs = defaultRuns;
    if (arguments.value(1) == QLatin1String("--runs"))
        runs = qMax(1, arguments.value(2).toInt());
    return runParent(runs);
}
