/*
 * Measures the contrast of the texts on every screen and in the sidebar against the palette's
 * paper. The test picks a scheme, optionally imports a theme with faint colours, fills the state
 * with sample data and opens the window, then selects one section after another. illegibleTexts()
 * walks the labels and borderless buttons of each part and returns a line for each one that falls
 * short. The lines are gathered and asserted once at the end, so a single run reports the failures
 * of all sections.
 */
#include "design/BorderlessButton.h"
#include "design/Contrast.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/ViewFixtures.h"
#include "views/frame/ContentView.h"

#include <QLabel>
#include <QMainWindow>

using namespace ondrel;
using design::OndrelPalette;
using platform::ColorScheme;
using platform::Paths;

namespace {

// The guidelines' level AA for text.
constexpr qreal textContrast = 4.5;

// A theme whose text colours are too faint for its papers, in both appearances.
QJsonObject faintTheme()
{
    // Each entry gives a role, its light colour and its dark colour. The ink reaches about 3:1 on
    // the light paper and about 2:1 on the dark one, so both imported rows fail if the theme's ink
    // is used for text as it stands.
    return test::themeObject(QStringLiteral("faint"), QStringLiteral("Faint"), QStringLiteral("#9fd4c0"),
                             {{"wood", "#e4dccb", "#1e1e1e"},
                              {"grain", "#b8ab92", "#3a3a3a"},
                              {"paper", "#f6f1e4", "#2b2b2b"},
                              {"accent", "#9fd4c0", "#1f3b33"},
                              {"secondary", "#b4ada0", "#4a4a4a"},
                              {"grid", "#e0d8c8", "#333333"},
                              {"line", "#d8d0c0", "#3c3c3c"},
                              {"strongLine", "#c0b8a8", "#4c4c4c"},
                              {"highlight", "#c9c2b0", "#505050"},
                              {"ink", "#8c8c8c", "#5a5a5a"}});
}

// What each screen shows in a library that runs: movies, folders (one missing), viewers, a
// healthy index and messages, so that green, orange and secondary text all appear.
void fillState(AppState &state, const QString &presentFolder)
{
    // Writes the published values directly, so neither a server nor a library scan is needed. The
    // five movies match the count in the status text below.
    QList<LibraryMovie> movies;
    for (int i = 0; i < 5; ++i) {
        LibraryMovie movie;
        movie.id = QString::number(i);
        movie.title = QStringLiteral("Harbour Lights %1").arg(i);
        movie.year = QStringLiteral("2004");
        movies << movie;
    }
    AppStateTestAccess::publish(state.isStartingUp, false);
    AppStateTestAccess::publish(state.serverRunning, true);
    AppStateTestAccess::publish(state.libraryMovies, movies);
    AppStateTestAccess::publish(state.backendStatusText, QStringLiteral("Running • 5 movies"));
    // This path is never created; the availability list below marks it as missing, so that the
    // folder warning has something to show.
    const QString missing = presentFolder + QStringLiteral("/gone");
    AppStateTestAccess::publish(state.selectedMovieFolders, QStringList{presentFolder, missing});
    AppStateTestAccess::publish(state.folderAvailability,
                                QList<FolderAvailability>{{presentFolder, true}, {missing, false}});
    AppStateTestAccess::publish(state.lanIPAddress, QStringLiteral("192.168.1.20"));
    AppStateTestAccess::publish(state.viewerAccounts, QList<ViewerAccount>{{QStringLiteral("orchard"), false}});
    AppStateTestAccess::publish(state.libraryHealthSummary, QStringLiteral("Library looks healthy"));
    AppStateTestAccess::publish(state.diagnosticsMessage, QStringLiteral("Library cache cleared."));
    AppStateTestAccess::publish(state.remoteActionMessage, QStringLiteral("Enter your DuckDNS name."));
    // Marks the remote message as an error, so that it appears in its error form rather than as a
    // plain notice.
    AppStateTestAccess::publish(state.remoteActionIsError, true);
}

} // namespace

