#include "ApplicationIcon.h"
#include "OndrelApp.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

#include <cstdio>

namespace {

// Without a display the server side still works: run on the offscreen platform.
void chooseOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return;
    std::fputs("Ondrel: no display found; running without a window (offscreen).\n", stderr);
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace

int main(int argc, char *argv[])
{
    chooseOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondrel"));
    QApplication::setApplicationVersion(QStringLiteral(ONDREL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("ondrel"));
    QApplication::setWindowIcon(ondrel::applicationIcon());
    QApplication::setQuitOnLastWindowClosed(true);

    ondrel::platform::SingleInstance instance;
    if (!instance.claim())
        return 0;

    // A logout or `kill` ends Ondrel through its event loop, so its children are stopped first.
    ondrel::platform::quitOnTerminationSignals();
    ondrel::OndrelApp app;
    QObject::connect(&instance, &ondrel::platform::SingleInstance::activationRequested, &app,
                     &ondrel::OndrelApp::bringToFront);
    app.show();
    return application.exec();
}
