#pragma once

#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTcpSocket>
#include <QtTest>

namespace ondrel::test {

// Writes a fixture file, making its folder first; the test fails when it cannot.
inline void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// The file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The application's settings store holding exactly these values.
inline void storeSettings(const QMap<QString, QVariant> &values = {})
{
    platform::SettingsStore store;
    for (const QString &key : store.keys())
        store.remove(key);
    for (auto it = values.begin(); it != values.end(); ++it)
        store.set(it.key(), it.value());
    store.sync();
}

// Whether something accepts connections on the backend's port on loopback.
inline bool backendPortAnswers()
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), 8000);
    return socket.waitForConnected(200);
}

} // namespace ondrel::test
