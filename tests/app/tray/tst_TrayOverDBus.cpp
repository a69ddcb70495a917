// The tray as a desktop sees it: a private X display and session bus, a stand-in tray host,
// and the menu read back over com.canonical.dbusmenu.
#include "app/OndrelApp.h"
#include "app/tray/OndrelTray.h"
#include "design/Contrast.h"
#include "models/AppState.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TrayMenuCases.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMainWindow>
#include <QMutex>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace ondrel;

Q_DECLARE_METATYPE(ondrel::TrayInput)

namespace {

QString screenshotPath(const QString &name)
{
    // The tests run from <build>/tests; the pictures go to <build>/screenshots.
    const QString folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots")).absolutePath();
    QDir().mkpath(folder);
    return folder + u'/' + name + QStringLiteral(".png");
}

// The three icons: stopped, running, and with viewers.
QList<std::pair<const char *, TrayInput>> iconStates()
{
    return {{"stopped", {false, 0, QStringLiteral("Idle"), true}},
            {"running", {true, 0, QStringLiteral("Idle"), true}},
            {"3 viewers", {true, 3, QStringLiteral("Idle"), true}}};
}

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// The desktop's tray host as Qt looks for it: a watcher that says whether a host is registered
// and records the items that register with it.
class StandInWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool isHostRegistered() const
    {
        QMutexLocker lock(&m_mutex);
        return m_hostRegistered;
    }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_registered;
    }
    void forgetItems()
    {
        QMutexLocker lock(&m_mutex);
        m_registered.clear();
    }
    // Called on the host's thread, so that the signal leaves from there.
    void setHostRegistered(bool registered)
    {
        {
            QMutexLocker lock(&m_mutex);
            if (m_hostRegistered == registered)
                return;
            m_hostRegistered = registered;
        }
        if (registered)
            emit StatusNotifierHostRegistered();
        else
            emit StatusNotifierHostUnregistered();
    }

signals:
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker lock(&m_mutex);
        // A bare object path means the sender's own connection.
        m_registered << (service.startsWith(u'/') ? message().service() : service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

private:
    mutable QMutex m_mutex;
    bool m_hostRegistered = true;
    QStringList m_registered;
};

struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;
};

void readMenuNode(const QDBusArgument &argument, MenuNode &node)
{
    argument.beginStructure();
    argument >> node.id;
    argument >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        MenuNode childNode;
        readMenuNode(child.variant().value<QDBusArgument>(), childNode);
        node.children << childNode;
    }
    argument.endArray();
    argument.endStructure();
}

// A child process started before QApplication: Xvfb or dbus-daemon, which report their display
// or address on a pipe.
struct Helper {
    pid_t pid = -1;

    QByteArray start(QList<QByteArray> arguments, const char *descriptorFlag)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return {};
        const QByteArray flag = QByteArray(descriptorFlag) + QByteArray::number(fds[1]);
        arguments.append(flag);
        pid = fork();
        if (pid == 0) {
            ::close(fds[0]);
            std::vector<char *> argv;
            for (QByteArray &argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        ::close(fds[1]);
        QByteArray out;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            out.append(c);
        ::close(fds[0]);
        return out.trimmed();
    }

    void stop()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

} // namespace

class TrayOverDBusTest : public QObject {
    Q_OBJECT

    // Qt asks the host synchronously from the main thread, so the host answers from its own.
    QThread m_hostThread;
    StandInWatcher *m_watcher = nullptr;
    QDBusConnection m_bus = QDBusConnection::sessionBus();
    QDBusConnection m_hostBus = QDBusConnection(QString());

    // Puts the watcher on the bus or takes it off, with or without a host registered with it.
    void setWatcher(bool present, bool hostRegistered)
    {
        QMetaObject::invokeMethod(
            m_watcher, [this, hostRegistered] { m_watcher->setHostRegistered(hostRegistered); },
            Qt::BlockingQueuedConnection);
        const bool registered = m_bus.interface()->isServiceRegistered(watcherService);
        if (present && !registered)
            QVERIFY(m_hostBus.registerService(watcherService));
        if (!present && registered)
            QVERIFY(m_hostBus.unregisterService(watcherService));
    }

    int registrations() const { return int(m_watcher->items().size()); }

