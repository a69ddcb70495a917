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
#include "FreshHome.h"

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

    ondrel::bench::FreshHome home(QStringLiteral("ondrel-first-run"));
    QStringList names;
    for (int i = 0; i < clips; ++i)
        names << QStringLiteral("Film %1 (%2)").arg(i + 1).arg(1950 + i);
    if (!home.prepare(names))
        return 2;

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
