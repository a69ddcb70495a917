/*
 * Drives the movie detail sheet and the metadata editor opened from it through their buttons,
 * against files in a temporary folder, a fake desktop and scripted file dialogs. A typical test
 * writes a library index to disk, has AppState load it, opens the sheet by movie id, and then
 * finds its parts by button text, row label or object name. What happens on another thread or in a
 * later turn of the event loop is awaited with QTRY macros or by draining the worker pool. A fresh
 * folder and state are made before each test, while the dialogs and the desktop live for the whole
 * run and have their records cleared. Teardown goes window, state, pool, poster cache, because the
 * earlier ones may still use the later ones.
 */
#include "design/BorderlessButton.h"
#include "design/Contrast.h"
#include "design/EmptyStatePanel.h"
#include "design/FactRow.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "design/SheetScrim.h"
#include "models/AppState.h"
#include "platform/Background.h"
#include "platform/ColorScheme.h"
#include "platform/FileDialogs.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/Clips.h"
#include "support/FakeDesktop.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/ViewFixtures.h"
#include "views/library/MetadataEditorSheet.h"
#include "views/library/MovieDetailSheet.h"
#include "views/library/MoviePosterView.h"
#include "views/library/PosterImageCache.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDesktopServices>
#include <QDirIterator>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>

using namespace ondrel;
using platform::Paths;
using test::readFile;
using test::writeFile;

namespace {

// Answers the open panels as the owner would, and remembers what was asked.
class AnsweringDialogs : public platform::FileDialogs {
public:
    // Without a value the panel counts as cancelled, which is the state init leaves it in.
    std::optional<QString> answer;
    // Grows together with filters, one entry per panel asked for, so an empty list proves that no
    // panel was opened.
    QStringList titles;
    QList<QStringList> filters;

    std::optional<QString> chooseFile(QWidget *, const QString &title, const QString &, const QString &,
                                      const QStringList &mimeOrSuffixFilters) override
    {
        titles.append(title);
        filters.append(mimeOrSuffixFilters);
        return answer;
    }
};


// The text must match exactly, including the "…" character. A button inside a hidden parent does
// not count, and nullptr comes back when nothing matches, so tests that expect absence negate the
// result.
QAbstractButton *visibleButton(QWidget *root, const QString &text)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->text() == text)
            return button;
    }
    return nullptr;
}

// Where a window lies, with whatever frame it has, in another window's coordinates.
QRect frameIn(const QWidget *window, const QWidget *other)
{
    // frameGeometry of a window is in screen coordinates, so only the corner needs mapping: a
    // frame at (100, 80) seen from a window whose content starts at (40, 40) lies at (60, 40),
    // with its size unchanged.
    const QRect frame = window->frameGeometry();
    return {other->mapFromGlobal(frame.topLeft()), frame.size()};
}

// Whether a child shows whole inside its window.
bool showsWhole(QWidget *child)
{
    // isVisible stays true for a child that is clipped or pushed past the edge, so its rectangle
    // is compared as well. The measure is the window, not a scroll area in between; a scrolled
    // child has to be compared with its viewport.
    const QRect inWindow(child->mapTo(child->window(), QPoint(0, 0)), child->size());
    return child->isVisible() && child->window()->rect().contains(inWindow);
}

// Keeps the order in which findChildren meets the rows, and tests compare that order too. Hidden
// rows are left out, since replaced ones may still exist.
QStringList rowLabels(QWidget *root)
{
    QStringList labels;
    for (design::FactRow *row : root->findChildren<design::FactRow *>()) {
        if (row->isVisible())
            labels.append(row->label());
    }
    return labels;
}

// A missing row gives a null string, so a comparison with an expected text fails instead of
// crashing.
QString rowValue(QWidget *root, const QString &label)
{
    for (design::FactRow *row : root->findChildren<design::FactRow *>()) {
        if (row->isVisible() && row->label() == label)
            return row->value();
    }
    return {};
}

// The shown child of that name (a replaced part may linger hidden until it is deleted).
QWidget *shownChild(QWidget *root, const QString &name)
{
    for (QWidget *child : root->findChildren<QWidget *>(name)) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

// Gives a null string when the title is absent or hidden, as it would be once the movie is
// unavailable.
QString shownTitle(QWidget *sheet)
{
    auto *title = sheet->findChild<design::ClampedLabel *>(QStringLiteral("MovieTitle"));
    return title && title->isVisible() ? title->text() : QString();
}

// Every file below the folder, with its content.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders are recorded too, with a marker as content, so that a newly created empty folder
        // also makes two snapshots differ.
        files.insert(path, QFileInfo(path).isFile() ? readFile(path) : QByteArray("<dir>"));
    }
    return files;
}

