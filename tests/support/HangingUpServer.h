#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace ondrel::test {

// A listener on loopback that hangs up on every connection: no request through it is answered
// and no TLS handshake completes.
class HangingUpServer : public QTcpServer {
public:
    HangingUpServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                socket->close();
                socket->deleteLater();
            }
        });
    }
};

} // namespace ondrel::test
