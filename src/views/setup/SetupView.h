/*
 * Declares a page that keeps three things: a reference to the shared AppState, the form input not
 * yet saved, and the model last computed from these two. Handlers change the first two and refresh
 * derives the third and updates the widgets from it. The accessors give read access to the form
 * and the model, and pointers to the live widgets.
 */
#pragma once

#include "SetupViewModel.h"
#include "design/OndrelPage.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ondrel {

class AppState;
class SetupBadge;
class SetupStepCard;

namespace design {
class SymbolView;
}

// The screen of the Setup section: the steps from a fresh installation to a working server, which
// of them are done, and the action of each; the administrator password is chosen right here.
class SetupView : public design::OndrelPage {
    Q_OBJECT
public:
    explicit SetupView(AppState &state, QWidget *parent = nullptr);

    // The reference stays valid as long as the page, but its contents are replaced by every
    // refresh, so copy a value that has to outlast one.
    const SetupViewModel &model() const { return m_model; }
    const SetupViewModel::Form &form() const { return m_form; }

    // What is built, for tests.
    design::SymbolView *progressSymbol() const { return m_progressSymbol; }
    QLabel *progressHeadlineLabel() const { return m_progressHeadline; }
    QLabel *progressCaptionLabel() const { return m_progressCaption; }
    SetupBadge *componentsBadge() const { return m_componentsBadge; }
    QLabel *componentsDetailLabel() const { return m_componentsDetail; }
    QLabel *componentsStatusLabel() const { return m_componentsStatus; }
    QPushButton *componentsButton() const { return m_componentsButton; }
    SetupStepCard *movieFoldersStep() const { return m_movieFolders; }
    SetupBadge *adminBadge() const { return m_adminBadge; }
    QLabel *adminDetailLabel() const { return m_adminDetail; }
    QPushButton *changePasswordButton() const { return m_changePassword; }
    QWidget *passwordForm() const { return m_passwordForm; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *confirmPasswordField() const { return m_confirmPassword; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    SetupStepCard *remoteAccessStep() const { return m_remoteAccess; }
    SetupStepCard *routerStep() const { return m_router; }
    QWidget *messageLine() const { return m_message; }
    design::SymbolView *messageSymbol() const { return m_messageSymbol; }
    QLabel *messageLabel() const { return m_messageText; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeProgressCard();
    QWidget *makeComponentsCard();
    QWidget *makeAdminCard();
    // Called from makeAdminCard, which places the returned form below the change link.
    QWidget *makePasswordForm(QWidget *parent);
    QWidget *makeMessageLine();
    void runComponentsAction();
    void savePassword();
    void closePasswordEditor();
    void refresh();

    // Held by reference and used by the click handlers and by refresh, so the state must outlive
    // the page.
    AppState &m_state;
    // Mirrors the two password fields as plain text while the user types, plus whether the editor
    // was opened. closePasswordEditor resets all of it, the texts by clearing the fields.
    SetupViewModel::Form m_form;
    // Written only by refresh; a change made elsewhere would be lost at the next one.
    SetupViewModel m_model;

    // The widgets below belong to Qt's widget tree, so nothing here deletes them. They are null
    // only until the constructor has run the make functions.
    design::SymbolView *m_progressSymbol = nullptr;
    QLabel *m_progressHeadline = nullptr;
    QLabel *m_progressCaption = nullptr;
    SetupBadge *m_componentsBadge = nullptr;
    QLabel *m_componentsDetail = nullptr;
    QLabel *m_componentsStatus = nullptr;
    QPushButton *m_componentsButton = nullptr;
    SetupStepCard *m_movieFolders = nullptr;
    SetupBadge *m_adminBadge = nullptr;
    QLabel *m_adminDetail = nullptr;
    // Takes turns with m_passwordForm: one is hidden whenever the other is shown.
    QPushButton *m_changePassword = nullptr;
    QWidget *m_passwordForm = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirmPassword = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    SetupStepCard *m_remoteAccess = nullptr;
    SetupStepCard *m_router = nullptr;
    QWidget *m_message = nullptr;
    design::SymbolView *m_messageSymbol = nullptr;
    QLabel *m_messageText = nullptr;
};

} // namespace ondrel
