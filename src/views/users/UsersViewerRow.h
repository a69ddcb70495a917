#pragma once

#include "UsersViewModel.h"

#include <QWidget>

class QAction;
class QLabel;

namespace ondrel {

class ManageMenuButton;

namespace design {
class BorderlessSymbolButton;
}

// One viewer account on the Users screen: its symbol, name and kind, the "Manage" menu and the
// "Delete" button. The row only reports what was chosen; the screen acts on it.
class UsersViewerRow : public QWidget {
    Q_OBJECT
public:
    explicit UsersViewerRow(const UsersViewModel::ViewerRow &row, QWidget *parent = nullptr);

    QString username() const { return m_username; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *captionLabel() const { return m_caption; }
    ManageMenuButton *manageButton() const { return m_manage; }
    QAction *resetPasswordAction() const { return m_resetPassword; }
    QAction *clearProgressAction() const { return m_clearProgress; }
    QAction *signOutAction() const { return m_signOut; }
    design::BorderlessSymbolButton *deleteButton() const { return m_delete; }

    static constexpr int verticalPadding = 10;

signals:
    void resetPasswordChosen(const QString &username);
    void clearProgressChosen(const QString &username);
    void signOutChosen(const QString &username);
    void deleteChosen(const QString &username);

private:
    QString m_username;
    QLabel *m_name = nullptr;
    QLabel *m_caption = nullptr;
    ManageMenuButton *m_manage = nullptr;
    QAction *m_resetPassword = nullptr;
    QAction *m_clearProgress = nullptr;
    QAction *m_signOut = nullptr;
    design::BorderlessSymbolButton *m_delete = nullptr;
};

} // namespace ondrel
