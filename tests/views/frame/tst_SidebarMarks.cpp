/*
 * Checks that the small coloured marks in the sidebar, the server dot and the emblem, can be told
 * from the paper behind them and that the dot's two states can be told apart. showWindow() sets
 * the scheme, the theme and the server state in turn and then opens the window. The dot's colour
 * is sampled from a grab of that window, while the emblem's is asked of the widget, and both are
 * measured against the active palette's paper.
 */
#include "design/Contrast.h"
#include "design/OndrelPalette.h"
#include "design/VeskEmblem.h"
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/ViewFixtures.h"
#include "views/frame/ContentView.h"
#include "views/frame/SidebarView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>

using namespace ondrel;
using design::OndrelPalette;
using platform::ColorScheme;

namespace {

// A theme whose dark accent is a deep green close to its dark paper.
QByteArray mossThemeFile()
{
    // Each entry gives a role, its light colour and its dark colour. The dark accent #2f4a40 on
    // the dark paper #1e2622 reaches only about 1.6:1, so a mark drawn in the unadjusted accent
    // would miss the 3:1 that the test asks for.
    return test::themeLibraryFile(test::themeObject(QStringLiteral("moss"), QStringLiteral("Moss"), QStringLiteral("#3b6e5a"),
                                                    {{"wood", "#e4dccb", "#171c19"},
                                                     {"grain", "#6b5b45", "#9c8f7a"},
                                                     {"paper", "#f7f3e8", "#1e2622"},
                                                     {"accent", "#3b6e5a", "#2f4a40"},
                                                     {"secondary", "#56625b", "#93a39a"},
                                                     {"grid", "#dcd6c8", "#29332e"},
                                                     {"line", "#c9cbbf", "#34423b"},
                                                     {"strongLine", "#8f958a", "#56665d"},
                                                     {"highlight", "#dfe8df", "#26342d"},
                                                     {"ink", "#26332d", "#e3ebe5"}}));
}

} // namespace

class TestSidebarMarks : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    ContentView *m_content = nullptr;

    // The scheme, theme and server state are set before the window opens, so its first drawing
    // already has them. A themed call needs m_root to exist, as the theme file is written there.
    void showWindow(bool dark, bool themed, bool running)
    {
        ColorScheme::instance().setForcedDark(dark);
        if (themed) {
            const QString path = m_root->filePath(QStringLiteral("moss.json"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(mossThemeFile());
            // Closing flushes the buffered bytes, so the import reads a complete file.
            file.close();
            m_state->importVeskTheme(path);
            // Importing is expected to activate the theme as well; if it did not, the themed rows
            // would quietly measure the standard colours.
            QCOMPARE(m_state->activeVeskThemeID(), QStringLiteral("moss"));
        }
        // Sets the published value directly, so no server has to run for the running dot to show.
        AppStateTestAccess::publish(m_state->serverRunning, running);
        test::showContent(*m_state, m_window, m_content);
        QTRY_COMPARE(OndrelPalette::current().dark, dark);
    }

    // The server dot as it is drawn: the middle of the 8-point circle is solid.
    QColor drawnDot() const
    {
        // Found by object name, so renaming the dot breaks this lookup. The invalid colour
        // returned when there is none is caught by the isValid() checks in the tests.
        auto *dot = m_content->sidebar()->findChild<QWidget *>(QStringLiteral("serverDot"));
        if (!dot)
            return {};
        // The dot's centre is translated into window coordinates because the grab covers the whole
        // window, which also captures the dot together with what lies behind it.
        return m_window->grab().toImage().pixelColor(dot->mapTo(m_window.get(), dot->rect().center()));
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        platform::Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        // The stored theme keys are removed before AppState is built, so that a theme imported by
        // an earlier row cannot carry over into one that expects the standard colours.
        platform::SettingsStore settings;
        for (QLatin1StringView key : {keys::importedThemes, keys::activeThemeID, keys::webFollowsVeskTheme})
            settings.remove(key);
        settings.sync();
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
    }

    void cleanup()
    {
        // The window goes first because it shows the state.
        m_window.reset();
        m_state.reset();
        platform::Paths::setDataFolderOverride({});
    }

    // Marks carry meaning on their own (the server's state, the brand), so each stands out from the
    // paper it lies on by at least the 3:1 that non-text marks need, in both schemes and with themes.
    void marksStandOutFromThePaper_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("themed");
        QTest::addColumn<QString>("mark");
        // Two schemes, with and without the theme, times three marks give twelve rows, with tags
        // such as "dark themed stopped dot".
        for (bool dark : {false, true}) {
            for (bool themed : {false, true}) {
                for (const char *mark : {"running dot", "stopped dot", "emblem green"}) {
                    const QString tag = QStringLiteral("%1%2 %3").arg(dark ? "dark" : "light", themed ? " themed" : "", mark);
                    QTest::newRow(qPrintable(tag)) << dark << themed << QString::fromLatin1(mark);
                }
            }
        }
    }

    void marksStandOutFromThePaper()
    {
        QFETCH(bool, dark);
        QFETCH(bool, themed);
        QFETCH(QString, mark);
        // The server counts as running for the running dot alone; the stopped dot and the emblem
        // are measured with it stopped.
        showWindow(dark, themed, mark == QStringLiteral("running dot"));
        // Read after showWindow(), which has waited for the palette to take on the requested
        // scheme.
        const QColor paper = OndrelPalette::current().paper;

        QColor drawn;
        if (mark == QStringLiteral("emblem green")) {
            // The emblem's loop, lower wave and dots are drawn in its green.
            auto *emblem = m_content->sidebar()->findChild<design::VeskEmblem *>();
            QVERIFY(emblem);
            drawn = emblem->colors().green;
        } else {
            drawn = drawnDot();
        }
        QVERIFY(drawn.isValid());
        const qreal contrast = design::contrastRatio(drawn, paper);
        QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(drawn.name(), paper.name()).arg(contrast, 0, 'f', 2)));
    }

    // Raising a mark to 3:1 must not make the two server states look alike.
    void runningAndStoppedDotsDiffer_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void runningAndStoppedDotsDiffer()
    {
        QFETCH(bool, dark);
        showWindow(dark, false, true);
        const QColor runningColour = drawnDot();
        QVERIFY(runningColour.isValid());
        // The state changes in the open window, so this also covers the dot being redrawn and not
        // just its colour at first show.
        AppStateTestAccess::publish(m_state->serverRunning, false);
        // Every poll takes a new grab, until the dot no longer has the running colour.
        QTRY_VERIFY(drawnDot() != runningColour);
        // Saturation runs from 0 to 1 and is 0 for a pure grey. The margin of 0.1 means that two
        // dots differing in brightness alone do not pass.
        const QColor stoppedColour = drawnDot();
        // The running dot keeps the accent's hue; the stopped one is a grey.
        QVERIFY2(runningColour.hsvSaturationF() > stoppedColour.hsvSaturationF() + 0.1,
                 qPrintable(runningColour.name() + QStringLiteral(" vs ") + stoppedColour.name()));
    }
};

ONDREL_TEST_MAIN(TestSidebarMarks)
#include "tst_SidebarMarks.moc"
