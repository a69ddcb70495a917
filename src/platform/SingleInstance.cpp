/*
 * A lock file decides which process is the one instance, and a local socket carries the request to
 * come forward. claim() tries the lock first: a process that fails to get it sends a short message
 * to the socket and returns false, while the holder clears the socket path, listens and turns an
 * arriving message into activationRequested(). Both sides build the socket path from m_name, so
 * they meet only when constructed with the same name.
 */
#include "SingleInstance.h"

#include "Paths.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace ondrel::platform {
namespace {
constexpr int connectWaitMs = 1000;
const QByteArray showMessage = QByteArrayLiteral("show\n");
} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() const
{
    return Paths::runtimeFolder() + u'/' + m_name + QStringLiteral(".socket");
}

bool SingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(Paths::runtimeFolder() + u'/' + m_name + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // a lock left by a crashed instance is recognised by its dead process id
    if (!m_lock->tryLock(0)) {
        notifyRunningInstance();
        return false;
    }

    // The lock is ours, so a socket file left behind is stale.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(socketPath())) {
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (socket->readAll().contains("show"))
                        emit activationRequested();
                    socket->disconnectFromServer();
                });
                // Each connection serves one request, so its socket is freed on disconnect instead
                // of staying until the server goes.
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Holding the lock is what counts: the result is true even when listen() failed, though later
    // launches then cannot reach this instance.
    return true;
}

bool SingleInstance::notifyRunningInstance() const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(connectWaitMs))
        return false;
    socket.write(showMessage);
    socket.waitForBytesWritten(connectWaitMs);
    socket.disconnectFromServer();
    return true;
}

} // namespace ondrel::platform
