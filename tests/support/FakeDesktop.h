#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDesktopServices>
#include <QObject>
#include <QProcess>
#include <QUrl>
#include <QtTest>

namespace ondrel::test {

// A file manager on the test's bus: records what it was asked to show, and can refuse.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shownUris;
    bool refuses = false;

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        if (refuses) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show that"));
            return;
        }
        shownUris += uris;
    }
};

// Stands in for the desktop's handler of file addresses, so no real program opens.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// A private session bus with a file manager that can come and go, and the file-address handler.
// Started before anything asks for the session bus.
class FakeDesktop {
public:
    FakeFileManager fileManager;
    OpenedUrls opened;

    void start()
    {
        m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY(m_bus.canReadLine());
        const QByteArray address = m_bus.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QDBusConnection connection = QDBusConnection::connectToBus(QString::fromUtf8(address), connectionName);
        QVERIFY(connection.isConnected());
        QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                          QDBusConnection::ExportAllSlots));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    }

    void stop()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDBusConnection::disconnectFromBus(connectionName);
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    // Whether a file manager answers on the bus; clears what was recorded.
    void setFileManagerPresent(bool present)
    {
        QDBusConnection connection(connectionName);
        const QString service = QStringLiteral("org.freedesktop.FileManager1");
        if (present)
            QVERIFY(connection.registerService(service));
        else
            connection.unregisterService(service);
        fileManager.shownUris.clear();
        opened.urls.clear();
    }

private:
    inline static const QString connectionName = QStringLiteral("file-manager");
    QProcess m_bus;
};

} // namespace ondrel::test
