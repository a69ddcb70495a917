// The tray as a desktop sees it: a private X display and session bus, a stand-in tray host,
// and the menu read back over com.canonical.dbusmenu.
#include "app/OndrelApp.h"
#include "app/tray/OndrelTray.h"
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

// The desktop's tray host as Qt looks for it: a watcher that says a host is registered and
// records the items that register with it.
class StandInWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_registered;
    }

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
        m_watcher->moveToThread(&m_hostThread);
        connect(&m_hostThread, &QThread::finished, m_watcher, &QObject::deleteLater);
        m_hostThread.start();
        QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"));
        QVERIFY(host.registerObject(QStringLiteral("/StatusNotifierWatcher"), m_watcher,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(host.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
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
        QVERIFY(tray.isShown());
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
        OndrelTray tray(state, {[&] { ++settingsCalls; }, [&] { ++quitCalls; }});
        QTRY_VERIFY(!newestItem().isEmpty() && !menuPath().isEmpty());
        QTRY_VERIFY(menuLines().contains(QStringLiteral("Settings…")));
        clickMenuItem(QStringLiteral("Settings…"));
        QTRY_COMPARE(settingsCalls, 1);
        QCOMPARE(quitCalls, 0);
        clickMenuItem(QStringLiteral("Quit Ondrel"));
        QTRY_COMPARE(quitCalls, 1);
        QCOMPARE(settingsCalls, 1);
    }

    // With a tray, a closed window leaves the application running; "Settings…" brings it back on
    // the Settings screen, and "Quit Ondrel" ends the event loop.
    void closedWindowComesBackAndQuitEnds()
    {
        OndrelApp app;
        QVERIFY(app.tray().isShown());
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
