#pragma once

#include <QLockFile>
#include <QObject>

#include <memory>

class QLocalServer;

namespace ondrel::platform {

// One running Ondrel per user. The first instance holds a lock file and listens on a local
// socket; a later launch asks it to show its window and then leaves.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &name = QStringLiteral("ondrel"), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one instance. Otherwise the running instance has
    // been asked to come forward (when it could be reached) and this process should exit.
    bool claim();

signals:
    // Another launch asked this instance to show its window.
    void activationRequested();

private:
    QString socketPath() const;
    bool notifyRunningInstance() const;

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace ondrel::platform
