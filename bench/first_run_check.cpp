// One first run of the whole application, as a newcomer has it: a fresh home, a folder of
// generated clips set as the movie folder, the real window, the private runtimes installed from
// the build's resources, the real server scanning. Reports how long after the scan completed the
// server card showed "Running • N movies", and leaves a screenshot in the build tree.
//
// Usage (one run a process; the home is made and removed by the program):
//   xvfb-run -a build/bench/ondrel_first_run_check [--clips N]
// Exit status 0 when the card reached the running line within the limit.
#include "app/OndrelApp.h"
#include "models/AppState.h"
#include "platform/Paths.h"
#include "support/Clips.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int overallLimitMs = 240'000;
constexpr int afterScanLimitMs = 10'000;
constexpr int pollMs = 50;

void setFolder(const QTemporaryDir &root, const char *variable, const QString &relative)
{
    const QString path = root.filePath(relative);
    QDir().mkpath(path);
    qputenv(variable, QFile::encodeName(path));
}

bool scanComplete(const QString &statusPath)
{
    QFile file(statusPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject status = QJsonDocument::fromJson(file.readAll()).object();
    return status.value(QStringLiteral("scanning")) == false
           && status.value(QStringLiteral("phase")) == QStringLiteral("complete");
}

QString shownServerLine(QWidget *window, const QString &expected)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->isVisible() && label->text() == expected)
            return label->text();
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    int clips = 7;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--clips") == 0)
            clips = qBound(1, QByteArray(argv[i + 1]).toInt(), 200);
    }

    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/ondrel-first-run-XXXXXX"));
    setFolder(root, "HOME", QStringLiteral("home"));
    setFolder(root, "XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    setFolder(root, "XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    setFolder(root, "XDG_CACHE_HOME", QStringLiteral("home/.cache"));
    setFolder(root, "XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString movies = root.filePath(QStringLiteral("home/Movies"));
    QDir().mkpath(movies);
    for (int i = 0; i < clips; ++i) {
        if (!ondrel::test::makeClip(movies + QStringLiteral("/Film %1 (%2).mp4").arg(i + 1).arg(1950 + i))) {
            std::fputs("could not make the clips\n", stderr);
            return 2;
        }
    }
    const QString settings = root.filePath(QStringLiteral("home/.config/Ondrel/Ondrel.json"));
    QDir().mkpath(QFileInfo(settings).path());
    QFile settingsFile(settings);
    if (!settingsFile.open(QIODevice::WriteOnly)
        || settingsFile.write(QJsonDocument(QJsonObject{{QStringLiteral("OndrelMovieFolders"), QJsonArray{movies}}})
                                  .toJson())
               < 0) {
        std::fputs("could not write the settings\n", stderr);
        return 2;
    }
    settingsFile.close();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrel"));
    ondrel::platform::Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_BUILD_RESOURCES));
    auto app = std::make_unique<ondrel::OndrelApp>();
    app->window().resize(1440, 900);
    app->show();

    const QString statusPath = ondrel::platform::Paths::dataFolder() + QStringLiteral("/Backend/cache/scan-status.json");
    const QString expected = QStringLiteral("Running • %1 movie%2").arg(clips).arg(clips == 1 ? "" : "s");
    QElapsedTimer overall;
    overall.start();
    QElapsedTimer sinceScan;
    int status = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!sinceScan.isValid() && scanComplete(statusPath))
            sinceScan.start();
        const bool shown = !shownServerLine(&app->window(), expected).isEmpty();
        if (sinceScan.isValid() && shown) {
            std::printf("ok: \"%s\" %.2f s after the scan completed (%.1f s after launch)\n", qPrintable(expected),
                        sinceScan.elapsed() / 1000.0, overall.elapsed() / 1000.0);
            status = 0;
        } else if (sinceScan.isValid() && sinceScan.elapsed() > afterScanLimitMs) {
            std::printf("FAILED: the server line reads \"%s\" %d s after the scan completed\n",
                        qPrintable(app->appState().backendStatusText()), afterScanLimitMs / 1000);
        } else if (overall.elapsed() > overallLimitMs) {
            std::printf("FAILED: no completed scan within %d s; the server line reads \"%s\"\n", overallLimitMs / 1000,
                        qPrintable(app->appState().backendStatusText()));
        } else {
            return;
        }
        poll.stop();
        const QString shot = QStringLiteral(ONDREL_BUILD_DIR "/screenshots/first-run.png");
        QDir().mkpath(QFileInfo(shot).path());
        app->window().grab().save(shot);
        QCoreApplication::quit();
    });
    poll.start(pollMs);
    application.exec();
    // The application's teardown stops the server it started.
    app.reset();
    std::fflush(stdout);
    return status;
}
