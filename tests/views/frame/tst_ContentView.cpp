#include "design/OndrelButton.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPage.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/VeskEmblem.h"
#include "design/VeskWoodBackground.h"
#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/ColorScheme.h"
#include "platform/Paths.h"
#include "platform/Symbols.h"
#include "platform/Typography.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/ViewFixtures.h"
#include "views/frame/AboutView.h"
#include "views/frame/ContentView.h"
#include "views/frame/SidebarView.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace ondrel;
using design::OndrelPalette;
using platform::ColorScheme;
using platform::Paths;

namespace {

QString screenshotFolder()
{
    // The tests run from <build>/tests; the pictures go to <build>/screenshots.
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    QDir().mkpath(folder);
    return folder;
}

// A failed save ends only this helper, but the test is still marked as failed. The path is logged
// only when the picture was really written.
void saveScreenshot(const QPixmap &picture, const QString &name)
{
    const QString path = screenshotFolder() + u'/' + name + QStringLiteral(".png");
    QVERIFY2(picture.save(path), qPrintable(path));
    qInfo("screenshot: %s", qPrintable(path));
}

// Needs an exact match of the whole text and a label that is visible, which in Qt requires its
// window and every parent to be shown as well. The root must not be null.
bool showsLabel(QWidget *root, const QString &text)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisible() && label->text() == text)
            return true;
    }
    return false;
}

// The desktop portal's settings, as far as the colour scheme goes.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // 1 prefers dark, 2 prefers light and 0 has no preference. It starts at 1 so that the first
    // answer differs from the light palette the application would fall back on.
    uint scheme = 1;

public slots:
    // The slot name is also the method name on the bus, so it has to keep its capital letter.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        // Any other setting gets an empty text in the same double wrapping, so the caller receives
        // a reply of the usual shape and not an error.
        if (group != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        // The portal answers a variant inside a variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

signals:
    // The value is wrapped once here, unlike the answer of Read(), which is wrapped twice.
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

} // namespace

