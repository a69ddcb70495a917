/*
 * Drives the External section inside a real window and checks its labels, buttons and colours
 * against AppState. Each test starts from the same fixture: a temporary data folder, light
 * colours, a scripted folder panel and a manually started AppState. State reaches the screen in
 * two ways, either published straight into AppState or changed by clicking the screen's own
 * buttons. The screen redraws from queued events, so the widgets are read only after those events
 * have run. The last test saves pictures of the window in both colour schemes.
 */
#include "design/OndrelPalette.h"
#include "models/AppState.h"
#include "platform/ColorScheme.h"
#include "platform/FileDialogs.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"
#include "support/ViewFixtures.h"
#include "views/external/ExternalSourcesView.h"
#include "views/frame/ContentView.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

using namespace ondrel;
using design::OndrelPalette;
using platform::ColorScheme;
using platform::Paths;

namespace {

// The expected texts are written out in full here, so a change of wording in the application has
// to be repeated here.
const QString updated = QStringLiteral("External folder updated. Refresh External on a client to see its videos.");
const QString cleared = QStringLiteral("External folder cleared.");
// Only the beginning is fixed. The reason that follows depends on how the write failed, so the
// button test compares with startsWith().
const QString configFailure = QStringLiteral("Could not update the server configuration: ");

// Answers the folder panel as the owner would, and notes how it was asked.
struct AnsweringDialogs : platform::FileDialogs {
    // No value, the default, plays a cancelled panel; a value is the folder picked. It keeps
    // answering the same way until a test changes it.
    std::optional<QString> answer;
    // Gets one entry per call, in order, so a test can see both how often the panel was asked and
    // where it was told to start.
    QStringList startFolders;
    QString title;
    QString message;

    // Returns at once without opening anything, so a click on the choose button can run to its end
    // inside the test. The parent widget and the unnamed text are not recorded.
    std::optional<QString> chooseFolderAt(QWidget *, const QString &panelTitle, const QString &panelMessage,
                                          const QString &, const QString &startFolder) override
    {
        title = panelTitle;
        message = panelMessage;
        startFolders << startFolder;
        return answer;
    }
};

QString screenshotFolder()
{
    // The tests run from <build>/tests; the pictures go to <build>/screenshots.
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    // Creates missing parents too and is content when the folder already exists. Its result is not
    // looked at; a folder that could not be made shows up when the picture fails to save.
    QDir().mkpath(folder);
    return folder;
}

// Reads the colour from the palette instead of from drawn pixels, so text smoothing cannot blur
// the comparison.
QColor textColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

} // namespace