// The "video" part of an index entry. The duration is in seconds: 10200 is 2 × 3600 + 50 × 60,
// which the sheet shows as "2h 50m". The two audio tracks become one row with two lines.
QJsonObject heatVideo(const QString &sourcePath)
{
    return {{"title", "Heat"},
            {"year", "1995"},
            {"filename", "heat.mkv"},
            {"sourceFolder", QFileInfo(sourcePath).path()},
            {"sourcePath", sourcePath},
            {"genre", "Crime"},
            {"director", "Michael Mann"},
            {"cast", "Al Pacino, Robert De Niro, Val Kilmer"},
            {"description", "A group of professional bank robbers start to feel the heat from police when they "
                            "unknowingly leave a clue at their latest heist."},
            {"duration", 10200},
            {"audioTracks", QJsonArray{QJsonObject{{"label", "English (AAC 5.1)"}},
                                       QJsonObject{{"label", "Français (AC3 2.0)"}}}}};
}

// A one-colour picture saved in a format.
QString solidImage(const QString &path, QColor colour, const char *format, QSize size = QSize(200, 300))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // QVERIFY returns without a value and so cannot be used in a function that returns a path; a
    // failed write ends the run here instead.
    if (!image.save(path, format))
        qFatal("could not write the test image");
    return path;
}

// JPEG is lossy, so colours are compared with a tolerance of 15 per channel: a red of 220 matches
// anything from 205 to 235.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 16 && qAbs(a.green() - b.green()) < 16 && qAbs(a.blue() - b.blue()) < 16;
}

