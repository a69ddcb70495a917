/*
 * Turns the application state and the screen's form into the values the Users screen shows, and
 * holds the rules that enable its save and add buttons. make() starts from a blank model and
 * leaves both inputs unchanged. The Form methods are the steps between two calls of make(); they
 * alter form fields alone, so the caller must send the matching request to the state itself. Steps
 * that open, close or send a password form also clear its passwords.
 */
#include "UsersViewModel.h"

#include "models/AppState.h"
#include "models/PasswordRules.h"

namespace ondrel {
namespace {

constexpr qsizetype usernameMinimumLength = 3;
constexpr qsizetype viewerPasswordMinimumLength = 12;

} // namespace

void UsersViewModel::Form::toggleAdminPasswordEditor()
{
    showAdminPasswordEditor = !showAdminPasswordEditor;
    adminPassword.clear();
    confirmAdminPassword.clear();
}

void UsersViewModel::Form::adminPasswordSent()
{
    // From here on make() may show the remote action line under the card; before a save was sent,
    // that line belongs to something else.
    adminPasswordSaveSent = true;
    showAdminPasswordEditor = false;
    adminPassword.clear();
    confirmAdminPassword.clear();
}

void UsersViewModel::Form::viewerAdded()
{
    viewerUsername.clear();
    viewerPassword.clear();
    newViewerReadOnly = false;
}

void UsersViewModel::Form::beginReset(const QString &username)
{
    resetViewerUsername = username;
    resetPassword.clear();
}

void UsersViewModel::Form::endReset()
{
    resetViewerUsername.reset();
    resetPassword.clear();
}

void UsersViewModel::Form::askToDelete(const ViewerAccount &account)
{
    viewerPendingDeletion = account;
}

void UsersViewModel::Form::deletionConfirmed()
{
    // Deleting the viewer whose password is being reset ends the reset too. With "guest1" pending
    // and "guest2" being reset, the reset form stays open.
    if (viewerPendingDeletion && resetViewerUsername == viewerPendingDeletion->username)
        endReset();
    viewerPendingDeletion.reset();
}

void UsersViewModel::Form::deletionDismissed()
{
    viewerPendingDeletion.reset();
}

bool UsersViewModel::adminPasswordFormComplete(const QString &password, const QString &confirmPassword)
{
    // Normalising makes two spellings of one character match: "é" as a single code point equals
    // "e" plus a combining accent.
    return userPerceivedLength(password) >= adminPasswordMinimumLength
        && password.normalized(QString::NormalizationForm_C) == confirmPassword.normalized(QString::NormalizationForm_C);
}

bool UsersViewModel::newViewerComplete(const QString &username, const QString &password)
{
    // The name is counted without outer spaces, so " ab " counts as 2 and fails while "abc" passes
    // with 3. Spaces in the password do count.
    return userPerceivedLength(username.trimmed()) >= usernameMinimumLength && viewerPasswordLongEnough(password);
}

bool UsersViewModel::viewerPasswordLongEnough(const QString &password)
{
    return userPerceivedLength(password) >= viewerPasswordMinimumLength;
}

UsersViewModel UsersViewModel::make(const AppState &state, const Form &form)
{
    UsersViewModel model;
    model.adminUsername = state.adminUsername();
    model.passwordMenuTitle = form.showAdminPasswordEditor ? cancelPasswordChangeTitle : changePasswordTitle;
    model.showsAdminPasswordEditor = form.showAdminPasswordEditor;
    model.adminSaveEnabled = adminPasswordFormComplete(form.adminPassword, form.confirmAdminPassword);
    // The password save reports on the remote action line; shown here, a refusal is not silent.
    const std::optional<QString> &remoteLine = state.remoteActionMessage();
    if (form.adminPasswordSaveSent && remoteLine && !remoteLine->isEmpty()) {
        const bool isError = state.remoteActionIsError();
        model.adminOutcome = AdminOutcome{isError ? errorSymbol : successSymbol, *remoteLine, isError};
    }

    const QList<ViewerAccount> &accounts = state.viewerAccounts();
    model.viewerCount = QString::number(accounts.size());
    model.showsNoViewers = accounts.isEmpty();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const ViewerAccount &account = accounts.at(i);
        // The last value tells whether another account follows: three accounts give true, true,
        // false.
        model.viewers.append({account.username, account.readOnly ? guestCaption : viewerCaption, i + 1 < accounts.size()});
    }

    model.addUserEnabled = newViewerComplete(form.viewerUsername, form.viewerPassword);

    // The caption doubles as the switch for the reset card, which is visible just while it has a
    // value.
    if (form.resetViewerUsername)
        model.resetCaption = QStringLiteral("Set a new password for ") + *form.resetViewerUsername + u'.';
    model.resetSaveEnabled = viewerPasswordLongEnough(form.resetPassword);

    // An empty text counts as no message, so the label is hidden rather than shown blank.
    if (const std::optional<QString> &text = state.diagnosticsMessage(); text && !text->isEmpty())
        model.message = *text;

    if (const std::optional<ViewerAccount> &pending = form.viewerPendingDeletion) {
        model.deleteConfirmation = DeleteConfirmation{
            pending->username,
            pending->username + QStringLiteral(" will no longer be able to sign in to the Ondrel web library."),
            QStringLiteral("Delete ") + pending->username};
    }
    return model;
}

} // namespace ondrel
