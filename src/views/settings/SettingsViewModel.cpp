/*
 * Derives everything the Settings screen shows from the application state, without changing that
 * state. Static lists pair each picker's titles with the values the state stores, and make() turns
 * stored values into positions in those lists. The view uses the same lists in reverse to turn a
 * picked position into a value, so both directions depend on one order.
 */
#include "SettingsViewModel.h"

#include "models/AppState.h"

namespace ondrel {
namespace {

// Where the value is among the choices, or -1.
template <typename Value>
int indexOf(const QList<SettingsViewModel::Choice<Value>> &choices, const Value &value)
{
    // The first match wins if a value occurs twice. In the buffer choices 90 gives 2, while 100,
    // which is not offered, gives -1.
    for (int index = 0; index < choices.size(); ++index) {
        if (choices.at(index).value == value)
            return index;
    }
    return -1;
}

// The line about the active theme: a theme message wins; otherwise the first imported theme whose
// id is exactly the active one, with its texture ("wood" when it names none).
std::optional<QString> activeThemeLine(const AppState &state)
{
    // The test is whether a message is present, not whether it has text, so an empty message would
    // still win.
    if (const std::optional<QString> &message = state.themeImportMessage())
        return message;
    for (const VeskThemeDefinition &theme : state.importedVeskThemes()) {
        if (theme.id == state.activeVeskThemeID()) {
            return QStringLiteral("Using ") + theme.name + QStringLiteral(" · ")
                + theme.backgroundTexture.value_or(QStringLiteral("wood")) + QStringLiteral(" background");
        }
    }
    // Reached when the active id matches no imported theme, as with the default theme; the view
    // then hides the status line.
    return std::nullopt;
}

} // namespace

const QList<SettingsViewModel::Choice<QString>> &SettingsViewModel::qualityChoices()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<Choice<QString>> choices = {
        {QStringLiteral("Auto"), QStringLiteral("auto")},
        {QStringLiteral("Original"), QStringLiteral("original")},
        {QStringLiteral("Medium · 720p"), QStringLiteral("medium")},
        {QStringLiteral("Low · 480p"), QStringLiteral("low")},
    };
    return choices;
}

const QList<SettingsViewModel::Choice<int>> &SettingsViewModel::bufferChoices()
{
    // The values are seconds and must agree with the titles, which are written out separately.
    static const QList<Choice<int>> choices = {
        {QStringLiteral("30 sec"), 30},   {QStringLiteral("60 sec"), 60},   {QStringLiteral("90 sec"), 90},
        {QStringLiteral("120 sec"), 120}, {QStringLiteral("180 sec"), 180}, {QStringLiteral("240 sec"), 240},
    };
    return choices;
}

const QList<SettingsViewModel::Choice<bool>> &SettingsViewModel::webLibraryChoices()
{
    static const QList<Choice<bool>> choices = {
        {QStringLiteral("Original Dark"), false},
        {QStringLiteral("Follow Vesk Theme"), true},
    };
    return choices;
}

SettingsViewModel SettingsViewModel::make(const AppState &state)
{
    SettingsViewModel model;
    model.launchAtLogin = state.launchAtLoginEnabled();
    model.startServerAtLaunch = state.startServerAtLaunch();
    model.keepAwakeWhileServing = state.keepMacAwakeWhileServing();
    model.qualityIndex = indexOf(qualityChoices(), state.remoteStreamingQuality());
    model.bufferIndex = indexOf(bufferChoices(), state.streamingStartupBufferSeconds());
    model.scheduledRefresh = state.scheduledLibraryRefreshEnabled();
    model.maintenanceMode = state.maintenanceModeEnabled();
    model.backupStatus = state.backupStatusText();
    // The ondrel:: prefix is needed because, inside this member function, plain BackupOutcome
    // names the nested struct with the symbol and text, not the state's type.
    if (const std::optional<ondrel::BackupOutcome> &outcome = state.backupOutcome())
        model.backupOutcome = BackupOutcome{outcome->failed ? errorSymbol : successSymbol, outcome->message, outcome->failed};
    model.updateStatus = state.updateStatusText();

    // The default theme comes first with an empty id, so an empty active id is found at index 0
    // and the first imported theme at index 1.
    model.themeItems.append({defaultThemeTitle, QString()});
    for (const VeskThemeDefinition &theme : state.importedVeskThemes())
        model.themeItems.append({theme.name, theme.id});
    // Searches the list just filled, so it has to follow both appends.
    model.themeIndex = indexOf(model.themeItems, state.activeVeskThemeID());
    // Depends on the id alone: an active theme missing from the imported list gives a themeIndex
    // of -1 but still offers the way back to the default.
    model.showsUseDefault = !state.activeVeskThemeID().isEmpty();
    model.themeStatus = activeThemeLine(state);

    const bool follows = state.webFollowsVeskTheme();
    model.webLibraryIndex = indexOf(webLibraryChoices(), follows);
    model.webLibraryCaption = follows ? webFollowsCaption : webOriginalCaption;
    return model;
}

} // namespace ondrel
