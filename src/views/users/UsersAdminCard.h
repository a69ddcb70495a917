#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ondrel {

class ManageMenuButton;
struct UsersViewModel;

namespace design {
class SymbolView;
}

// The administrator's card of the Users screen (its content, without the card): the account
// with its "Manage" menu, the password editor, and the outcome of the password last sent from
// here. It shows the view model; the screen acts on its menu items, fields and button.
class UsersAdminCard : public QWidget {
    Q_OBJECT
public:
    explicit UsersAdminCard(QWidget *parent = nullptr);

    void display(const UsersViewModel &model);

    QLabel *nameLabel() const { return m_name; }
    ManageMenuButton *manageButton() const { return m_manage; }
    QAction *passwordEditorAction() const { return m_passwordEditor; }
    QAction *clearProgressAction() const { return m_clearProgress; }
    QAction *signOutAction() const { return m_signOut; }
    QWidget *editor() const { return m_editor; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *confirmPasswordField() const { return m_confirmPassword; }
    QPushButton *saveButton() const { return m_save; }
    QWidget *outcomeLine() const { return m_outcome; }
    design::SymbolView *outcomeSymbol() const { return m_outcomeSymbol; }
    QLabel *outcomeLabel() const { return m_outcomeText; }

private:
    QWidget *makeEditor();
    QWidget *makeOutcome();

    QLabel *m_name = nullptr;
    ManageMenuButton *m_manage = nullptr;
    QAction *m_passwordEditor = nullptr;
    QAction *m_clearProgress = nullptr;
    QAction *m_signOut = nullptr;
    QWidget *m_editor = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirmPassword = nullptr;
    QPushButton *m_save = nullptr;
    QWidget *m_outcome = nullptr;
    design::SymbolView *m_outcomeSymbol = nullptr;
    QLabel *m_outcomeText = nullptr;
};

} // namespace ondrel