    // The item that registered last.
    QString newestItem() const
    {
        const QStringList items = m_watcher->items();
        return items.isEmpty() ? QString() : items.last();
    }

    QVariant itemProperty(const QString &name) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(newestItem(), QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = m_bus.call(call, QDBus::BlockWithGui);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    QString menuPath() const { return itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path(); }

    MenuNode menuLayout() const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(newestItem(), menuPath(), QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("GetLayout"));
        call << 0 << -1 << QStringList();
        const QDBusMessage reply = m_bus.call(call, QDBus::BlockWithGui);
        MenuNode root;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            readMenuNode(reply.arguments().at(1).value<QDBusArgument>(), root);
        return root;
    }

    // A dbusmenu label as the host shows it: "_x" marks a mnemonic, "__" is an underscore.
    static QString shownLabel(const QString &label)
    {
        QString shown;
        for (qsizetype i = 0; i < label.size(); ++i) {
            if (label[i] == u'_' && i + 1 < label.size())
                ++i;
            shown += label[i];
        }
        return shown;
    }

    // The menu's visible lines, in the form of the shared table.
    QStringList menuLines() const
    {
        QStringList lines;
        for (const MenuNode &item : menuLayout().children) {
            if (!item.properties.value(QStringLiteral("visible"), true).toBool())
                continue;
            lines << test::trayMenuLine(shownLabel(item.properties.value(QStringLiteral("label")).toString()),
                                        item.properties.value(QStringLiteral("type")) == QStringLiteral("separator"),
                                        item.properties.value(QStringLiteral("enabled"), true).toBool());
        }
        return lines;
    }

    void clickMenuItem(const QString &label)
    {
        int id = -1;
        for (const MenuNode &item : menuLayout().children)
            if (shownLabel(item.properties.value(QStringLiteral("label")).toString()) == label)
                id = item.id;
        QVERIFY2(id >= 0, qPrintable(label));
        QDBusMessage call = QDBusMessage::createMethodCall(newestItem(), menuPath(), QStringLiteral("com.canonical.dbusmenu"),
                                                           QStringLiteral("Event"));
        call << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
        m_bus.call(call, QDBus::NoBlock);
    }

    // The icon's pixmaps as the host receives them (Qt pads them to squares).
    QByteArray iconBytes() const
    {
        QByteArray all;
        const QVariant pixmaps = itemProperty(QStringLiteral("IconPixmap"));
        if (pixmaps.userType() != qMetaTypeId<QDBusArgument>())
            return all;
        const QDBusArgument argument = pixmaps.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray bytes;
            argument.beginStructure();
            argument >> width >> height >> bytes;
            argument.endStructure();
            all += QByteArray::number(width) + 'x' + QByteArray::number(height) + bytes;
        }
        argument.endArray();
        return all;
    }

