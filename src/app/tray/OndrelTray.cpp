#include "OndrelTray.h"

#include "TrayIcon.h"
#include "models/AppState.h"
#include "platform/StatusNotifierHost.h"
#include "platform/Typography.h"
#include "views/StateObserver.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace ondrel {

namespace {

// Menu texts are shown literally: an ampersand is not a mnemonic.
QString literalMenuText(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

OndrelTray::OndrelTray(AppState &state, Commands commands, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_commands(std::move(commands))
    , m_menu(std::make_unique<QMenu>())
{
    buildMenu();
    redraw();
    m_observer = new StateObserver(m_state, [this] { redraw(); }, this);
    // Viewers age out without a state change; a menu about to open shows the count of now.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &OndrelTray::redraw);
    m_host = new platform::StatusNotifierHost(this);
    connect(m_host, &platform::StatusNotifierHost::presenceChanged, this, &OndrelTray::followHost);
    followHost(m_host->isPresent());
}

OndrelTray::~OndrelTray()
{
    // The icon refers to the menu, so it goes first.
    delete m_icon;
    m_icon = nullptr;
}

bool OndrelTray::isShown() const
{
    return m_icon && m_host->isPresent();
}

void OndrelTray::followHost(bool present)
{
    // Qt decides once per process, when its first tray icon is made, whether it speaks to a
    // StatusNotifier host; made before the host is there, the icon would never reach it. Once
    // made, Qt registers it again with a watcher that restarts.
    if (present && !m_icon) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setToolTip(QStringLiteral("Ondrel"));
        m_icon->setContextMenu(m_menu.get());
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && m_commands.bringToFront)
                m_commands.bringToFront();
        });
        redraw();
        m_icon->show();
    }
    emit shownChanged(isShown());
}

void OndrelTray::buildMenu()
{
    const QFont caption = platform::font(platform::TextStyle::caption);
    for (const TrayMenuItem &item : trayMenuItems(TrayInput::from(m_state))) {
        QAction *action = m_menu->addAction(QString());
        action->setMenuRole(QAction::NoRole);
        action->setSeparator(item.kind == TrayMenuItem::Kind::divider);
        if (item.kind == TrayMenuItem::Kind::caption)
            action->setFont(caption);
        const TrayAction kind = item.action;
        if (kind != TrayAction::none)
            connect(action, &QAction::triggered, this, [this, kind] { trigger(kind); });
        m_actions.append(action);
    }
}

void OndrelTray::redraw()
{
    const TrayInput input = TrayInput::from(m_state);
    const QList<TrayMenuItem> items = trayMenuItems(input);
    for (qsizetype i = 0; i < items.size() && i < m_actions.size(); ++i) {
        QAction *action = m_actions[i];
        const QString text = literalMenuText(items[i].text);
        if (action->text() != text)
            action->setText(text);
        action->setVisible(items[i].visible);
        action->setEnabled(items[i].enabled);
    }
    const TrayLabel label = trayLabel(input);
    if (m_icon && m_drawnLabel != label) {
        m_drawnLabel = label;
        m_icon->setIcon(trayIcon(label));
    }
}

void OndrelTray::trigger(TrayAction action)
{
    switch (action) {
    case TrayAction::none:
        break;
    case TrayAction::openLocalLibrary:
        m_state.openLocalLibrary();
        break;
    case TrayAction::restartServer:
        m_state.restartServer();
        break;
    case TrayAction::stopServer:
        m_state.stopServer();
        break;
    case TrayAction::startServer:
        m_state.startServer();
        break;
    case TrayAction::settings:
        if (m_commands.openSettings)
            m_commands.openSettings();
        break;
    case TrayAction::quit:
        if (m_commands.quit)
            m_commands.quit();
        break;
    }
}

} // namespace ondrel