class TestExternalSourcesView : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // Declared before the window, so the window is destroyed first even if cleanup() did not run.
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<QMainWindow> m_window;
    // Filled in by test::showContent() together with m_window and never deleted here. It is of no
    // use before showExternal() has run or after the window is reset.
    ContentView *m_content = nullptr;
    AnsweringDialogs m_dialogs;

    // Worked out on every call because init() moves the data folder for each test.
    QString configPath() const { return Paths::dataFolder() + QStringLiteral("/Backend/fassino-config.json"); }
    QString configuredFolder() const
    {
        // Invalid JSON, a missing key or a value that is not a string all come out as an empty
        // string, the same result as a cleared folder.
        return QJsonDocument::fromJson(test::readFile(configPath())).object().value("externalFolder").toString();
    }

    // The window on the External section, after the queued redraw.
    ExternalSourcesView *showExternal()
    {
        m_state->setSelection(Section::external);
        test::showContent(*m_state, m_window, m_content);
        QCoreApplication::processEvents();
        // The cast gives null when the detail area holds some other screen, so callers check the
        // result before using it.
        return qobject_cast<ExternalSourcesView *>(m_content->detailScreen());
    }

    // Handling the first round of events can post further ones, and the second round gives those
    // their turn.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Checks first that a user could press the button at all, since a click on a hidden or
    // disabled one would prove nothing. A failed check returns from this helper only: the test is
    // marked as failed but carries on with its next line.
    void click(QPushButton *button)
    {
        QVERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

private slots:
    // Every override is in place before AppState is constructed, so whatever it reads while
    // starting falls under them.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        test::storeSettings({});
        ColorScheme::instance().setForcedDark(false);
        // A fresh object forgets the answer and the recorded calls of the previous test. The
        // registered address stays the same, as the member is assigned and not replaced.
        m_dialogs = AnsweringDialogs();
        platform::FileDialogs::setInstance(&m_dialogs);
        m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual);
    }

    // The window goes before the state its content was built on. The temporary folder is left
    // alone here; the next init() replaces it, which deletes the old one.
    void cleanup()
    {
        m_window.reset();
        m_state.reset();
        platform::FileDialogs::setInstance(nullptr);
        Paths::setDataFolderOverride({});
    }

    void screenFollowsTheState_data()
    {
        QTest::addColumn<QString>("folder");
        // A QVariant can tell no message (invalid) from a message that is present but empty, which
        // a plain QString column could not do clearly.
        QTest::addColumn<QVariant>("message");  // invalid: none
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chooseTitle");
        QTest::addColumn<bool>("messageIsError");

        QTest::newRow("no folder") << "" << QVariant() << "" << "Choose Folder" << false;
        QTest::newRow("folder set") << "/media/films/External Movies" << QVariant(updated) << "External Movies"
                                    << "Change Folder" << false;
        QTest::newRow("cleared") << "" << QVariant(cleared) << "" << "Choose Folder" << false;
        // The trailing slash is dropped for the name, giving "ext", while the path label must
        // still show "/media/ext/" as it was set.
        QTest::newRow("write failed") << "/media/ext/" << QVariant(configFailure + "Permission denied") << "ext"
                                      << "Change Folder" << true;
        // A message that is present but empty has to hide the line just as no message does.
        QTest::newRow("empty message") << "" << QVariant(QString()) << "" << "Choose Folder" << false;
    }

    void screenFollowsTheState()
    {
        QFETCH(QString, folder);
        QFETCH(QVariant, message);
        QFETCH(QString, name);
        QFETCH(QString, chooseTitle);
        QFETCH(bool, messageIsError);

        ExternalSourcesView *screen = showExternal();
        QVERIFY(screen);
        // Both values are put into the state directly, without the panel or the buttons, so only
        // the path from state to screen is under test.
        AppStateTestAccess::publish(m_state->externalFolder, folder);
        // An invalid QVariant would turn into an empty string, so the missing message has to be
        // mapped to nullopt by hand.
        AppStateTestAccess::publish(m_state->externalSourceMessage,
                                    message.isValid() ? std::optional<QString>(message.toString()) : std::nullopt);
        settle();

        const bool hasFolder = !folder.isEmpty();
        QCOMPARE(screen->emptyFolderState()->isVisible(), !hasFolder);
        QCOMPARE(screen->folderRow()->isVisible(), hasFolder);
        if (hasFolder) {
            QCOMPARE(screen->folderNameLabel()->text(), name);
            QCOMPARE(screen->folderPathLabel()->text(), folder);
        }
        QCOMPARE(screen->chooseButton()->text(), chooseTitle);
        QCOMPARE(screen->clearButton()->isVisible(), hasFolder);

        const bool lineShown = message.isValid() && !message.toString().isEmpty();
        QCOMPARE(screen->messageLabel()->isVisible(), lineShown);
        if (lineShown) {
            QCOMPARE(screen->messageLabel()->text(), message.toString());
            const OndrelPalette &palette = OndrelPalette::current();
            QCOMPARE(textColor(screen->messageLabel()), messageIsError ? palette.text().red : palette.text().themeSecondary);
        }
    }

    // The owner chooses, cancels, changes and clears through the screen's buttons and the panel.
    void buttonsChooseChangeAndClear()
    {
        // The steps build on each other: each one starts from the folder and the message the
        // previous one left behind.
        const QString movies = m_root->filePath(QStringLiteral("External Movies"));
        const QString other = m_root->filePath(QStringLiteral("Other Videos"));
        QDir().mkpath(movies);
        QDir().mkpath(other);
        ExternalSourcesView *screen = showExternal();
        QVERIFY(screen);

        // Cancelled: nothing changes, no line appears.
        click(screen->chooseButton());
        QCOMPARE(m_dialogs.title, QStringLiteral("Choose External Video Folder"));
        QCOMPARE(m_dialogs.message, QStringLiteral("Choose the separate folder Ondrel should show in External. Videos "
                                                   "here stay out of the main movie library."));
        // One empty entry means the panel was asked exactly once, and without a start folder
        // because none was set yet.
        QCOMPARE(m_dialogs.startFolders, QStringList{QString()});
        QCOMPARE(m_state->externalFolder(), QString());
        QVERIFY(!screen->messageLabel()->isVisible());
        QVERIFY(screen->emptyFolderState()->isVisible());

        // A choice has to arrive in three places, which are checked in turn: the state, the
        // configuration file and the screen.
        m_dialogs.answer = movies;
        click(screen->chooseButton());
        QCOMPARE(m_state->externalFolder(), movies);
        QCOMPARE(configuredFolder(), movies);
        QCOMPARE(screen->folderNameLabel()->text(), QStringLiteral("External Movies"));
        QCOMPARE(screen->chooseButton()->text(), QStringLiteral("Change Folder"));
        QCOMPARE(screen->messageLabel()->text(), updated);

        // Changing opens the panel at the folder that is set.
        m_dialogs.answer = other;
        click(screen->chooseButton());
        QCOMPARE(m_dialogs.startFolders.last(), movies);
        QCOMPARE(configuredFolder(), other);
        QCOMPARE(screen->folderPathLabel()->text(), other);

        // A cancelled change keeps the folder and the line.
        m_dialogs.answer.reset();
        // The line still reads as updated from the change before; cancelling adds no message of
        // its own and does not remove the old one.
        click(screen->chooseButton());
        QCOMPARE(m_state->externalFolder(), other);
        QCOMPARE(screen->messageLabel()->text(), updated);

        click(screen->clearButton());
        QCOMPARE(m_state->externalFolder(), QString());
        QCOMPARE(configuredFolder(), QString());
        QVERIFY(screen->emptyFolderState()->isVisible());
        QVERIFY(!screen->clearButton()->isVisible());
        QCOMPARE(screen->chooseButton()->text(), QStringLiteral("Choose Folder"));
        QCOMPARE(screen->messageLabel()->text(), cleared);

        // A configuration that cannot be written: the folder is shown as chosen, the line in red.
        QFile::remove(configPath());
        // A file cannot take the place of a folder that has something in it, so the write fails
        // even for a user whom file permissions would not stop. The old file has to go first, or
        // mkpath() could not create a folder under that name.
        QVERIFY(QDir().mkpath(configPath() + QStringLiteral("/in-the-way")));
        m_dialogs.answer = movies;
        click(screen->chooseButton());
        QCOMPARE(screen->folderNameLabel()->text(), QStringLiteral("External Movies"));
        QVERIFY(screen->messageLabel()->text().startsWith(configFailure));
        QCOMPARE(textColor(screen->messageLabel()), OndrelPalette::current().text().red);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("dark");
        // Four states in two schemes give eight rows. The row tag later becomes part of the file
        // name: "empty-dark" is saved as external-empty-dark.png.
        for (const bool dark : {false, true}) {
            const char *scheme = dark ? "dark" : "light";
            QTest::addRow("empty-%s", scheme) << "" << "" << dark;
            QTest::addRow("chosen-%s", scheme) << "/media/films/External Movies" << updated << dark;
            QTest::addRow("cleared-%s", scheme) << "" << cleared << dark;
            QTest::addRow("failed-%s", scheme) << "/media/films/External Movies"
                                               << configFailure + "Permission denied"
                                               << dark;
        }
    }

    void screenshots()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QFETCH(bool, dark);
        // init() forced light, so the scheme is set again here, before the window is built, and
        // the first frame already has the right colours.
        ColorScheme::instance().setForcedDark(dark);
        AppStateTestAccess::publish(m_state->externalFolder, folder);
        // An empty text stands for no message in this table, so the state keeps the unset message
        // it started with.
        if (!message.isEmpty())
            AppStateTestAccess::publish(m_state->externalSourceMessage, message);
        QVERIFY(showExternal());
        settle();
        QCOMPARE(OndrelPalette::current().dark, dark);
        const QString path =
            screenshotFolder() + QStringLiteral("/external-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(m_window->grab().save(path), qPrintable(path));
        qInfo("screenshot: %s", qPrintable(path));
    }
};

ONDREL_TEST_MAIN(TestExternalSourcesView)
#include "tst_ExternalSourcesView.moc"
