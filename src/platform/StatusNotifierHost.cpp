/*
 * Tracks over the session bus whether a tray host is registered, by asking the watcher service
 * again whenever something may have changed. The constructor subscribes to the service's comings
 * and goings and to its host signals before the first askWatcher(), so a change in between is not
 * missed. Answers arrive asynchronously and end in setPresent(), which emits only on a real
 * change.
 */
#include "StatusNotifierHost.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace ondrel::platform {
namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher that does not answer in this time counts as no host.
constexpr int answerTimeoutMs = 5000;

} // namespace

StatusNotifierHost::StatusNotifierHost(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_serviceWatcher = new QDBusServiceWatcher(watcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierHost::askWatcher);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // Nothing is asked here, but the number still moves on: with question 3 pending it becomes
        // 4, so a late answer from the vanished service cannot set presence back to true.
        ++m_question;
        setPresent(false);
    });
    for (const QString &signal : {QStringLiteral("StatusNotifierHostRegistered"), QStringLiteral("StatusNotifierHostUnregistered")})
        bus.connect(watcherService, watcherPath, watcherInterface, signal, this, SLOT(hostsChanged()));
    askWatcher();
}

void StatusNotifierHost::hostsChanged()
{
    // One host leaving does not mean that none is left, so the state is asked for rather than
    // derived from the signal.
    askWatcher();
}

void StatusNotifierHost::askWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const quint64 question = ++m_question;
    auto *pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, answerTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher *finished) {
        // Comes before the number check, so that the watchers of dropped answers are freed too.
        finished->deleteLater();
        if (question != m_question)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // No watcher, an error or anything but a Boolean: no host.
        const QVariant value = reply.isValid() ? reply.value().variant() : QVariant();
        setPresent(value.userType() == QMetaType::Bool && value.toBool());
    });
}

void StatusNotifierHost::setPresent(bool present)
{
    if (present == m_present)
        return;
    m_present = present;
    emit presenceChanged(present);
}

} // namespace ondrel::platform