class TestTextContrast : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    ContentView *m_content = nullptr;

    // Handles what a change of state or selection has queued. The second pass picks up whatever
    // the first one left behind.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Each text shown in `root` whose colour is below the contrast on the paper.
    static QStringList illegibleTexts(QWidget *root, const QString &where)
    {
        // The paper is read at the time of the call, so the wanted palette has to be active
        // already. Every text is measured against this one colour.
        const QColor paper = OndrelPalette::current().paper;
        QStringList found;
        const auto check = [&](const QString &text, const QColor &color) {
            const qreal ratio = design::contrastRatio(color, paper);
            // A ratio of exactly 4.5 passes. The message carries the place, the first 40
            // characters and both colours, which is enough to find the text without a debugger.
            if (ratio < textContrast)
                found << QStringLiteral("%1: “%2” in %3 on %4 is %5:1")
                             .arg(where, text.left(40), color.name(QColor::HexArgb), paper.name())
                             .arg(ratio, 0, 'f', 2);
        };
        for (QLabel *label : root->findChildren<QLabel *>()) {
            // Visibility is taken relative to the root, so labels on hidden parts of a screen are
            // left out. Disabled and blank labels are skipped too: the contrast guideline exempts
            // inactive controls, and a blank label has nothing to read. The Active group is named
            // so that the result does not depend on whether the test window has the focus.
            if (label->isVisibleTo(root) && label->isEnabled() && !label->text().trimmed().isEmpty())
                check(label->text(), label->palette().color(QPalette::Active, QPalette::WindowText));
        }
        // These buttons report their text colour themselves through textColor(), so it is asked
        // for there and not looked up in the widget palette.
        for (design::BorderlessButton *button : root->findChildren<design::BorderlessButton *>()) {
            if (button->isVisibleTo(root) && button->isEnabled())
                check(button->text(), button->textColor());
        }
        return found;
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        platform::SettingsStore settings;
        // Done before AppState is built, so that the theme an imported row has stored does not
        // reach a later row.
        for (QLatin1StringView key : {keys::importedThemes, keys::activeThemeID, keys::webFollowsVeskTheme})
            settings.remove(key);
        settings.sync();
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
    }

    void cleanup()
    {
        // The window goes before the state it shows, and the pointer into it is cleared along with
        // it.
        m_window.reset();
        m_content = nullptr;
        m_state.reset();
        // The scheme and the active palette belong to the process and not to this object, so they
        // are put back by hand; otherwise a dark or imported row would leave its colours to the
        // next one.
        ColorScheme::instance().setForcedDark(false);
        OndrelPalette::activate(std::nullopt, false);
        Paths::setDataFolderOverride({});
    }

    // Every text on every screen and in the sidebar reaches 4.5:1 on the paper it lies on, in
    // light, dark, and an imported theme whose own text colours are too faint to read.
    void everyTextOnEveryScreenIsLegible_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("imported");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("imported, light") << false << true;
        QTest::newRow("imported, dark") << true << true;
    }

    void everyTextOnEveryScreenIsLegible()
    {
        QFETCH(bool, dark);
        QFETCH(bool, imported);
        ColorScheme::instance().setForcedDark(dark);
        // Importing before the window opens means the screens are built with the theme's colours.
        if (imported) {
            const QString path = m_root->filePath(QStringLiteral("faint.json"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(test::themeLibraryFile(faintTheme()));
            file.close();
            m_state->importVeskTheme(path);
            QCOMPARE(m_state->activeVeskThemeID(), QStringLiteral("faint"));
        }
        const QString folder = m_root->filePath(QStringLiteral("films"));
        // The folder really exists on disk, in line with the available entry that fillState()
        // publishes for it.
        QVERIFY(QDir().mkpath(folder));
        fillState(*m_state, folder);
        test::showContent(*m_state, m_window, m_content);
        settle();
        // Confirms the scheme before anything is measured; in the wrong one the ratios would
        // belong to another row.
        QCOMPARE(OndrelPalette::current().dark, dark);

        // The sidebar stays in place while the sections change, so it is measured once, ahead of
        // the loop.
        QStringList illegible = illegibleTexts(m_content->sidebarPanel(), QStringLiteral("sidebar"));
        for (Section section : Section::allCases()) {
            m_state->setSelection(section);
            settle();
            // Asked for again after each selection, since the detail area then shows another
            // screen and an earlier pointer may no longer be valid.
            QWidget *screen = m_content->detailScreen();
            QVERIFY(screen);
            illegible << illegibleTexts(screen, section.rawValue());
        }
        QVERIFY2(illegible.isEmpty(), qPrintable(illegible.join(u'\n')));
    }
};

ONDREL_TEST_MAIN(TestTextContrast)
#include "tst_TextContrast.moc"