// Lies beside the folder of the test program, not in the temporary folder, so the pictures are
// still there after the run.
QString screenshotFolder()
{
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Qt Test calls initTestCase and cleanupTestCase once, and init and cleanup around each test and
// each data row. The private helpers above the slots are not run as tests. A QVERIFY or QCOMPARE
// that fails inside a helper returns from that helper alone: the test is marked as failed, but its
// next line still runs.
class TestMovieDetailSheet : public QObject {
    Q_OBJECT

    test::FakeDesktop m_desktop;
    // Registered by pointer for the whole run, so it has to outlive every use of the dialogs;
    // cleanupTestCase takes the registration back.
    AnsweringDialogs m_dialogs;
    // Declared before the state and the window, so it is destroyed after them and the folder
    // outlives its users even without cleanup.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    ContentView *m_content = nullptr;

    // The same folder that init sets as the data folder override, which is how the state finds
    // what the tests write here.
    QString data() const { return m_root->filePath(QStringLiteral("data/Ondrel")); }
    QString backend() const { return data() + QStringLiteral("/Backend"); }
    QString overridesPath() const { return backend() + QStringLiteral("/metadata-overrides.json"); }
    // Lies outside data(), and loadHeat does not create it; technicalDetailsOfARealClip is the
    // test that puts a real file there.
    QString moviePath() const { return m_root->filePath(QStringLiteral("Films/heat.mkv")); }

    // The library index holding these items, loaded by the state.
    void loadLibrary(const QJsonObject &items)
    {
        // The items are keyed by movie id, and that key is what openSheet takes. The file must be
        // complete before the refresh, which reads it.
        writeFile(backend() + QStringLiteral("/cache/library.json"), QJsonDocument(QJsonObject{{"items", items}}).toJson());
        AppStateTestAccess::refreshLibraryIndex(*m_state, true);
        // The load does not finish within the call, so the event loop has to run until it does.
        QTRY_VERIFY(!m_state->libraryIndexLoadInFlight());
        // An entry that the loader rejected would show up here and not as a puzzling failure in
        // the sheet.
        QCOMPARE(m_state->libraryMovies().size(), items.size());
    }

    void loadHeat()
    {
        // The size does not fit in 32 bits, hence the qint64. It is shown in decimal units:
        // 4'700'000'000 bytes read "4.70 GB".
        loadLibrary({{"m1", QJsonObject{{"video", heatVideo(moviePath())},
                                        {"signature", QJsonObject{{"size", qint64(4'700'000'000)}}}}}});
    }

    MovieDetailSheet *openSheet(const QString &id)
    {
        // A test that needs a certain window size shows the window itself first; that window is
        // then kept.
        if (!m_window)
            test::showContent(*m_state, m_window, m_content);
        auto *sheet = new MovieDetailSheet(*m_state, id, m_window.get());
        // Closing deletes the sheet, which is what tests holding a QPointer wait for.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // open() makes the sheet window modal and returns at once; exec() would block the test
        // until the sheet closed.
        sheet->open();
        // Only a warning, since QVERIFY cannot be used in a function that returns a pointer. The
        // checks of the calling test then show what is wrong.
        if (!QTest::qWaitForWindowExposed(sheet))
            qWarning("the sheet was not exposed");
        return sheet;
    }

    // The poster of the movie "m1" is the file named after its id. Call this before openSheet when
    // the sheet is to have a poster from the start.
    void writeArtwork()
    {
        QVERIFY(QDir().mkpath(backend() + QStringLiteral("/cache/artwork")));
        QImage artwork(400, 600, QImage::Format_RGB32);
        artwork.fill(QColor(60, 90, 140));
        QVERIFY(artwork.save(backend() + QStringLiteral("/cache/artwork/m1.jpg"), "JPEG"));
    }

    void saveScreenshot(QWidget *widget, const QString &name)
    {
        // The layout that a newly shown poster asked for comes first.
        QCoreApplication::processEvents();
        const QString path = screenshotFolder() + u'/' + name + QStringLiteral(".png");
        QVERIFY2(widget->grab().save(path), qPrintable(path));
        qInfo("screenshot: %s", qPrintable(path));
    }

private slots:
    // A private session bus, before anything asks for the session bus.
    void initTestCase()
    {
        m_desktop.start();
        platform::FileDialogs::setInstance(&m_dialogs);
        // Text formatted with the default locale then does not depend on the machine, such as the
        // decimal point in "4.70 GB".
        QLocale::setDefault(QLocale::c());
    }

    void cleanupTestCase()
    {
        // The registered pointer is withdrawn before m_dialogs is destroyed along with this
        // object.
        platform::FileDialogs::setInstance(nullptr);
        m_desktop.stop();
    }

    void init()
    {
        // The order matters: data() reads m_root, and the override has to be in place before the
        // state is made, or the state could take up the real data folder.
        m_root = std::make_unique<QTemporaryDir>();
        Paths::setDataFolderOverride(data());
        // The colour scheme is shared by the whole process, so a test that forced dark would
        // otherwise leave it to the next one.
        platform::ColorScheme::instance().setForcedDark(false);
        m_dialogs.answer.reset();
        m_dialogs.titles.clear();
        m_dialogs.filters.clear();
        m_desktop.opened.urls.clear();
        m_desktop.fileManager.shownUris.clear();
        // With a manual start the tests decide when the library is loaded, after they have written
        // the index.
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
    }

    void cleanup()
    {
        // The sheets are children of the window and hold a reference to the state, so they have to
        // go before it.
        m_window.reset();
        m_state.reset();
        // Jobs still running could put a picture into the cache or ask for a path, so they finish
        // before the cache is cleared and the override is lifted.
        platform::utilityPool()->waitForDone();
        // The cache is static and outlives the test, while several tests use the id "m1" with
        // different pictures.
        PosterImageCache::clear();
        Paths::setDataFolderOverride({});
    }

    // Checks the rows of a movie without poster or technical details, and then that the open sheet
    // gives way to a panel once its movie is gone.
    void showsTheMovieAndFollowsTheLibrary()
    {
        loadHeat();
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        QCOMPARE(sheet->size(), MovieDetailSheet::sheetSize);
        QVERIFY(sheet->isModal());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(shownTitle(sheet), QStringLiteral("Heat"));
        // The whole list is compared, so an extra row, a missing one or a changed order fails.
        QCOMPARE(rowLabels(sheet), (QStringList{"Filename", "File size", "Duration", "Genre", "Director", "Audio", "Folder"}));
        QCOMPARE(rowValue(sheet, QStringLiteral("Duration")), QStringLiteral("2h 50m"));
        QCOMPARE(rowValue(sheet, QStringLiteral("File size")), QStringLiteral("4.70 GB"));
        QCOMPARE(rowValue(sheet, QStringLiteral("Audio")), QStringLiteral("English (AAC 5.1)\nFrançais (AC3 2.0)"));
        // No FFmpeg here: the probe stores nothing and the loading row stays.
        QVERIFY(shownChild(sheet, QStringLiteral("TechnicalDetailsLoading")));
        QVERIFY(shownChild(sheet, QStringLiteral("CastSection")));
        QVERIFY(shownChild(sheet, QStringLiteral("DescriptionSection")));
        // No artwork file was written, so there is nothing to remove.
        QVERIFY(!visibleButton(sheet, QStringLiteral("Remove Poster")));

        // The movie leaves the library.
        AppStateTestAccess::publish(m_state->libraryMovies, QList<LibraryMovie>());
        // Publishing an empty list changes the state without touching the index on disk; the sheet
        // has to notice this by itself.
        QTRY_VERIFY(!sheet->model().available);
        auto *unavailable = sheet->findChild<design::EmptyStatePanel *>();
        QVERIFY(unavailable && unavailable->isVisible());
        QCOMPARE(unavailable->title(), QStringLiteral("Movie unavailable"));
        QCOMPARE(unavailable->symbol(), QStringLiteral("film"));
        // Polled, because a part that was replaced may take another turn of the event loop to go.
        QTRY_VERIFY(!visibleButton(sheet, QStringLiteral("Done")));
        saveScreenshot(sheet, QStringLiteral("movie-detail-unavailable-light"));
    }

    void anOpenSheetTakesTheNewLook()
    {
        loadHeat();
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        // Taken before the switch, so that the last comparison proves the colour really changed.
        const QColor lightPaper = sheet->palette().color(QPalette::Window);
        platform::ColorScheme::instance().setForcedDark(true);
        // The palette must be dark before the colours are compared. Until then the sheet and the
        // current palette are both light and would agree at once.
        QTRY_VERIFY(design::OndrelPalette::current().dark);
        QTRY_COMPARE(sheet->palette().color(QPalette::Window), design::OndrelPalette::current().paper);
        QVERIFY(sheet->palette().color(QPalette::Window) != lightPaper);
        QCOMPARE(shownTitle(sheet), QStringLiteral("Heat"));
    }

    void doneClosesTheSheet()
    {
        loadHeat();
        QPointer<MovieDetailSheet> sheet = openSheet(QStringLiteral("m1"));
        visibleButton(sheet, QStringLiteral("Done"))->click();
        // The QPointer turns null when the sheet is deleted, which happens in the event loop after
        // the click and not during it.
        QTRY_VERIFY(!sheet);
    }

    // Follows a correction from the editor to the overrides file, to the open sheet, to a second
    // state reading the same folder, and back out through the reset.
    void aCorrectionIsSavedAndReset()
    {
        loadHeat();
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        visibleButton(sheet, QStringLiteral("Edit Metadata…"))->click();
        // A QPointer, because the editor is deleted after saving and the test waits for that.
        QPointer<MetadataEditorSheet> editor = sheet->metadataEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->windowModality(), Qt::WindowModal);
        // Checked before the first edit: the editor has to start from the values of the movie as
        // the library holds them.
        QCOMPARE(editor->fields(), MetadataEditorFields::seededFrom(m_state->libraryMovies().constFirst()));
        // White space around the text must not be stored: the title is saved as "Heat (Director's
        // Cut)" and the description below as "L.A., 1995.". The genre of three blanks becomes an
        // empty string.
        editor->findChild<QLineEdit *>(QStringLiteral("Title"))->setText(QStringLiteral("  Heat (Director's Cut)\n"));
        editor->findChild<QLineEdit *>(QStringLiteral("Genre"))->setText(QStringLiteral("   "));
        editor->findChild<QPlainTextEdit *>(QStringLiteral("Description"))->setPlainText(QStringLiteral("L.A., 1995.\n\n"));
        visibleButton(editor, QStringLiteral("Save Metadata"))->click();
        QTRY_VERIFY(!editor);

        const QJsonObject stored = QJsonDocument::fromJson(readFile(overridesPath())).object();
        // Six fields are stored, the unchanged ones included. The empty genre is kept as a value
        // of its own, so it hides the row instead of letting the scanned "Crime" through.
        QCOMPARE(stored, (QJsonObject{{"m1", QJsonObject{{"title", "Heat (Director's Cut)"},
                                                          {"year", "1995"},
                                                          {"director", "Michael Mann"},
                                                          {"genre", ""},
                                                          {"cast", "Al Pacino, Robert De Niro, Val Kilmer"},
                                                          {"description", "L.A., 1995."}}}}));
        QTRY_COMPARE(shownTitle(sheet), QStringLiteral("Heat (Director's Cut)"));
        QVERIFY(!rowLabels(sheet).contains(QStringLiteral("Genre")));

        // A new start reads the correction back.
        {
            // The data folder override still holds, so this second state reads the same index and
            // overrides. The block ends its life before the test goes on with the first state.
            AppState restarted(nullptr, AppState::Startup::manual);
            AppStateTestAccess::refreshLibraryIndex(restarted, true);
            QTRY_VERIFY(!restarted.libraryIndexLoadInFlight());
            QCOMPARE(restarted.libraryMovies().constFirst().title, QStringLiteral("Heat (Director's Cut)"));
        }

        visibleButton(sheet, QStringLiteral("Reset to Scanned Metadata"))->click();
        // Not polled: the click itself has to write the file. The entry is gone as a whole, not
        // left behind with empty fields.
        QCOMPARE(QJsonDocument::fromJson(readFile(overridesPath())).object(), QJsonObject());
        QTRY_COMPARE(shownTitle(sheet), QStringLiteral("Heat"));
        QVERIFY(rowLabels(sheet).contains(QStringLiteral("Genre")));
    }

    void cancellingTheEditorStoresNothing()
    {
        loadHeat();
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        visibleButton(sheet, QStringLiteral("Edit Metadata…"))->click();
        QPointer<MetadataEditorSheet> editor = sheet->metadataEditor();
        editor->findChild<QLineEdit *>(QStringLiteral("Title"))->setText(QStringLiteral("Cold"));
        visibleButton(editor, QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!editor);
        QVERIFY(sheet->isVisible());
        // The file must not exist at all; an empty overrides file would fail too.
        QVERIFY(!QFileInfo::exists(overridesPath()));
        QCOMPARE(shownTitle(sheet), QStringLiteral("Heat"));
    }

    // Goes through a cancelled choice, two accepted ones and a removal on the same open sheet,
    // checking the file on disk and the picture shown.
    void aPosterIsChosenReplacedAndRemoved()
    {
        loadHeat();
        const QString poster = backend() + QStringLiteral("/cache/artwork/m1.jpg");
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        QVERIFY(sheet->posterView()->showsPlaceholder());

        // Cancelled: nothing changes.
        visibleButton(sheet, QStringLiteral("Replace Poster…"))->click();
        // The panel was asked for exactly once, and without an answer it has to leave the disk
        // alone.
        QCOMPARE(m_dialogs.titles, QStringList{"Choose Poster Artwork"});
        QCOMPARE(m_dialogs.filters, QList<QStringList>{(QStringList{"image/png", "image/jpeg"})});
        QVERIFY(!QFileInfo::exists(poster));

        // The first choice fills an empty place and the second replaces a poster already shown, so
        // a stale cached picture would be caught. The clearly different colours tell the two
        // apart.
        const struct {
            QString name;
            const char *format;
            QColor colour;
        } choices[] = {{QStringLiteral("red.png"), "PNG", QColor(220, 30, 30)},
                       {QStringLiteral("blue.jpg"), "JPEG", QColor(30, 40, 210)}};
        for (const auto &choice : choices) {
            m_dialogs.answer = solidImage(m_root->filePath(choice.name), choice.colour, choice.format);
            visibleButton(sheet, QStringLiteral("Replace Poster…"))->click();
            QImageReader reader(poster);
            // The poster's name ends in .jpg whatever was chosen. Judging by content shows whether
            // the PNG was really converted and not just copied under that name.
            reader.setDecideFormatFromContent(true);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QCOMPARE(reader.size(), QSize(200, 300));
            // The open sheet shows the new poster.
            QTRY_VERIFY(!sheet->posterView()->showsPlaceholder()
                        && near(sheet->posterView()->image().pixelColor(10, 10), choice.colour));
            QTRY_VERIFY(visibleButton(sheet, QStringLiteral("Remove Poster")));
        }
        // One step for each accepted choice; the cancelled one must not count.
        QCOMPARE(m_state->themeRenderRevision(), 2);

        visibleButton(sheet, QStringLiteral("Remove Poster"))->click();
        QVERIFY(!QFileInfo::exists(poster));
        // The view is fetched again on each try and checked for null, since the sheet may replace
        // its parts while it updates.
        QTRY_VERIFY(sheet->posterView() && sheet->posterView()->showsPlaceholder());
        QTRY_VERIFY(!visibleButton(sheet, QStringLiteral("Remove Poster")));
        QCOMPARE(m_state->diagnosticsMessage(),
                 std::optional<QString>("Cached poster removed for Heat. A future metadata rebuild can restore "
                                        "extracted artwork."));
    }

    void aPosterThatDoesNotDecodeLeavesThePlaceholder()
    {
        loadHeat();
        writeFile(backend() + QStringLiteral("/cache/artwork/m1.jpg"), "not a picture");
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        // "Remove Poster" follows the file, whatever it holds.
        QVERIFY(visibleButton(sheet, QStringLiteral("Remove Poster")));
        // The placeholder also shows while a picture is still being decoded. Draining the pool and
        // then delivering the pending events makes sure that the check below sees the outcome and
        // not the wait.
        platform::utilityPool()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(sheet->posterView()->showsPlaceholder());
    }

    // The one test in which the probe can run: it gets a real clip at the movie's path and a link
    // to FFmpeg where the state looks for it.
    void technicalDetailsOfARealClip()
    {
        QVERIFY(QDir().mkpath(QFileInfo(moviePath()).path()));
        QVERIFY(test::makeClip(moviePath(), QStringLiteral("320x240")));
        QVERIFY(QDir().mkpath(AppStateTestAccess::runtimeFolder()));
        // Both steps come before the sheet is opened, because opening it is what starts the probe.
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/ffmpeg"), AppStateTestAccess::ffmpegPath()));
        loadHeat();
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        // The probe starts an external program, so it gets far longer than the default wait.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->model().technicalDetailsLoading, 30'000);
        QTRY_VERIFY(rowLabels(sheet).contains(QStringLiteral("Video codec")));
        QVERIFY(!shownChild(sheet, QStringLiteral("TechnicalDetailsLoading")));
        QCOMPARE(rowValue(sheet, QStringLiteral("Resolution")), QStringLiteral("320×240"));
        // Follows from the height of the clip: 320x240 gives "240p".
        QCOMPARE(rowValue(sheet, QStringLiteral("Quality")), QStringLiteral("240p"));
        QVERIFY2(rowValue(sheet, QStringLiteral("Video codec")).startsWith(QStringLiteral("h264")),
                 qPrintable(rowValue(sheet, QStringLiteral("Video codec"))));
        // Filename, File size, Duration, Genre and Director take places 0 to 4, so the technical
        // rows must fill 5 to 7, ahead of Audio.
        QCOMPARE(rowLabels(sheet).mid(5, 3), (QStringList{"Quality", "Resolution", "Video codec"}));
    }

    void anIdThatIsNoFileNameShowsNoPosterAndWritesNothing()
    {
        // Joined to the artwork folder, the id gives cache/artwork/../escape.jpg, which is
        // cache/escape.jpg and thus outside that folder.
        loadLibrary({{"../escape", QJsonObject{{"video", heatVideo(moviePath())}}}});
        // A real picture where the id would lead.
        QVERIFY(QDir().mkpath(backend() + QStringLiteral("/cache")));
        solidImage(backend() + QStringLiteral("/cache/escape.jpg"), Qt::red, "JPEG");
        // An answer is ready, so if the panel did open there would be a picture to write and the
        // snapshot would change.
        m_dialogs.answer = solidImage(m_root->filePath(QStringLiteral("chosen.png")), Qt::green, "PNG");
        // Taken after the library is loaded and the picture is in place, so any difference later
        // comes from the sheet.
        const QMap<QString, QByteArray> before = snapshot(data());

        MovieDetailSheet *sheet = openSheet(QStringLiteral("../escape"));
        QCOMPARE(shownTitle(sheet), QStringLiteral("Heat"));
        QAbstractButton *replace = visibleButton(sheet, QStringLiteral("Replace Poster…"));
        QVERIFY(replace && !replace->isEnabled());
        // click() does nothing on a disabled button; the empty list of titles and the unchanged
        // snapshot below confirm it.
        replace->click();
        QVERIFY(!visibleButton(sheet, QStringLiteral("Remove Poster")));
        // As with the undecodable poster, the check has to wait for any load that was started.
        platform::utilityPool()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(sheet->posterView()->showsPlaceholder());
        QCOMPARE(m_dialogs.titles, QStringList());
        QCOMPARE(snapshot(data()), before);
    }

    void theMovieFileIsShownInTheFileManager_data()
    {
        QTest::addColumn<bool>("fileManagerOnBus");
        QTest::newRow("a file manager answers") << true;
        QTest::newRow("none answers: the folder opens") << false;
    }

    void theMovieFileIsShownInTheFileManager()
    {
        QFETCH(bool, fileManagerOnBus);
        // Set before the click, as the sheet has to find out by then whether anyone answers on the
        // bus.
        m_desktop.setFileManagerPresent(fileManagerOnBus);
        loadHeat();
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        visibleButton(sheet, QStringLiteral("Show Movie in File Manager"))->click();
        if (fileManagerOnBus) {
            // The file manager gets the address of the file itself, fully encoded. The call
            // travels over the bus and is therefore polled.
            QTRY_COMPARE(m_desktop.fileManager.shownUris, QStringList{QUrl::fromLocalFile(moviePath()).toString(QUrl::FullyEncoded)});
            // With a file manager present the folder must not be opened as well.
            QCOMPARE(m_desktop.opened.urls, QList<QUrl>());
        } else {
            // The fallback asks for the folder that holds the movie, not for the file, which would
            // start a player. Neither needs to exist, as just the request is compared.
            QTRY_COMPARE(m_desktop.opened.urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(moviePath()).path())});
        }
    }

    void aMovieWithoutAFileHasNothingToShow()
    {
        QJsonObject video = heatVideo(QString());
        // The key is taken out and not merely left empty, as in an index entry that never had a
        // path. The button stays in view but cannot be used.
        video.remove(QStringLiteral("sourcePath"));
        loadLibrary({{"m1", QJsonObject{{"video", video}}}});
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        QAbstractButton *show = visibleButton(sheet, QStringLiteral("Show Movie in File Manager"));
        QVERIFY(show && !show->isEnabled());
    }

    // At the smallest window the sheet lies inside it with a margin, over the page dimmed, with
    // its header in view and its body scrolling down to the actions; the editor opened from it
    // lies inside the sheet with its buttons in view. Both follow the window when it grows.
    void theSheetsFitTheSmallestWindow()
    {
        loadHeat();
        test::showContent(*m_state, m_window, m_content);
        m_window->resize(900, 540);
        // The window system may apply a new size later, and the sheet is placed by the window's
        // size, so the test waits before opening it.
        QTRY_COMPARE(m_window->size(), QSize(900, 540));
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        // From 900 × 540 this leaves 852 × 492, starting at (24, 24); the sheet has to fit in
        // there with its frame.
        const QRect inside = m_window->rect().marginsRemoved(QMargins(24, 24, 24, 24));
        QVERIFY(inside.contains(frameIn(sheet, m_window.get())));
        auto *scrim = m_window->findChild<design::SheetScrim *>();
        QVERIFY(scrim && scrim->isVisible());
        QCOMPARE(scrim->geometry(), m_window->rect());
        for (const QString &title : {QStringLiteral("Edit Metadata…"), QStringLiteral("Done")})
            QVERIFY2(showsWhole(visibleButton(sheet, title)), qPrintable(title));

        auto *scroll = sheet->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // Without anything to scroll, the check of the last button below would prove nothing.
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QAbstractButton *reset = visibleButton(sheet, QStringLiteral("Reset to Scanned Metadata"));
        QVERIFY(reset);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        // Measured against the viewport, because a button scrolled out of view still counts as
        // visible and may even lie within the window's rectangle.
        const QRect resetInViewport(reset->mapTo(scroll->viewport(), QPoint(0, 0)), reset->size());
        QVERIFY(scroll->viewport()->rect().contains(resetInViewport));

        visibleButton(sheet, QStringLiteral("Edit Metadata…"))->click();
        MetadataEditorSheet *editor = sheet->metadataEditor();
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        // The editor is measured against the sheet and not the main window, with the same margin
        // of 24 on each side.
        QVERIFY(sheet->rect().marginsRemoved(QMargins(24, 24, 24, 24)).contains(frameIn(editor, sheet)));
        for (const QString &title : {QStringLiteral("Cancel"), QStringLiteral("Save Metadata")})
            QVERIFY2(showsWhole(visibleButton(editor, title)), qPrintable(title));
        auto *sheetScrim = sheet->findChild<design::SheetScrim *>();
        QVERIFY(sheetScrim && sheetScrim->isVisible());

        // A larger window gives both their full size back.
        m_window->resize(1440, 900);
        // Both sheets are still open here, so this also shows that they follow the window and do
        // not just take their size when opened.
        QTRY_COMPARE(sheet->size(), MovieDetailSheet::sheetSize);
        QVERIFY(m_window->rect().contains(frameIn(sheet, m_window.get())));
        QTRY_COMPARE(editor->size(), MetadataEditorSheet::sheetSize);
        // Closed from the inside out: the editor first, then the sheet that it belongs to. The
        // page must not stay dimmed afterwards.
        editor->reject();
        sheet->close();
        QTRY_VERIFY(!scrim->isVisible());
    }

    // Every action of the sheet that works reads as one: its title stands out from the paper
    // like text, in light and dark, the quieter "Remove Poster" and "Reset to Scanned Metadata"
    // too; only an action that cannot be taken is faded.
    void workingActionsDoNotLookDisabled_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void workingActionsDoNotLookDisabled()
    {
        QFETCH(bool, dark);
        platform::ColorScheme::instance().setForcedDark(dark);
        loadHeat();
        // Needed before the sheet opens, or "Remove Poster" would not be there to be measured.
        writeArtwork();
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        const QColor paper = design::OndrelPalette::current().paper;
        QStringList titles;
        for (design::BorderlessButton *button : sheet->findChildren<design::BorderlessButton *>()) {
            // A faded title is right for a button that cannot be used, so disabled ones are left
            // out of the measure.
            if (!button->isVisible() || !button->isEnabled())
                continue;
            titles << button->text();
            const qreal ratio = design::contrastRatio(button->textColor(), paper);
            // 4.5:1 is the usual minimum contrast for normal text; black on white reaches 21:1.
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(button->text()).arg(ratio)));
        }
        // The loop would also pass if it met no button at all, so the two quiet ones must be among
        // those measured.
        for (const QString &title : {QStringLiteral("Remove Poster"), QStringLiteral("Reset to Scanned Metadata")})
            QVERIFY2(titles.contains(title), qPrintable(titles.join(u',')));
    }

    // The editor's fields have the rounded border of the fields elsewhere: the corner of each
    // shows what lies behind it, not the border.
    void theEditorsFieldsAreRounded()
    {
        loadHeat();
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        visibleButton(sheet, QStringLiteral("Edit Metadata…"))->click();
        MetadataEditorSheet *editor = sheet->metadataEditor();
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QList<QWidget *> fields;
        for (QLineEdit *field : editor->findChildren<QLineEdit *>())
            fields << field;
        fields << editor->findChild<QPlainTextEdit *>();
        // Five single-line fields and the description. A field that is added or lost has to be
        // noticed, as the loop covers just those found.
        QCOMPARE(fields.size(), 6);
        for (QWidget *field : fields) {
            // Grabbed from the editor and not from the field, so that the picture holds what the
            // editor paints behind the rounded corner.
            const QImage picture = editor->grab(QRect(field->mapTo(editor, QPoint(0, 0)), field->size())).toImage();
            const QColor corner = picture.pixelColor(0, 0);
            // The middle of the top edge lies on the straight part of the border, away from both
            // corners.
            const QColor border = picture.pixelColor(picture.width() / 2, 0);
            // One pixel, three to the left of the field, stands for the background.
            const QColor behind = editor->grab(QRect(field->mapTo(editor, QPoint(-3, 0)), QSize(1, 1))).toImage().pixelColor(0, 0);
            QVERIFY2(corner != border, qPrintable(field->objectName() + corner.name() + border.name()));
            // Corner smoothing may mix in a little of the border, so a difference of up to 8 in
            // lightness, out of 255, is allowed.
            QVERIFY2(std::abs(corner.lightness() - behind.lightness()) <= 8,
                     qPrintable(field->objectName() + corner.name() + behind.name()));
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Saves pictures of the full sheet, the editor and the sheet of a sparse movie, in both looks.
    // The waits before each picture matter, or it would catch a half-updated sheet.
    void screenshots()
    {
        QFETCH(bool, dark);
        platform::ColorScheme::instance().setForcedDark(dark);
        loadHeat();
        QVERIFY(QDir().mkpath(backend() + QStringLiteral("/cache/artwork")));
        QImage artwork(400, 600, QImage::Format_RGB32);
        // A gradient from (40, 60, 140) at the top left to (159, 126, 66) at the bottom right, so
        // scaling and cropping can be seen in the picture.
        for (int y = 0; y < artwork.height(); ++y)
            for (int x = 0; x < artwork.width(); ++x)
                artwork.setPixel(x, y, qRgb(40 + y / 5, 60 + x / 6, 140 - y / 8));
        QVERIFY(artwork.save(backend() + QStringLiteral("/cache/artwork/m1.jpg"), "JPEG"));
        QHash<QString, MovieTechnicalInfo> info{
            {QStringLiteral("m1"), {QStringLiteral("h264 (High)"), QStringLiteral("1920×1080"), QStringLiteral("1080p")}}};
        // Published before the sheet opens, so it shows technical rows without a probe having to
        // run.
        AppStateTestAccess::publish(m_state->movieTechnicalInfo, info);
        MovieDetailSheet *sheet = openSheet(QStringLiteral("m1"));
        // The poster arrives after the sheet does; a picture taken now could still show the
        // placeholder.
        QTRY_VERIFY(!sheet->posterView()->showsPlaceholder());
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        saveScreenshot(sheet, QStringLiteral("movie-detail-") + scheme);

        visibleButton(sheet, QStringLiteral("Edit Metadata…"))->click();
        QVERIFY(sheet->metadataEditor());
        QVERIFY(QTest::qWaitForWindowExposed(sheet->metadataEditor()));
        saveScreenshot(sheet->metadataEditor(), QStringLiteral("metadata-editor-") + scheme);

        sheet->metadataEditor()->reject();

        // Without a poster, cast and description, while the probe runs.
        AppStateTestAccess::publish(m_state->movieTechnicalInfo, QHash<QString, MovieTechnicalInfo>());
        // Changes a copy and publishes it as the whole library. The id stays the same, so the open
        // sheet keeps its movie and just loses the two sections.
        LibraryMovie bare = m_state->libraryMovies().constFirst();
        bare.cast.clear();
        bare.description.clear();
        AppStateTestAccess::publish(m_state->libraryMovies, QList<LibraryMovie>{bare});
        QVERIFY(QFile::remove(backend() + QStringLiteral("/cache/artwork/m1.jpg")));
        // Deleting the file changes nothing in the state, so the revision is raised to make the
        // sheet look at the artwork again. The file has to be gone before that.
        AppStateTestAccess::publish(m_state->themeRenderRevision, m_state->themeRenderRevision() + 1);
        QTRY_VERIFY(sheet->posterView() && sheet->posterView()->showsPlaceholder());
        // The poster and the sections may be updated at different moments, so both are awaited
        // before the last picture.
        QTRY_VERIFY(!shownChild(sheet, QStringLiteral("CastSection")));
        saveScreenshot(sheet, QStringLiteral("movie-detail-bare-") + scheme);
    }
};

// The .moc file is included after this because the class with Q_OBJECT is defined in a .cpp file,
// and its generated code needs to see that definition.
ONDREL_TEST_MAIN(TestMovieDetailSheet)
#include "tst_MovieDetailSheet.moc"
