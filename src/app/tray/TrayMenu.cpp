/*
 * Turns the application state into plain data for the tray. TrayInput::from takes a snapshot, and
 * trayLabel and trayMenuItems work from that snapshot alone, without touching the state again.
 * OndrelTray creates its actions from one such list and later matches fresh lists to them by
 * index, so the number and order of items must not depend on the input; only texts and the visible
 * and enabled flags may.
 */
#include "TrayMenu.h"

#include "models/AppState.h"

namespace ondrel {

namespace {

// The transcoding line takes at most two lines of the menu.
QString firstTwoLines(const QString &text)
{
    // With "a\nb\nc" this gives "a\nb"; a text of one line comes back unchanged.
    const QStringList lines = text.split(u'\n');
    return lines.mid(0, 2).join(u'\n');
}

TrayMenuItem textItem(TrayMenuItem::Kind kind, const QString &text, bool visible)
{
    return {kind, text, visible, false, TrayAction::none};
}

TrayMenuItem button(const QString &text, bool visible, bool enabled, TrayAction action)
{
    return {TrayMenuItem::Kind::button, text, visible, enabled, action};
}

TrayMenuItem divider()
{
    return {TrayMenuItem::Kind::divider, {}, true, true, TrayAction::none};
}

} // namespace

TrayInput TrayInput::from(const AppState &state)
{
    // The values are matched by position, so they must follow the field order of TrayInput.
    return {state.serverRunning.get(), state.activeViewerCount(), state.activeTranscodeText.get(),
            !state.selectedMovieFolders.get().isEmpty()};
}

TrayLabel trayLabel(const TrayInput &input)
{
    // Viewers are tested before the running flag, so a count is shown whatever that flag says.
    // Zero viewers leaves the count unset instead of drawing a 0.
    if (input.activeViewerCount >= 1)
        return {QStringLiteral("play.rectangle.fill"), input.activeViewerCount};
    if (input.serverRunning)
        return {QStringLiteral("play.rectangle.fill"), std::nullopt};
    return {QStringLiteral("play.rectangle"), std::nullopt};
}

QString activeViewersText(int count)
{
    return QString::number(count) + QStringLiteral(" active viewer") + (count == 1 ? QString() : QStringLiteral("s"));
}

QList<TrayMenuItem> trayMenuItems(const TrayInput &input)
{
    const bool running = input.serverRunning;
    const int viewers = input.activeViewerCount;
    using Kind = TrayMenuItem::Kind;
    // Start takes the place of Restart and Stop when the server is not running, and stays disabled
    // until a movie folder is selected. The transcoding line hides only on the exact text "Idle".
    return {
        textItem(Kind::text, running ? QStringLiteral("Ondrel is running") : QStringLiteral("Ondrel is stopped"), true),
        textItem(Kind::caption, activeViewersText(viewers), viewers >= 1),
        textItem(Kind::caption, firstTwoLines(input.activeTranscodeText),
                 input.activeTranscodeText != QStringLiteral("Idle")),
        divider(),
        button(QStringLiteral("Open Local Library"), true, running, TrayAction::openLocalLibrary),
        button(QStringLiteral("Restart Server"), running, true, TrayAction::restartServer),
        button(QStringLiteral("Stop Server"), running, true, TrayAction::stopServer),
        button(QStringLiteral("Start Server"), !running, input.hasMovieFolders, TrayAction::startServer),
        divider(),
        button(QStringLiteral("Settings…"), true, true, TrayAction::settings),
        button(QStringLiteral("Quit Ondrel"), true, true, TrayAction::quit),
    };
}

} // namespace ondrel
