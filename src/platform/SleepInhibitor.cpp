/*
 * Calls logind's Inhibit over the system bus and wraps a copy of the returned descriptor in a
 * SleepActivity. The call blocks the calling thread until the reply or the timeout, and a failure
 * on the way gives an activity that holds nothing, so callers need no null check.
 */
#include "SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

namespace ondrel::platform {

namespace {
constexpr int inhibitCallTimeoutMs = 2000;
}

std::unique_ptr<SleepActivity> beginIdleSleepInhibition(const QString &reason)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::make_unique<SleepActivity>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Ondrel") << reason << QStringLiteral("block");
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, inhibitCallTimeoutMs);
    // Two things can go wrong separately: the reply may be an error, or it may carry no usable
    // descriptor.
    if (!reply.isValid() || !reply.value().isValid())
        return std::make_unique<SleepActivity>();
    // The reply's descriptor closes with the reply; the activity keeps its own copy.
    return std::make_unique<SleepActivity>(::dup(reply.value().fileDescriptor()));
}

} // namespace ondrel::platform
