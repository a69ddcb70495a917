/*
 * Turns the application's state and the unsaved form input into everything the setup page shows:
 * texts, symbols, colour roles, completion and which controls are visible or enabled. make reads
 * the state's flags once into locals and derives the fields from them, so title, action and
 * progress agree within one model. It changes neither of its inputs and keeps nothing between
 * calls, so the caller has to make a new model after each change.
 */
#include "SetupViewModel.h"

#include "models/AppState.h"
#include "models/PasswordRules.h"

namespace ondrel {
namespace {

// Steps 1 to 4. The router step is left out because it is never marked complete and would keep the
// setup unfinished for good. The caption spells out its own 4, so both have to change together.
constexpr int appManagedSteps = 4;

SetupViewModel::LinkStep linkStep(int number, const QString &title, const QString &detail, bool complete,
                                  Section destination)
{
    // Completion changes only the wording: a finished step still leads to the same destination.
    return {{number, title, detail, complete}, complete ? QStringLiteral("Review") : QStringLiteral("Open"), destination};
}

} // namespace

bool SetupViewModel::passwordFormComplete(const QString &password, const QString &confirmPassword)
{
    // The length comes from userPerceivedLength and not from QString::size, which counts UTF-16
    // units and gives 2 for many a single emoji. Both conditions are needed: two equal passwords
    // that are too short are refused. The comparison is exact, so case and spaces count.
    return userPerceivedLength(password) >= adminPasswordMinimumLength && password == confirmPassword;
}

SetupViewModel SetupViewModel::make(const AppState &state, const Form &form)
{
    SetupViewModel model;
    const bool componentsReady = state.componentsReady();
    const bool hasMovieFolders = !state.selectedMovieFolders().isEmpty();
    const bool adminConfigured = state.adminConfigured();
    // The remote step counts only while the gateway actually serves.
    const bool remoteReady = state.duckDNSConfigured() && state.caddyRunning();
    // Each finished step adds 1: with components and folders ready but no admin login or remote
    // access, 1 + 1 + 0 + 0 gives "2 of 4".
    model.setupProgress = int(componentsReady) + int(hasMovieFolders) + int(adminConfigured) + int(remoteReady);

    const bool setupComplete = model.setupProgress == appManagedSteps;
    model.progressSymbol = setupComplete ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("checklist");
    model.progressSymbolColor = setupComplete ? ColorRole::green : ColorRole::secondary;
    model.progressHeadline = setupComplete ? QStringLiteral("Local setup complete") : QStringLiteral("Setup progress");
    model.progressCaption = QString::number(model.setupProgress)
        + QStringLiteral(" of 4 app-managed steps complete. Router forwarding remains the only manual step outside Ondrel.");

    const bool installing = state.isInstallingComponents();
    model.components = {1, QStringLiteral("Prepare Ondrel components"),
                        componentsReady ? QStringLiteral("The bundled Python runtime, HTTPS gateway and transcoder are "
                                                         "prepared inside Ondrel's data folder.")
                                        : QStringLiteral("Ondrel prepares its bundled Python, Caddy and FFmpeg components "
                                                         "automatically. No terminal or package manager setup is required."),
                        componentsReady};
    model.componentsStatusText = state.componentsStatusText();
    // Readiness is tested before installing. If both are true the title is "Recheck", yet the
    // button is disabled, because the enabled state depends on installing alone.
    model.componentsButtonTitle = componentsReady ? QStringLiteral("Recheck")
        : installing                              ? QStringLiteral("Preparing…")
                                                  : QStringLiteral("Prepare Now");
    model.componentsButtonEnabled = !installing;
    model.componentsAction = componentsReady ? ComponentsAction::recheck : ComponentsAction::install;

    model.movieFolders = linkStep(2, QStringLiteral("Choose movie folders"),
                                  QStringLiteral("Select one or more folders that will become your combined Ondrel library."),
                                  hasMovieFolders, Section::library);

    model.adminLogin = {3, QStringLiteral("Create your admin login"),
                        adminConfigured ? QStringLiteral("Your administrator password has been configured.")
                                        : QStringLiteral("Choose the administrator password you will use to sign in to "
                                                         "the Ondrel web library."),
                        adminConfigured};
    // Three cases follow. Without a configured password the form is open, whatever the flag says,
    // and has no Cancel. With one, the link is shown until the flag is set, and then the form
    // appears with Cancel.
    model.showsChangePasswordLink = adminConfigured && !form.showAdminPasswordEditor;
    model.saveButtonTitle = adminConfigured ? QStringLiteral("Change Password") : QStringLiteral("Save Admin Password");
    model.saveButtonEnabled = passwordFormComplete(form.adminPassword, form.confirmAdminPassword);
    // Cancel makes sense only when there is a change link to return to.
    model.showsCancelButton = adminConfigured;

    model.remoteAccess = linkStep(4, QStringLiteral("Prepare secure remote access"),
                                  QStringLiteral("Configure DuckDNS and the HTTPS gateway from the Remote Access screen."),
                                  remoteReady, Section::remoteAccess);
    // Forwarding is done on the router, where the application cannot see it.
    model.routerForwarding = linkStep(5, QStringLiteral("Manual router step"), state.routerInstruction(), false,
                                      Section::remoteAccess);

    // The test is whether a text is present, not whether it has characters: an empty string still
    // yields a message, and the page then shows the line with its symbol. Without a text, message
    // stays unset and the line is hidden.
    if (const std::optional<QString> &text = state.remoteActionMessage()) {
        const bool isError = state.remoteActionIsError();
        model.message = Message{isError ? QStringLiteral("exclamationmark.triangle.fill")
                                        : QStringLiteral("checkmark.circle.fill"),
                                *text, isError ? ColorRole::orange : ColorRole::green};
    }
    return model;
}

} // namespace ondrel
