// Saving one metadata correction when the owner has corrected many movies already.
//
// Writes a "metadata-overrides.json" of N corrections into a temporary data folder, then saves
// one more through the state object, as the editor sheet does, several times. All of it runs on
// the main thread: the file is read, the correction put in, and the whole file written again.
//
// Usage: ondrel_bench_metadata_overrides [--corrections N] [--runs N]
// Prints "<median ms> <corrections>".
#include "formats/MetadataOverrides.h"
#include "models/AppState.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using ondrel::AppState;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int corrections = 80'000;
    int runs = 5;
    const QStringList arguments = app.arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--corrections"))
            corrections = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--runs"))
            runs = arguments[i + 1].toInt();
    }

    QTemporaryDir root;
    ondrel::platform::Paths::setDataFolderOverride(root.filePath(QStringLiteral("Ondrel")));
    ondrel::formats::MetadataOverrides overrides;
    for (int i = 0; i < corrections; ++i) {
        const QString id = QString::number(quint64(i) * 2654435761u % 4294967291u, 16);
        overrides.insert(id, {{ondrel::formats::overrideKeys::title, QStringLiteral("Movie %1").arg(i)},
                              {ondrel::formats::overrideKeys::year, QStringLiteral("1995")},
                              {ondrel::formats::overrideKeys::director, QStringLiteral("Someone")},
                              {ondrel::formats::overrideKeys::genre, QStringLiteral("Drama")},
                              {ondrel::formats::overrideKeys::cast, QStringLiteral("Some People")},
                              {ondrel::formats::overrideKeys::description, QStringLiteral("What happens.")}});
    }
    const QString backend = AppState::backendFolderURL(QStringLiteral("Backend"));
    QDir().mkpath(backend);
    QFile file(backend + QStringLiteral("/metadata-overrides.json"));
    if (!file.open(QIODevice::WriteOnly) || file.write(ondrel::formats::serializeMetadataOverrides(overrides)) < 0)
        return 1;
    file.close();

    AppState state(nullptr, AppState::Startup::manual);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        state.saveMetadataOverride(QStringLiteral("new-%1").arg(run), QStringLiteral("Heat"), QStringLiteral("1995"),
                                   QStringLiteral("Michael Mann"), QStringLiteral("Crime"), QStringLiteral("Al Pacino"),
                                   QStringLiteral("A heist."));
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f %d\n", times[times.size() / 2], corrections);
    return state.backendError() ? 1 : 0;
}
