// The Library screen at 100,000 movies: showing the screen, a filter keystroke (search and list
// update) and scrolling the movie list by a page, each drawn as the window would draw its frame.
//
// Runs on the platform it is given (offscreen by default) in a temporary home; the index comes
// from the benchmarks' generator and is loaded through the state object, as the app loads it.
//
// Usage: ondrel_bench_library_screen [--movies N]
#include "LibraryGenerator.h"
#include "models/AppState.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "views/frame/ContentView.h"
#include "views/library/LibraryMovieListModel.h"
#include "views/library/LibraryMoviesCard.h"
#include "views/library/LibraryView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

using ondrel::AppState;
using ondrel::AppStateTestAccess;

namespace {

constexpr int defaultMovies = 100'000;
constexpr double frameBudgetMs = 16;
constexpr double showBudgetMs = 100;

struct Figures {
    double median = 0;
    double slowest = 0;
};

Figures summarise(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs the queued redraws, then paints the window now, as its next frame.
void drawFrame(QWidget *window)
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    window->repaint();
}

ondrel::LibraryView *libraryScreen(QWidget *window)
{
    return window->findChild<ondrel::LibraryView *>();
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/ondrel-bench-XXXXXX"));
    if (!temporary.isValid())
        qFatal("No temporary folder");
    // The state object keeps its settings and data in here, not in the home.
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, QFile::encodeName(temporary.filePath(QStringLiteral("home"))));
    QDir().mkpath(temporary.filePath(QStringLiteral("home")));
    const QString runtime = temporary.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int movies = defaultMovies;
    if (app.arguments().value(1) == QLatin1String("--movies"))
        movies = qMax(1, app.arguments().value(2).toInt());

    const QString data = temporary.filePath(QStringLiteral("data"));
    QDir().mkpath(data + QStringLiteral("/Backend/cache"));
    const ondrel::bench::GeneratedIndex generated = ondrel::bench::generate(temporary.path(), movies);
    QFile::rename(generated.indexPath, data + QStringLiteral("/Backend/cache/library.json"));
    QFile::rename(generated.overridesPath, data + QStringLiteral("/Backend/metadata-overrides.json"));
    ondrel::platform::Paths::setDataFolderOverride(data);
    ondrel::platform::ColorScheme::instance().setForcedDark(false);

    AppState state(nullptr, AppState::Startup::manual);
    AppStateTestAccess::publish(state.serverRunning, true);
    AppStateTestAccess::publish(state.selectedMovieFolders, QStringList{QStringLiteral("/media/films0")});
    AppStateTestAccess::refreshLibraryIndex(state, true);
    while (state.libraryIndexLoadInFlight())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (state.libraryMovies().size() != movies)
        qFatal("The index loaded %lld movies", qint64(state.libraryMovies().size()));

    QMainWindow window;
    window.resize(1100, 720);
    auto *content = new ondrel::ContentView(state, &window);
    window.setCentralWidget(content);
    window.show();
    drawFrame(&window);

    // Showing the screen: from choosing the section to the drawn frame.
    std::vector<double> showTimes;
    for (int run = 0; run < 9; ++run) {
        state.setSelection(ondrel::Section::overview);
        drawFrame(&window);
        QElapsedTimer timer;
        timer.start();
        state.setSelection(ondrel::Section::library);
        drawFrame(&window);
        showTimes.push_back(elapsedMs(timer));
    }
    ondrel::LibraryView *screen = libraryScreen(&window);
    if (!screen)
        qFatal("The Library screen is not shown");
    // The list in view, as the owner scrolls to it.
    screen->ensureWidgetVisible(screen->moviesCard()->list());
    drawFrame(&window);

    // A keystroke: the field's text, the search, the list model, the frame.
    QLineEdit *field = screen->moviesCard()->searchField();
    QListView *list = screen->moviesCard()->list();
    std::vector<double> keyTimes;
    qsizetype lastCount = 0;
    const QStringList typed = {QStringLiteral("night"), QStringLiteral("the shadow"), QStringLiteral("1987"),
                               QStringLiteral("zürich"), QStringLiteral("e")};
    for (const QString &word : typed) {
        for (const QChar letter : word) {
            QElapsedTimer timer;
            timer.start();
            field->insert(QString(letter));
            drawFrame(&window);
            keyTimes.push_back(elapsedMs(timer));
            lastCount = screen->moviesCard()->listModel()->rowCount();
        }
        while (!field->text().isEmpty()) {
            QElapsedTimer timer;
            timer.start();
            field->backspace();
            drawFrame(&window);
            keyTimes.push_back(elapsedMs(timer));
        }
    }

    // Scrolling the whole list a page at a time, from the top to the bottom.
    QScrollBar *scrollBar = list->verticalScrollBar();
    std::vector<double> scrollTimes;
    const int pages = 60;
    const int stride = qMax(scrollBar->pageStep(), scrollBar->maximum() / pages);
    for (int value = 0; value <= scrollBar->maximum(); value += stride) {
        QElapsedTimer timer;
        timer.start();
        scrollBar->setValue(value);
        drawFrame(&window);
        scrollTimes.push_back(elapsedMs(timer));
    }

    const Figures show = summarise(showTimes);
    const Figures key = summarise(keyTimes);
    const Figures scroll = summarise(scrollTimes);
    QTextStream out(stdout);
    out << QStringLiteral("Ondrel Library screen benchmark: %L1 movies, window 1100 × 720, platform %2\n")
               .arg(movies)
               .arg(QGuiApplication::platformName());
    const auto line = [&](const QString &what, const Figures &figures, int samples, double budget) {
        const bool met = figures.median < budget;
        out << QStringLiteral("  %1 median %2 ms, slowest %3 ms over %4  (goal: under %5 ms: %6)\n")
                   .arg(what, -34)
                   .arg(figures.median, 0, 'f', 2)
                   .arg(figures.slowest, 0, 'f', 2)
                   .arg(samples)
                   .arg(budget)
                   .arg(met ? QStringLiteral("met") : QStringLiteral("NOT met"));
        return met;
    };
    bool met = line(QStringLiteral("show the screen"), show, int(showTimes.size()), showBudgetMs);
    met = line(QStringLiteral("filter keystroke (search, list)"), key, int(keyTimes.size()), frameBudgetMs) && met;
    met = line(QStringLiteral("scroll the list a page"), scroll, int(scrollTimes.size()), frameBudgetMs) && met;
    out.flush();
    return lastCount >= 0 && met ? 0 : 2;
}