class TestContentView : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    ContentView *m_content = nullptr;

    // Colours, themes and state set before this call are already in the first frame; anything set
    // later has to arrive through a redraw or a rebuild.
    void show()
    {
        test::showContent(*m_state, m_window, m_content);
    }

    // Takes the way through a real library file instead of setting the theme in the state. The
    // import must also make the theme active, which the last check confirms.
    void importTheme()
    {
        const QString path = m_root->filePath(QStringLiteral("harbour.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(test::themeLibraryFile(test::harbourTheme(QStringLiteral("Weave"))));
        // Closing writes out the buffered data; without it the import could read an incomplete
        // file.
        file.close();
        m_state->importVeskTheme(path);
        QCOMPARE(m_state->activeVeskThemeID(), QStringLiteral("harbour"));
    }

    // Waits for the queued redraw that follows a change.
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }

    QProcess m_bus;
    // Registered on the bus by its address, so it has to live until the portal connection is
    // closed in cleanupTestCase().
    FakeSettingsPortal m_portal;

private slots:
    // A private session bus with a portal that prefers dark, before anything asks for the scheme.
    void initTestCase()
    {
        // Without forking, the daemon stays the direct child of this process, so terminate()
        // reaches it. The last option makes it print its address to standard output.
        m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        QVERIFY(m_bus.waitForStarted());
        // Waits for a whole line, so that half an address is never read.
        QTRY_VERIFY(m_bus.canReadLine());
        const QByteArray address = m_bus.readLine().trimmed();
        // Qt looks at this variable when the session bus is first used and then keeps that
        // connection, so it has to be set before any code asks for the bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // A named connection of its own lets the portal talk to the application over the bus, as a
        // separate process would.
        QDBusConnection portal = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("portal"));
        QVERIFY(portal.isConnected());
        QVERIFY(portal.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &m_portal,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        // The name is claimed after the object is registered, so nobody can find the service
        // before it is able to answer.
        QVERIFY(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // The connection is closed while its bus is still running. Waiting for the daemon keeps
    // QProcess from being destroyed with a live child.
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    void theDesktopsColourSchemeIsFollowed()
    {
        ColorScheme &scheme = ColorScheme::instance();
        // Takes back the light scheme that init() forced; from here on the portal decides.
        scheme.setForcedDark(std::nullopt);
        // The portal lives in this same thread and answers only while events are handled, so the
        // test has to wait in a loop that runs them.
        QTRY_VERIFY(scheme.isDark());

        // Replaces the state from init(), which was built while light was still forced.
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
        show();
        QTRY_VERIFY(OndrelPalette::current().dark);
        // A QPointer turns null when the old frame is deleted. A plain pointer could happen to
        // equal a new frame placed at the same address, and the rebuild would go unnoticed.
        const QPointer<QWidget> frame = m_content->frame();

        const auto announce = [this](uint value) {
            // Stored before the signal goes out, so a Read() that follows the announcement gives
            // the same answer.
            m_portal.scheme = value;
            emit m_portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                         QDBusVariant(value));
        };
        announce(2); // prefer light
        QTRY_VERIFY(!scheme.isDark());
        QTRY_VERIFY(!OndrelPalette::current().dark);
        QTRY_VERIFY(m_content->frame() != frame.data());
        announce(1);
        QTRY_VERIFY(scheme.isDark());
        announce(0); // no preference: the application palette decides, which is light here
        QTRY_VERIFY(!scheme.isDark());
        m_window.reset();
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        // A new data folder does not clear the settings store, so the theme keys are removed here;
        // otherwise a theme from an earlier test could still be active.
        platform::SettingsStore settings;
        for (QLatin1StringView key : {keys::importedThemes, keys::activeThemeID, keys::webFollowsVeskTheme})
            settings.remove(key);
        // Written out before AppState is constructed, so that it starts without these keys.
        settings.sync();
        ColorScheme::instance().setForcedDark(false);
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
    }

    void cleanup()
    {
        m_window.reset();
        m_state.reset();
        Paths::setDataFolderOverride({});
    }

    void theFrameIsLaidOutAsDesigned()
    {
        show();
        // The frame is built from a queued event, so it may not exist yet when show() returns.
        QTRY_VERIFY(m_content->frame());
        design::OndrelPanel *sidebar = m_content->sidebarPanel();
        design::OndrelPanel *detail = m_content->detailPanel();
        QCOMPARE(sidebar->geometry(), QRect(18, 18, 262, m_content->height() - 36));
        // The left edge is 18 + 262 + 16 = 296, and the fixed parts add up to 314. In a content
        // 1000 wide the panel is 686 wide and ends at 982, leaving the same 18 on the right.
        QCOMPARE(detail->geometry(), QRect(18 + 262 + 16, 18, m_content->width() - 18 - 262 - 16 - 18,
                                           m_content->height() - 36));
        QCOMPARE(sidebar->look().cornerRadius, 20.0);
        QCOMPARE(detail->look().cornerRadius, 24.0);
        QCOMPARE(detail->look().shadowOffset, QPointF(0, 9));
        QCOMPARE(detail->look().shadowRadius, 20.0);
        QCOMPARE(sidebar->look().shadowOffset, QPointF(0, 8));

        QStringList titles;
        for (SidebarRow *row : m_content->sidebar()->rows())
            titles << row->text();
        // Setup and Settings are sections as well but have no row; Settings is reached through the
        // button below.
        QCOMPARE(titles, QStringList({"Overview", "Library", "External", "Users", "Remote Access", "Diagnostics"}));
        QVERIFY(showsLabel(m_content->sidebar(), QStringLiteral("Ondrel")));
        QVERIFY(showsLabel(m_content->sidebar(), QStringLiteral("Personal media server")));
        QVERIFY(showsLabel(m_content->sidebar(), QStringLiteral("Server stopped")));
        QVERIFY(showsLabel(m_content->sidebar(), QStringLiteral("Not started")));
        const auto emblems = m_content->sidebar()->findChildren<design::VeskEmblem *>();
        QCOMPARE(emblems.size(), 1);
        QCOMPARE(emblems.first()->emblemSize(), 56.0);
        // The rows come first, the Settings button and the server card at the bottom.
        const auto buttons = m_content->sidebar()->findChildren<design::OndrelButton *>();
        // The sidebar rows are not of this button type, so the Settings button is the only one
        // found. The click test further down relies on that.
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("Settings"));
        QCOMPARE(buttons.first()->symbol(), QStringLiteral("gearshape"));
        // More than 12 pixels have to lie between the last row and the button, which shows that
        // the two are set apart and do not simply follow each other.
        QVERIFY(buttons.first()->geometry().top() > m_content->sidebar()->rows().last()->geometry().bottom() + 12);
        QCOMPARE(buttons.first()->width(), m_content->sidebar()->rows().first()->width());
    }

    void selectionChoosesTheScreenAndTheRow_data()
    {
        QTest::addColumn<int>("selection"); // -1: none
        QTest::addColumn<QString>("screenTitle");
        QTest::addColumn<QString>("highlightedRow"); // empty: none
        QTest::newRow("none") << -1 << "Overview" << "";
        // Rows come from the list of sections itself, so a new section is tested at once and fails
        // until its title and row follow the rules below.
        for (Section section : Section::allCases()) {
            const bool hasRow = section != Section::setup && section != Section::settings;
            // The Library screen's title names what it holds; Setup's says what to do.
            const QString title = section == Section::library ? QStringLiteral("Movie Library")
                                  : section == Section::setup ? QStringLiteral("Set Up Ondrel")
                                                              : section.rawValue();
            QTest::newRow(qPrintable(section.rawValue()))
                << int(section) << title << (hasRow ? section.rawValue() : QString());
        }
    }

    void selectionChoosesTheScreenAndTheRow()
    {
        QFETCH(int, selection);
        QFETCH(QString, screenTitle);
        QFETCH(QString, highlightedRow);
        show();
        // The table holds the section as a plain number, with -1 for none, and it is turned back
        // into a section here.
        m_state->setSelection(selection < 0 ? std::nullopt : std::optional<Section>(static_cast<Section::Case>(selection)));
        // Collects every highlighted row and not just the first, so two rows lit at the same time
        // would fail as well.
        const auto highlighted = [this] {
            QStringList titles;
            for (SidebarRow *row : m_content->sidebar()->rows()) {
                if (row->isSelectedRow())
                    titles << row->text();
            }
            return titles;
        };
        // No highlight has to be an empty list, not a list holding one empty text. With no
        // selection the Overview screen is shown, yet its row stays unlit.
        QTRY_COMPARE(highlighted(), highlightedRow.isEmpty() ? QStringList() : QStringList{highlightedRow});
        QTRY_VERIFY(showsLabel(m_content->detailScreen(), screenTitle));
    }

    void rowsAndTheSettingsButtonSelect()
    {
        show();
        QTRY_VERIFY(m_content->sidebar());
        // Counted from zero in the order Overview, Library, External, Users.
        SidebarRow *users = m_content->sidebar()->rows().at(3);
        QTest::mouseClick(users, Qt::LeftButton);
        // The selection has already changed when the click returns, while the screen follows with
        // a later redraw and has to be waited for.
        QCOMPARE(m_state->selection(), std::optional<Section>(Section::users));
        QTest::mouseClick(m_content->sidebar()->findChild<design::OndrelButton *>(), Qt::LeftButton);
        QCOMPARE(m_state->selection(), std::optional<Section>(Section::settings));
        QTRY_VERIFY(showsLabel(m_content->detailScreen(), QStringLiteral("Settings")));
    }

    void theServerCardFollowsTheServer()
    {
        show();
        AppStateTestAccess::publish(m_state->serverRunning, true);
        // The text is long on purpose: it cannot fit in two lines of the narrow sidebar, so it has
        // to be cut.
        AppStateTestAccess::publish(m_state->backendStatusText,
                                    QStringLiteral("Running • 12 movies • scanning the library folders of this "
                                                   "computer, which takes a while on a slow network disk"));
        QTRY_VERIFY(showsLabel(m_content->sidebar(), QStringLiteral("Server running locally")));
        auto *status = m_content->sidebar()->findChild<design::ClampedLabel *>();
        QVERIFY(status);
        const QStringList lines = status->visibleLines(status->width());
        QCOMPARE(lines.size(), 2);
        // The character is the ellipsis that marks the cut.
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        // The label must be exactly two lines high, so a long status cannot push the sidebar
        // apart. The height is right only after the layout has run again.
        QTRY_COMPARE(status->height(), 2 * QFontMetrics(status->font()).lineSpacing());
    }

    void aNewThemeRevisionRebuildsTheWholeContent()
    {
        show();
        m_state->setSelection(Section::users);
        QTRY_VERIFY(showsLabel(m_content->detailScreen(), QStringLiteral("Users")));
        // Three pointers into the old content show later that all of it was really deleted and not
        // just hidden.
        const QPointer<QWidget> frame = m_content->frame();
        const QPointer<QWidget> screen = m_content->detailScreen();
        const QPointer<SidebarView> sidebar = m_content->sidebar();
        importTheme();
        QTRY_VERIFY(m_content->frame() != frame.data());
        // Deletion may come after the new frame is in place, so it gets a wait of its own.
        QTRY_VERIFY(!frame && !screen && !sidebar);
        // The selection is kept in the state and not in the widgets, so the rebuilt content opens
        // on the same screen.
        QVERIFY(showsLabel(m_content->detailScreen(), QStringLiteral("Users")));
        QCOMPARE(OndrelPalette::current().wood.name(), QStringLiteral("#c9d6df"));
        QCOMPARE(OndrelPalette::current().backgroundTexture, QStringLiteral("weave"));

        // An empty ID drops the imported theme, and the palette must then equal the built-in light
        // one in full.
        m_state->selectVeskTheme(QString());
        QTRY_COMPARE(OndrelPalette::current(), OndrelPalette(false));
    }

    void switchingLightAndDarkRebuildsWithNewShadows()
    {
        show();
        const QPointer<QWidget> frame = m_content->frame();
        // The small tolerance covers the rounding of stored colours: in eight bits 0.10 becomes
        // 26/255, about 0.102.
        QVERIFY(std::abs(m_content->sidebarPanel()->look().shadowColor.alphaF() - 0.10f) < 0.005f);
        ColorScheme::instance().setForcedDark(true);
        QTRY_VERIFY(m_content->frame() != frame.data());
        QVERIFY(OndrelPalette::current().dark);
        QVERIFY(std::abs(m_content->sidebarPanel()->look().shadowColor.alphaF() - 0.22f) < 0.005f);
        QVERIFY(std::abs(m_content->detailPanel()->look().shadowColor.alphaF() - 0.22f) < 0.005f);
        QCOMPARE(m_content->frame()->palette().color(QPalette::WindowText), OndrelPalette(true).text().primary);
    }

    void theAboutSheetComesAndGoesWithTheFlag()
    {
        show();
        m_state->setSelection(Section::library);
        m_state->setShowAbout(true);
        QTRY_VERIFY(m_content->aboutSheet() && m_content->aboutSheet()->isVisible());
        AboutView *about = m_content->aboutSheet();
        // The sheet belongs to the window and not to the frame, which is why it can outlive a
        // rebuild of the content.
        QCOMPARE(about->parentWidget(), m_window.get());
        QCOMPARE(about->windowModality(), Qt::WindowModal);
        QCOMPARE(about->size(), QSize(410, 320));
        QVERIFY(showsLabel(about, QStringLiteral("Your personal movie library, anywhere.")));
        QVERIFY(showsLabel(about, QStringLiteral("Vesk personal media server")));
        QTRY_VERIFY(showsLabel(m_content->detailScreen(), QStringLiteral("Movie Library")));

        // A rebuild of the content leaves the sheet open.
        importTheme();
        QTRY_VERIFY(OndrelPalette::current().wood.name() == QStringLiteral("#c9d6df"));
        settle();
        // The same object has to be there, not a new sheet opened in place of the old one.
        QCOMPARE(m_content->aboutSheet(), about);
        QVERIFY(about->isVisible());

        // Closing from the sheet's own side has to clear the flag in the state, and the sheet
        // itself goes after that.
        QTest::keyClick(about, Qt::Key_Return);
        QTRY_VERIFY(!m_state->showAbout());
        QTRY_VERIFY(!m_content->aboutSheet());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("themed");
        QTest::newRow("light") << false << false;
        QTest::newRow("dark") << true << false;
        QTest::newRow("light-themed") << false << true;
        QTest::newRow("dark-themed") << true << true;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(bool, themed);
        // Scheme, theme and server state are set before the window is built, so the picture does
        // not depend on a rebuild having finished.
        ColorScheme::instance().setForcedDark(dark);
        if (themed)
            importTheme();
        AppStateTestAccess::publish(m_state->backendStatusText, QStringLiteral("Running • 3 movies"));
        AppStateTestAccess::publish(m_state->serverRunning, true);
        show();
        settle();
        const OndrelPalette &palette = OndrelPalette::current();
        QCOMPARE(palette.dark, dark);
        const QImage picture = m_window->grab().toImage();
        saveScreenshot(QPixmap::fromImage(picture), QStringLiteral("window-%1").arg(QTest::currentDataTag()));

        // The background between the panels is the wood; the panels are paper.
        const QPoint contentOrigin = m_content->mapTo(m_window.get(), QPoint(0, 0));
        // x is 288, the middle of the 16 pixel gap between the panels. The tolerance is wider than
        // for paper because the wood carries a texture.
        const QColor between = picture.pixelColor(contentOrigin + QPoint(18 + 262 + 8, 300));
        QVERIFY2(std::abs(between.red() - palette.wood.red()) < 18 && std::abs(between.blue() - palette.wood.blue()) < 18,
                 qPrintable(between.name()));
        // x is 149, halfway across the sidebar. The spot has to stay free of rows and text, so a
        // change to the sidebar's layout may mean moving it.
        const QColor paper = picture.pixelColor(contentOrigin + QPoint(18 + 131, 450));
        QVERIFY2(std::abs(paper.red() - palette.paper.red()) < 12 && std::abs(paper.blue() - palette.paper.blue()) < 12,
                 qPrintable(paper.name()));
        const QColor detailPaper = picture.pixelColor(contentOrigin + QPoint(700, 600));
        QVERIFY2(std::abs(detailPaper.red() - palette.paper.red()) < 12, qPrintable(detailPaper.name()));
    }

    void aboutSheetScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void aboutSheetScreenshots()
    {
        QFETCH(bool, dark);
        ColorScheme::instance().setForcedDark(dark);
        show();
        // Raised after the window is up, as the sheet is opened by ContentView in answer to the
        // flag.
        m_state->setShowAbout(true);
        QTRY_VERIFY(m_content->aboutSheet() && m_content->aboutSheet()->isVisible());
        settle();
        // The sheet is a window of its own, so it is grabbed directly and not through the main
        // window.
        saveScreenshot(m_content->aboutSheet()->grab(), QStringLiteral("about-%1").arg(QTest::currentDataTag()));
    }

    void aScrolledPageStaysInsideTheRoundedPanel()
    {
        // A long page of cards, scrolled: the cards and their shadows stay inside the panel's shape.
        OndrelPalette::activate(std::nullopt, false);
        // Builds a panel by hand, without ContentView. Being the parent of everything below, this
        // object on the stack also frees it all at the end of the test.
        design::VeskWoodBackground background;
        background.resize(700, 500);
        auto *row = new QVBoxLayout(&background);
        row->setContentsMargins(18, 18, 18, 18);
        auto *panel = new design::OndrelPanel(24, 20, 9, &background);
        row->addWidget(panel);
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        // Has the same corner radius of 24 as the panel around it, so that the page is cut along
        // the panel's own curve.
        auto *clip = new design::RoundedClip(24, 1, panel);
        panelLayout->addWidget(clip);
        auto *clipLayout = new QVBoxLayout(clip);
        clipLayout->setContentsMargins(0, 0, 0, 0);
        auto *page = new design::OndrelPage(clip);
        clipLayout->addWidget(page);
        page->setHeader(QStringLiteral("Library"), QStringLiteral("Every movie of your folders."));
        for (int i = 0; i < 10; ++i) {
            auto *content = new QLabel(QStringLiteral("Card %1").arg(i + 1));
            content->setContentsMargins(18, 18, 18, 18);
            page->column()->addWidget(design::ondrelCard(content, i == 2, design::OndrelLayout::cardCornerRadius));
        }
        background.show();
        QVERIFY(QTest::qWaitForWindowExposed(&background));
        // Waits until the ten cards are laid out. Before that the range is too short, and the
        // scroll bar would cut the value 170 down to its maximum.
        QTRY_VERIFY(page->verticalScrollBar()->maximum() > 300);
        page->verticalScrollBar()->setValue(170);
        settle();
        const QImage picture = background.grab().toImage();
        saveScreenshot(QPixmap::fromImage(picture), QStringLiteral("scrolled-page"));
        // The panel's top-left corner outside its curve shows the wood, not a card.
        const QColor corner = picture.pixelColor(18 + 2, 18 + 2);
        // The pixel lies 2 in from both panel edges. The centre of the curve is 24 in, so the
        // distance to it is 22 times the root of 2, about 31, which is outside the radius of 24. A
        // card drawn without the clip would show up here.
        QVERIFY2(std::abs(corner.red() - OndrelPalette::current().wood.red()) < 20, qPrintable(corner.name()));
        // The width is 700 less 36 for the margins around the panel and 64 for the page's own,
        // which leaves 600, less the scroll bar.
        QCOMPARE(page->columnWidget()->width(), 700 - 36 - 2 * 32 - page->verticalScrollBar()->width());
    }

    void everySymbolHasAGlyph()
    {
        const QList<platform::SymbolGlyph> &table = platform::symbolTable();
        // The number is fixed on purpose: adding or removing a symbol has to be repeated here.
        QCOMPARE(table.size(), 46);
        QStringList names = platform::symbolNames();
        names.removeDuplicates();
        // Still 46 after removing duplicates, so no name appears twice.
        QCOMPARE(names.size(), 46);
        for (Section section : Section::allCases())
            QVERIFY2(platform::symbolCodepoint(section.systemImage()), qPrintable(section.systemImage()));

        QVERIFY2(!platform::symbolFontFile().isEmpty(), "the Material Icons font is not installed");
        const QRawFont font = QRawFont::fromFont(platform::symbolFont(32));
        QVERIFY(font.isValid());
        // Qt quietly picks another font when the wanted one is missing, so the family name is
        // checked as well.
        QVERIFY(font.familyName().contains(QStringLiteral("Material"), Qt::CaseInsensitive));

        // The codepoints are the ones of the font's own list.
        QHash<QString, uint> listed;
        QFile list(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
        // The list is optional. Where the file is not installed, the table below stays empty and
        // the comparison with it is left out.
        if (list.open(QIODevice::ReadOnly)) {
            // Takes pairs of a name and a hexadecimal number: "menu": e5d2 gives the name menu and
            // the codepoint 0xe5d2.
            static const QRegularExpression entry(QStringLiteral("\"([a-z0-9_]+)\": ([0-9a-f]+)"));
            for (const QRegularExpressionMatch &match : entry.globalMatch(QString::fromUtf8(list.readAll())))
                listed.insert(match.captured(1), match.captured(2).toUInt(nullptr, 16));
        }

        const int columns = 6;
        const int cellWidth = 200;
        const int cellHeight = 64;
        // The division rounds up so that a last, partly filled row gets its space: 46 symbols in 6
        // columns make (46 + 5) / 6 = 8 rows, a picture of 1200 by 512.
        QImage gallery(columns * cellWidth, (int(table.size()) + columns - 1) / columns * cellHeight,
                       QImage::Format_ARGB32_Premultiplied);
        gallery.fill(QColor(0xf7, 0xf4, 0xec));
        QPainter painter(&gallery);
        painter.setFont(platform::font(platform::TextStyle::caption));
        for (int i = 0; i < table.size(); ++i) {
            const platform::SymbolGlyph &glyph = table.at(i);
            const QString name = QString::fromLatin1(glyph.name);
            QVERIFY2(font.supportsCharacter(glyph.codepoint), glyph.name);
            // A name missing from the list gives 0 and so fails the comparison too.
            if (!listed.isEmpty())
                QCOMPARE(listed.value(QString::fromLatin1(glyph.materialName)), uint(glyph.codepoint));

            QImage single = platform::symbolPixmap(name, 32, Qt::black).toImage();
            // A font can claim a character and still draw nothing, so one pixel that is not fully
            // transparent is looked for. Both loops stop at the first one found.
            bool inked = false;
            for (int y = 0; y < single.height() && !inked; ++y)
                for (int x = 0; x < single.width() && !inked; ++x)
                    inked = qAlpha(single.pixel(x, y)) > 0;
            QVERIFY2(inked, glyph.name);

            // Fills the grid row by row: symbol 13 lands in column 1 of row 2, at (200, 128).
            const QPoint cell((i % columns) * cellWidth, (i / columns) * cellHeight);
            platform::paintSymbol(painter, QRectF(cell + QPoint(8, 8), QSizeF(32, 32)), name, QColor(0x33, 0x47, 0x40));
            // Set again for each cell, since painting the symbol may leave its own colour in the
            // painter.
            painter.setPen(Qt::black);
            // The text starts 48 in, after the symbol and its margins, and is 148 wide, which
            // leaves 4 pixels before the next cell.
            painter.drawText(QRect(cell + QPoint(48, 8), QSize(cellWidth - 52, 32)), Qt::AlignVCenter, name);
        }
        // The painter has to let go of the image before it is copied into a pixmap.
        painter.end();
        saveScreenshot(QPixmap::fromImage(gallery), QStringLiteral("symbol-gallery"));
    }

    void theRoundedFontIsLoaded()
    {
        // Loaded explicitly, so the test does not depend on an earlier one having shown a window.
        platform::loadApplicationFonts();
        QVERIFY2(platform::roundedFamily().contains(QStringLiteral("Quicksand")), qPrintable(platform::roundedFamily()));
        const QFont headline = platform::font(platform::TextStyle::headline, platform::FontDesign::rounded);
        // pixelSize() gives -1 for a font set in points, so these checks also make sure that sizes
        // are given in pixels.
        QCOMPARE(headline.pixelSize(), 13);
        QCOMPARE(headline.weight(), QFont::DemiBold);
        QCOMPARE(platform::font(platform::TextStyle::largeTitle).pixelSize(), 26);
        QCOMPARE(platform::font(platform::TextStyle::caption2).pixelSize(), 10);
    }
};

ONDREL_TEST_MAIN(TestContentView)
#include "tst_ContentView.moc"
