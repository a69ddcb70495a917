// Every screen of the window drawn to a PNG, in light and in dark, and the sheets and
// confirmations over it, for comparing the look of two builds pixel by pixel and for looking:
//   ondrel_screen_grabs <folder> [width height]
// Runs in a fresh home on the offscreen platform, with no runtimes and one movie in the library,
// so two builds draw the same state. Sheets are windows of their own: each picture of one is the
// window with its sheets painted where they lie, as a desktop without a window manager shows it.
#include "FreshHome.h"
#include "design/OndrelButton.h"
#include "models/AppState.h"
#include "platform/ColorScheme.h"
#include "support/AppStateTestAccess.h"
#include "views/diagnostics/DiagnosticsView.h"
#include "views/frame/ContentView.h"
#include "views/library/LibraryMoviesCard.h"
#include "views/library/LibraryMovieListModel.h"
#include "views/library/LibraryView.h"
#include "views/library/MetadataEditorSheet.h"
#include "views/library/MovieDetailSheet.h"

#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cstdio>

using namespace ondrel;

namespace {

// How many windows lie below a dialog: its sheets' parents come first.
int depth(const QWidget *widget)
{
    int levels = 0;
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        ++levels;
    return levels;
}

// The window with every dialog that is up painted over it where it lies.
QImage withSheets(QMainWindow &window)
{
    QImage picture = window.grab().toImage();
    QList<QWidget *> dialogs;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != &window && top->isVisible() && qobject_cast<QDialog *>(top))
            dialogs << top;
    }
    std::sort(dialogs.begin(), dialogs.end(), [](QWidget *a, QWidget *b) { return depth(a) < depth(b); });
    QPainter painter(&picture);
    for (QWidget *dialog : dialogs)
        painter.drawPixmap(window.mapFromGlobal(dialog->geometry().topLeft()), dialog->grab());
    return picture;
}

// Long enough for any transition a change starts to end.
void settle()
{
    QTest::qWait(1000);
}

LibraryMovie harbourLights()
{
    LibraryMovie movie;
    movie.id = QStringLiteral("harbour");
    movie.title = QStringLiteral("Harbour Lights");
    movie.year = QStringLiteral("2004");
    movie.folder = QStringLiteral("/home/owner/Movies");
    movie.sourcePath = QStringLiteral("/home/owner/Movies/Harbour Lights (2004).mkv");
    movie.filename = QStringLiteral("Harbour Lights (2004).mkv");
    movie.genre = QStringLiteral("Drama");
    movie.director = QStringLiteral("Ines Varga");
    movie.cast = QStringLiteral("Mara Holt, Teodor Lind, Aino Saari, Pelle Brandt");
    movie.description = QStringLiteral(
        "A harbour pilot who has guided ships into the same narrow port for thirty years takes on an apprentice in "
        "the winter the lighthouse is switched off, and both learn how much of the coast they only knew by its lights.");
    movie.duration = 6720;
    movie.fileSize = 4'700'000'000;
    movie.audioTracks = {QStringLiteral("English (AAC 5.1)"), QStringLiteral("Svenska (AC3 2.0)")};
    return movie;
}

// A poster for the movie where the state looks for it.
bool writePoster(const LibraryMovie &movie)
{
    const QString folder = AppState::backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/cache/artwork");
    QDir().mkpath(folder);
    QImage artwork(400, 600, QImage::Format_RGB32);
    for (int y = 0; y < artwork.height(); ++y)
        for (int x = 0; x < artwork.width(); ++x)
            artwork.setPixel(x, y, qRgb(40 + y / 5, 60 + x / 6, 140 - y / 8));
    return artwork.save(folder + u'/' + movie.id + QStringLiteral(".jpg"), "JPEG");
}

QAbstractButton *buttonTitled(QWidget *root, const QString &title)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->text() == title)
            return button;
    }
    return nullptr;
}

class Grabber {
public:
    Grabber(QMainWindow &window, const QString &folder)
        : m_window(window)
        , m_folder(folder)
    {
    }

    bool save(const QString &name)
    {
        const QString file = QStringLiteral("%1/%2-%3.png").arg(m_folder).arg(m_index++, 2, 10, QChar(u'0')).arg(name);
        if (!withSheets(m_window).save(file)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            return false;
        }
        std::printf("%s\n", qPrintable(file));
        return true;
    }

private:
    QMainWindow &m_window;
    QString m_folder;
    int m_index = 0;
};

bool fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return false;
}

// The detail sheet of the one movie, its metadata editor, and the cache rebuild's confirmation.
bool grabSheets(AppState &state, ContentView &content, Grabber &grabber, const QString &scheme)
{
    state.setSelection(Section::library);
    settle();
    auto *library = qobject_cast<LibraryView *>(content.detailScreen());
    if (!library || library->moviesCard()->listModel()->rowCount() == 0)
        return fail("the library shows no movie");
    QListView *list = library->moviesCard()->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    settle();
    MovieDetailSheet *sheet = library->detailSheet();
    if (!sheet || !sheet->isVisible())
        return fail("the detail sheet did not open");
    if (!grabber.save(QStringLiteral("movie-detail-") + scheme))
        return false;
    QAbstractButton *edit = buttonTitled(sheet, QStringLiteral("Edit Metadata…"));
    if (!edit)
        return fail("the detail sheet has no Edit Metadata button");
    edit->click();
    settle();
    if (!sheet->metadataEditor() || !grabber.save(QStringLiteral("metadata-editor-") + scheme))
        return fail("the metadata editor did not open");
    sheet->metadataEditor()->reject();
    sheet->close();
    settle();

    state.setSelection(Section::diagnostics);
    settle();
    auto *diagnostics = qobject_cast<DiagnosticsView *>(content.detailScreen());
    if (!diagnostics)
        return fail("no Diagnostics screen");
    diagnostics->rebuildButton()->click();
    settle();
    QMessageBox *confirmation = diagnostics->rebuildConfirmation();
    if (!confirmation || !grabber.save(QStringLiteral("rebuild-confirmation-") + scheme))
        return fail("the rebuild confirmation did not open");
    confirmation->reject();
    settle();

    state.setShowAbout(true);
    settle();
    if (!grabber.save(QStringLiteral("about-") + scheme))
        return false;
    state.setShowAbout(false);
    settle();
    return true;
}

} // namespace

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
    const LibraryMovie movie = harbourLights();
    if (!writePoster(movie)) {
        std::fputs("could not write the poster\n", stderr);
        return 1;
    }
    AppStateTestAccess::publish(state.libraryMovies, QList<LibraryMovie>{movie});
    QHash<QString, MovieTechnicalInfo> info{
        {movie.id, {QStringLiteral("h264 (High)"), QStringLiteral("1920×1080"), QStringLiteral("1080p")}}};
    AppStateTestAccess::publish(state.movieTechnicalInfo, info);

    Grabber grabber(window, folder);
    for (const bool dark : {false, true}) {
        platform::ColorScheme::instance().setForcedDark(dark);
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (Section section : Section::allCases()) {
            state.setSelection(section);
            settle();
            if (!grabber.save(section.rawValue() + u'-' + scheme))
                return 1;
        }
        if (!grabSheets(state, *content, grabber, scheme))
            return 1;
    }
    return 0;
}
