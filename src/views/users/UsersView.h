#pragma once

#include "UsersAdminCard.h"
#include "UsersViewersCard.h"
#include "UsersViewModel.h"
#include "design/OndrelPage.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ondrel {

class AppState;
class ManageMenuButton;
class UsersViewerRow;

namespace design {
class SymbolView;
class ToggleRow;
} // namespace design

// The screen of the Users section: the administrator account and its password, the viewer
// accounts with their actions, and the forms that add a viewer and reset a viewer's password.
// Every action is one operation of the state; the screen keeps only its form fields and what
// its editors and its dialog show. Passwords leave the fields as soon as they are sent.
class UsersView : public design::OndrelPage {
    Q_OBJECT
public:
    explicit UsersView(AppState &state, QWidget *parent = nullptr);
    ~UsersView() override;

    const UsersViewModel &model() const { return m_model; }
    const UsersViewModel::Form &form() const { return m_form; }

    // What is built, for tests.
    QLabel *adminNameLabel() const { return m_admin->nameLabel(); }
    ManageMenuButton *adminManageButton() const { return m_admin->manageButton(); }
    QAction *passwordEditorAction() const { return m_admin->passwordEditorAction(); }
    QAction *adminClearProgressAction() const { return m_admin->clearProgressAction(); }
    QAction *adminSignOutAction() const { return m_admin->signOutAction(); }
    QWidget *adminPasswordEditor() const { return m_admin->editor(); }
    QLineEdit *adminPasswordField() const { return m_admin->passwordField(); }
    QLineEdit *confirmAdminPasswordField() const { return m_admin->confirmPasswordField(); }
    QPushButton *saveAdminPasswordButton() const { return m_admin->saveButton(); }
    QWidget *adminOutcomeLine() const { return m_admin->outcomeLine(); }
    design::SymbolView *adminOutcomeSymbol() const { return m_admin->outcomeSymbol(); }
    QLabel *adminOutcomeLabel() const { return m_admin->outcomeLabel(); }

    QLabel *viewerCountLabel() const { return m_viewers->countLabel(); }
    QWidget *noViewersLine() const { return m_viewers->noViewersLine(); }
    QList<UsersViewerRow *> viewerRows() const { return m_viewers->rows(); }
    int viewerDividerCount() const { return m_viewers->dividerCount(); }

    QLineEdit *viewerUsernameField() const { return m_viewerUsername; }
    QLineEdit *viewerPasswordField() const { return m_viewerPassword; }
    QPushButton *addUserButton() const { return m_addUser; }
    design::ToggleRow *readOnlyToggle() const { return m_readOnly; }

    QWidget *resetCard() const { return m_resetCard; }
    QLabel *resetCaptionLabel() const { return m_resetCaption; }
    QLineEdit *resetPasswordField() const { return m_resetPassword; }
    QPushButton *saveResetButton() const { return m_saveReset; }
    QPushButton *cancelResetButton() const { return m_cancelReset; }

    QLabel *messageLabel() const { return m_message; }
    // The delete confirmation while it is open.
    QMessageBox *deleteConfirmation() const { return m_deleteDialog; }

protected:
    // Each time the screen appears the list is asked for again.
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeAdminCard();
    QWidget *makeViewersCard();
    QWidget *makeAddViewerCard();
    QWidget *makeResetCard();
    QLineEdit *bind(QLineEdit *field, QString UsersViewModel::Form::*value);

    void toggleAdminPasswordEditor();
    void saveAdminPassword();
    void addViewer();
    void beginReset(const QString &username);
    void saveReset();
    void cancelReset();
    void askToDelete(const QString &username);
    void deletionAnswered(bool confirmed);
    void keepFocusNear(QWidget *control);
    ManageMenuButton *resetViewerManageButton() const;

    // Shows the form's values in the fields after an action changed them.
    void showFormInFields();
    void refresh();

    AppState &m_state;
    UsersViewModel::Form m_form;
    UsersViewModel m_model;

    UsersAdminCard *m_admin = nullptr;
    UsersViewersCard *m_viewers = nullptr;

    QLineEdit *m_viewerUsername = nullptr;
    QLineEdit *m_viewerPassword = nullptr;
    QPushButton *m_addUser = nullptr;
    design::ToggleRow *m_readOnly = nullptr;

    QWidget *m_resetCard = nullptr;
    QLabel *m_resetCaption = nullptr;
    QLineEdit *m_resetPassword = nullptr;
    QPushButton *m_saveReset = nullptr;
    QPushButton *m_cancelReset = nullptr;

    QLabel *m_message = nullptr;
    QPointer<QMessageBox> m_deleteDialog;
};

} // namespace ondrel
