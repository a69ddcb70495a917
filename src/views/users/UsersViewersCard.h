#pragma once

#include "UsersViewModel.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace ondrel {

class UsersViewerRow;

// The registered viewers' card of the Users screen (its content, without the card): the count,
// and one row per account or a line saying there are none. The rows' choices are passed on.
class UsersViewersCard : public QWidget {
    Q_OBJECT
public:
    explicit UsersViewersCard(QWidget *parent = nullptr);

    void display(const UsersViewModel &model);

    QLabel *countLabel() const { return m_count; }
    QWidget *noViewersLine() const { return m_noViewers; }
    QList<UsersViewerRow *> rows() const { return m_rows; }
    // The dividers between the rows, as many as are laid out.
    int dividerCount() const;

signals:
    void resetPasswordChosen(const QString &username);
    void clearProgressChosen(const QString &username);
    void signOutChosen(const QString &username);
    void deleteChosen(const QString &username);

private:
    void showRows(const QList<UsersViewModel::ViewerRow> &rows);

    QLabel *m_count = nullptr;
    QWidget *m_noViewers = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<UsersViewerRow *> m_rows;
    QList<UsersViewModel::ViewerRow> m_shownRows;
};

} // namespace ondrel
