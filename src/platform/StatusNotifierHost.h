#pragma once

#include <QObject>

class QDBusServiceWatcher;

namespace ondrel::platform {

// Whether the desktop shows StatusNotifier items: the watcher service is on the session bus and
// says a host (the panel's tray) is registered with it. Followed while running, so a panel that
// starts after Ondrel (at login) or restarts is noticed. A panel that only speaks the older XEmbed
// tray protocol is not seen.
class StatusNotifierHost : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierHost(QObject *parent = nullptr);

    bool isPresent() const { return m_present; }

signals:
    void presenceChanged(bool present);

public slots:
    // The watcher's signals that a host came or went (QtDBus delivers only to public slots).
    void hostsChanged();

private:
    void askWatcher();
    void setPresent(bool present);

    QDBusServiceWatcher *m_serviceWatcher = nullptr;
    bool m_present = false;
    // Answers to an older question are dropped: the newer one knows better.
    quint64 m_question = 0;
};

} // namespace ondrel::platform
