/*
 * Keeps one dark-or-light answer for the application and emits changed() when it flips. A forced
 * value outranks the portal's setting, which outranks the palette's window colour. instance()
 * builds the object and then sends the portal an asynchronous Read, so the first answer rests on
 * the forced value or the palette alone. The portal's reply and its matching signals, palette
 * events and setForcedDark() all end in reevaluate(), which makes the decision again from the
 * three sources.
 */
#include "ColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace ondrel::platform {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on the call.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> forcedByEnvironment()
{
    // Case and surrounding blanks do not matter: " Dark " forces dark. An unset variable reads as
    // empty and, like any other word, forces nothing.
    const QByteArray scheme = qgetenv("ONDREL_COLOR_SCHEME").trimmed().toLower();
    if (scheme == "dark")
        return true;
    if (scheme == "light")
        return false;
    return std::nullopt;
}

} // namespace

ColorScheme &ColorScheme::instance()
{
    static ColorScheme *scheme = nullptr;
    if (!scheme) {
        scheme = new ColorScheme(QCoreApplication::instance());
        scheme->watchPortal();
    }
    return *scheme;
}

ColorScheme::ColorScheme(QObject *parent)
    : QObject(parent)
    , m_forcedDark(forcedByEnvironment())
{
    // Set directly rather than through reevaluate(): nobody can be connected to changed() yet.
    m_dark = m_forcedDark.value_or(paletteIsDark());
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool ColorScheme::isDark() const
{
    return m_dark;
}

void ColorScheme::setForcedDark(std::optional<bool> dark)
{
    m_forcedDark = dark;
    reevaluate();
}

bool ColorScheme::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of other objects too, hence the check on
    // the receiver. The event is only observed and goes on to its normal handling.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        reevaluate();
    return QObject::eventFilter(watched, event);
}

void ColorScheme::watchPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // Asked without waiting: the window starts from the palette's answer and follows the portal's.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QVariant> reply = *finished;
        // An error leaves m_portalDark empty and also skips the subscription below, so portal
        // changes are not followed afterwards.
        if (!reply.isValid())
            return; // no portal: the palette decides
        applyPortalValue(reply.value());
        // Subscribed once the connection has answered: on a connection still being set up,
        // QtDBus can refuse the subscription. It matches the slot's signature as written: no spaces.
        QDBusConnection::sessionBus().connect(portalService, portalPath, settingsInterface,
                                              QStringLiteral("SettingChanged"), this,
                                              SLOT(portalSettingChanged(QString,QString,QDBusVariant)));
    });
}

void ColorScheme::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The portal sends this signal for every setting it holds, not just the colour scheme.
    if (group == appearanceNamespace && key == colorSchemeKey)
        applyPortalValue(value.variant());
}

void ColorScheme::applyPortalValue(const QVariant &value)
{
    // 1: prefer dark; 2: prefer light; 0 or anything else: no preference.
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    if (ok && scheme == 1)
        m_portalDark = true;
    else if (ok && scheme == 2)
        m_portalDark = false;
    else
        m_portalDark.reset();
    reevaluate();
}

void ColorScheme::reevaluate()
{
    // The tests ask whether a value is present, not whether it is true: a portal answer of light
    // (false) over a dark palette gives light.
    const bool dark = m_forcedDark ? *m_forcedDark : m_portalDark ? *m_portalDark : paletteIsDark();
    if (dark == m_dark)
        return;
    // Stored before the signal, so a slot that calls isDark() gets the new answer.
    m_dark = dark;
    emit changed(dark);
}

bool ColorScheme::paletteIsDark() const
{
    if (!QGuiApplication::instance())
        return false;
    // Lightness runs from 0 to 255 and is split in the middle: a window colour of #303030 has 48
    // and counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace ondrel::platform