    // The icon's pixmaps as the host receives them: ARGB32 with the bytes in network order.
    QList<QImage> iconImages() const
    {
        QList<QImage> images;
        const QVariant pixmaps = itemProperty(QStringLiteral("IconPixmap"));
        if (pixmaps.userType() != qMetaTypeId<QDBusArgument>())
            return images;
        const QDBusArgument argument = pixmaps.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray bytes;
            argument.beginStructure();
            argument >> width >> height >> bytes;
            argument.endStructure();
            if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4)
                continue;
            QImage image(width, height, QImage::Format_ARGB32);
            const auto *pixel = reinterpret_cast<const uchar *>(bytes.constData());
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x, pixel += 4)
                    image.setPixel(x, y, qRgba(pixel[1], pixel[2], pixel[3], pixel[0]));
            }
            images << image;
        }
        argument.endArray();
        return images;
    }

    // A left click on the icon, as the host passes it on.
    void activateItem()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(newestItem(), QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
        call << 0 << 0;
        m_bus.call(call, QDBus::NoBlock);
    }

    static void publish(AppState &state, const TrayInput &input)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        AppStateTestAccess::setNow(state, now);
        QList<AppState::ActiveViewerSession> sessions;
        for (int i = 0; i < input.activeViewerCount; ++i) {
            AppState::ActiveViewerSession session;
            session.username = QStringLiteral("viewer%1").arg(i);
            session.ip = QStringLiteral("127.0.0.%1").arg(i + 2);
            session.lastSeen = now.addSecs(-10);
            sessions << session;
        }
        AppStateTestAccess::publish(state.activeViewerSessions, sessions);
        AppStateTestAccess::publish(state.serverRunning, input.serverRunning);
        AppStateTestAccess::publish(state.activeTranscodeText, input.activeTranscodeText);
        AppStateTestAccess::publish(state.selectedMovieFolders,
                                    input.hasMovieFolders ? QStringList{QStringLiteral("/srv/films")} : QStringList{});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bus.isConnected());
        m_watcher = new StandInWatcher;
        m_hostBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"));
        // Registered before it moves: QtDBus gives the object a child that relays its signals.
        QVERIFY(m_hostBus.registerObject(QStringLiteral("/StatusNotifierWatcher"), m_watcher,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                             | QDBusConnection::ExportAllProperties));
        m_watcher->moveToThread(&m_hostThread);
        connect(&m_hostThread, &QThread::finished, m_watcher, &QObject::deleteLater);
        m_hostThread.start();
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-host"));
        m_hostThread.quit();
        m_hostThread.wait();
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        platform::Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        // Every test but the first starts with a panel that shows tray items.
        setWatcher(true, true);
        m_watcher->forgetItems();
    }

    // Ondrel may start before the panel (at login), and a panel may restart: the icon comes with
    // the host, and closing the window quits only while there is none. This runs first, before
    // any tray icon exists in the process, because Qt decides with the first one whether its
    // icons speak to a StatusNotifier host.
    void iconComesWithTheHost_data()
    {
        QTest::addColumn<bool>("watcherAtStart");
        QTest::addColumn<bool>("hostAtStart");
        QTest::newRow("watcher and host come later") << false << false;
        QTest::newRow("host registers with a running watcher") << true << false;
        QTest::newRow("watcher restarts") << true << true;
    }

    void iconComesWithTheHost()
    {
        QFETCH(bool, watcherAtStart);
        QFETCH(bool, hostAtStart);
        setWatcher(watcherAtStart, hostAtStart);
        OndrelApp app;
        app.show();
        if (hostAtStart) {
            QTRY_VERIFY(app.tray().isShown());
            QTRY_COMPARE(registrations(), 1);
            setWatcher(false, false);
        }
        QTRY_VERIFY(!app.tray().isShown());
        QVERIFY(QApplication::quitOnLastWindowClosed());

        const int before = registrations();
        setWatcher(true, true);
        QTRY_VERIFY(app.tray().isShown());
        QTRY_COMPARE(registrations(), before + 1);
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        // The item that registered is the whole one: its menu and its icon are there.
        QTRY_VERIFY(menuLines().contains(QStringLiteral("Quit Ondrel")));
        QTRY_VERIFY(!iconBytes().isEmpty());
        QApplication::setQuitOnLastWindowClosed(true);
    }

    void cleanup() { platform::Paths::setDataFolderOverride({}); }

    void menuFollowsTheState_data()
    {
        QTest::addColumn<TrayInput>("input");
        QTest::addColumn<QStringList>("expected");
        for (const test::TrayMenuCase &menuCase : test::trayMenuCases())
            QTest::newRow(menuCase.name) << menuCase.input << menuCase.expected;
    }

    void menuFollowsTheState()
    {
        QFETCH(TrayInput, input);
        QFETCH(QStringList, expected);
        AppState state(nullptr, AppState::Startup::manual);
        OndrelTray tray(state, {});
        QTRY_VERIFY(tray.isShown());
        QTRY_VERIFY(!newestItem().isEmpty() && !menuPath().isEmpty());
        publish(state, input);
        QTRY_COMPARE(menuLines(), expected);
    }

    // Each label draws its own icon: outlined when stopped, filled when running, with the count.
    void iconFollowsTheState()
    {
        AppState state(nullptr, AppState::Startup::manual);
        OndrelTray tray(state, {});
        QTRY_VERIFY(!newestItem().isEmpty() && !iconBytes().isEmpty());
        const QList<TrayInput> inputs = {{true, 0, QStringLiteral("Idle"), true},
                                         {true, 1, QStringLiteral("Idle"), true},
                                         {true, 3, QStringLiteral("Idle"), true}};
        QList<QByteArray> icons = {iconBytes()};
        for (const TrayInput &input : inputs) {
            publish(state, input);
            QTRY_VERIFY(!icons.contains(iconBytes()));
            icons << iconBytes();
        }
        // The viewers leave: the count goes, the filled symbol stays.
        publish(state, inputs.first());
        QTRY_COMPARE(iconBytes(), icons.at(1));
    }

    void itemsCallTheCommands()
    {
        AppState state(nullptr, AppState::Startup::manual);
        int settingsCalls = 0;
        int quitCalls = 0;
        OndrelTray tray(state, {[&] { ++settingsCalls; }, {}, [&] { ++quitCalls; }});
        QTRY_VERIFY(!newestItem().isEmpty() && !menuPath().isEmpty());
        QTRY_VERIFY(menuLines().contains(QStringLiteral("Settings…")));
        clickMenuItem(QStringLiteral("Settings…"));
        QTRY_COMPARE(settingsCalls, 1);
        QCOMPARE(quitCalls, 0);
        clickMenuItem(QStringLiteral("Quit Ondrel"));
        QTRY_COMPARE(quitCalls, 1);
        QCOMPARE(settingsCalls, 1);
    }

    // A left click on the icon brings the window forward, whatever put it out of sight.
    void activatingTheIconBringsTheWindowForward_data()
    {
        QTest::addColumn<QString>("hiddenBy");
        QTest::newRow("closing it") << QStringLiteral("close");
        QTest::newRow("minimizing it") << QStringLiteral("minimize");
        QTest::newRow("another window") << QStringLiteral("other window");
    }

    void activatingTheIconBringsTheWindowForward()
    {
        QFETCH(QString, hiddenBy);
        OndrelApp app;
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        QTRY_VERIFY(!newestItem().isEmpty() && !menuPath().isEmpty());
        QWidget other;
        if (hiddenBy == QStringLiteral("close")) {
            app.window().close();
        } else if (hiddenBy == QStringLiteral("minimize")) {
            app.window().showMinimized();
        } else {
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
            other.activateWindow();
            QTRY_VERIFY(other.isActiveWindow());
        }
        QVERIFY(!app.window().isActiveWindow());

        activateItem();
        QTRY_VERIFY(app.window().isActiveWindow());
        QVERIFY(app.window().isVisible());
        QVERIFY(!(app.window().windowState() & Qt::WindowMinimized));
        QApplication::setQuitOnLastWindowClosed(true);
    }

    // Panels are dark or light and do not recolour the icon: every icon stands out from both, the
    // way a mark does (3:1), over at least a fifth of what it draws (the glyph on a dark panel,
    // its rim on a light one); an icon in one colour shows nothing on one of them.
    void iconStandsOutOnDarkAndLightPanels_data()
    {
        QTest::addColumn<QColor>("panel");
        QTest::addColumn<TrayInput>("input");
        const QList<std::pair<const char *, QColor>> panels = {
            {"black", QColor(0x00, 0x00, 0x00)},     {"dark grey", QColor(0x2e, 0x34, 0x36)},
            {"mid grey", QColor(0x80, 0x80, 0x80)},  {"light grey", QColor(0xef, 0xf0, 0xf1)},
            {"white", QColor(0xff, 0xff, 0xff)},
        };
        for (const auto &[panelName, panel] : panels) {
            for (const auto &[labelName, input] : iconStates())
                QTest::addRow("%s panel, %s", panelName, labelName) << panel << input;
        }
    }

    void iconStandsOutOnDarkAndLightPanels()
    {
        QFETCH(QColor, panel);
        QFETCH(TrayInput, input);
        AppState state(nullptr, AppState::Startup::manual);
        publish(state, input);
        OndrelTray tray(state, {});
        QTRY_VERIFY(!newestItem().isEmpty() && !iconImages().isEmpty());
        for (const QImage &image : iconImages()) {
            int solid = 0;
            int standingOut = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() >= 128)
                        ++solid;
                    if (design::contrastRatio(pixel, panel) >= design::minimumMarkContrast)
                        ++standingOut;
                }
            }
            QVERIFY2(solid > 0, "the icon draws nothing");
            const qreal share = qreal(standingOut) / solid;
            QVERIFY2(share >= 0.2, qPrintable(QStringLiteral("%1x%2: %3 % of the icon stands out from %4")
                                                  .arg(image.width())
                                                  .arg(image.height())
                                                  .arg(qRound(share * 100))
                                                  .arg(panel.name())));
        }
    }

    // Pictures of the icons as a panel shows them, for a person to look at: at the size a panel
    // asks for and four times enlarged.
    void screenshotsOfTheIconOnPanels_data()
    {
        QTest::addColumn<QColor>("panel");
        QTest::newRow("dark") << QColor(0x2e, 0x34, 0x36);
        QTest::newRow("light") << QColor(0xef, 0xf0, 0xf1);
    }

    void screenshotsOfTheIconOnPanels()
    {
        QFETCH(QColor, panel);
        constexpr int panelHeight = 28;
        constexpr int iconHeight = 22;
        QList<QImage> icons;
        for (const auto &[labelName, input] : iconStates()) {
            AppState state(nullptr, AppState::Startup::manual);
            publish(state, input);
            OndrelTray tray(state, {});
            QTRY_VERIFY(!newestItem().isEmpty() && !iconImages().isEmpty());
            QImage chosen;
            for (const QImage &image : iconImages()) {
                if (chosen.isNull() || std::abs(image.height() - iconHeight) < std::abs(chosen.height() - iconHeight))
                    chosen = image;
            }
            icons << chosen.scaledToHeight(iconHeight, Qt::SmoothTransformation);
            m_watcher->forgetItems();
        }
        int width = panelHeight / 2;
        for (const QImage &icon : icons)
            width += icon.width() + panelHeight / 2;
        QImage strip(width, panelHeight, QImage::Format_ARGB32);
        strip.fill(panel);
        QPainter painter(&strip);
        int x = panelHeight / 2;
        for (const QImage &icon : icons) {
            painter.drawImage(x, (panelHeight - icon.height()) / 2, icon);
            x += icon.width() + panelHeight / 2;
        }
        painter.end();
        const QString name = QStringLiteral("tray-icon-on-%1-panel").arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(strip.save(screenshotPath(name)));
        QVERIFY(strip.scaled(strip.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .save(screenshotPath(name + QStringLiteral("-4x"))));
        qInfo("screenshot: %s", qPrintable(screenshotPath(name)));
    }

    // With a tray, a closed window leaves the application running; "Settings…" brings it back on
    // the Settings screen, and "Quit Ondrel" ends the event loop.
    void closedWindowComesBackAndQuitEnds()
    {
        OndrelApp app;
        QTRY_VERIFY(app.tray().isShown());
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        app.show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
        app.appState().setSelection(Section::library);
        app.window().close();
        QVERIFY(!app.window().isVisible());

        QTRY_VERIFY(menuLines().contains(QStringLiteral("Settings…")));
        clickMenuItem(QStringLiteral("Settings…"));
        QTRY_VERIFY(app.window().isVisible());
        QCOMPARE(app.appState().selection(), std::optional<Section>(Section::settings));

        QTimer::singleShot(0, this, [this] { clickMenuItem(QStringLiteral("Quit Ondrel")); });
        QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
        QApplication::setQuitOnLastWindowClosed(true);
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

int main(int argc, char *argv[])
{
    test::isolateEnvironment();
    Helper display;
    Helper bus;
    const QByteArray displayNumber =
        display.start({"Xvfb", "-nolisten", "tcp", "-screen", "0", "1024x768x24", "-displayfd"}, "");
    const QByteArray address = bus.start({"dbus-daemon", "--session", "--nofork", "--nopidfile"}, "--print-address=");
    if (displayNumber.isEmpty() || address.isEmpty()) {
        std::fputs("Xvfb or dbus-daemon did not start\n", stderr);
        display.stop();
        bus.stop();
        return 1;
    }
    // Qt's tray goes over D-Bus only on a desktop platform, not the offscreen one.
    qputenv("DISPLAY", ":" + displayNumber);
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    int result = 1;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        TrayOverDBusTest test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    display.stop();
    bus.stop();
    return result;
}

#include "tst_TrayOverDBus.moc"
