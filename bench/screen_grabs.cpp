// Every screen of the window drawn to a PNG, for comparing the look of two builds pixel by pixel:
//   ondrel_screen_grabs <folder> [width height]
// Runs in a fresh home on the offscreen platform, with no movie folder and no runtimes, so two
// builds draw the same state.
#include "FreshHome.h"
#include "models/AppState.h"
#include "views/frame/ContentView.h"

#include <QApplication>
#include <QMainWindow>
#include <QtTest>

#include <cstdio>

using namespace ondrel;

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: ondrel_screen_grabs <folder> [width height]\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::FreshHome home(QStringLiteral("ondrel-grabs"));
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const int width = argc > 3 ? QByteArray(argv[2]).toInt() : 1100;
    const int height = argc > 3 ? QByteArray(argv[3]).toInt() : 720;

    AppState state;
    QMainWindow window;
    window.resize(width, height);
    auto *content = new ContentView(state, &window);
    window.setCentralWidget(content);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitFor([&] { return !state.isStartingUp(); }, 30000)) {
        std::fputs("the window did not settle\n", stderr);
        return 1;
    }
    int index = 0;
    for (Section section : Section::allCases()) {
        state.setSelection(section);
        // Long enough for any transition the selection starts to end.
        QTest::qWait(1000);
        const QString file = QStringLiteral("%1/%2-%3.png").arg(folder).arg(index++, 2, 10, QChar(u'0')).arg(section.rawValue());
        if (!window.grab().save(file)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
