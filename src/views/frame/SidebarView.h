#pragma once

#include "design/FocusRing.h"
#include "models/AppStateTypes.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;

namespace ondrel {

class AppState;

namespace design {
class ClampedLabel;
class VeskEmblem;
}

// One section of the sidebar: its symbol and title on a rounded highlight while selected, a
// lighter one under the pointer. Return, Enter and Space choose it; the arrows ask for a neighbour.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(Section section, QWidget *parent = nullptr);
    Section section() const { return m_section; }
    bool isSelectedRow() const { return m_selected; }
    void setSelectedRow(bool selected);
    bool showsFocusRing() const { return m_focusRing.isShown(*this); }
    QSize sizeHint() const override;

signals:
    // Up (-1) or Down (+1) was pressed on the row.
    void stepRequested(int step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Section m_section;
    bool m_selected = false;
    design::FocusRing m_focusRing;
};

// The sidebar panel's content: the brand header, the section rows, the Settings button and the
// server card. Sets the selection; redraws with the state.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(AppState &state, QWidget *parent = nullptr);

    const QList<SidebarRow *> &rows() const { return m_rows; }
    // Updates the rows and the server card from the state.
    void refresh();
    // Gives the focus to the rows' one Tab stop.
    void focusRows(Qt::FocusReason reason);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *brandHeader();
    QWidget *serverCard();
    // The rows are one stop of the Tab cycle, like a list: the focused row, else the selected
    // one, else the first.
    void updateTabStop();
    void step(SidebarRow *from, int step);

    AppState &m_state;
    QList<SidebarRow *> m_rows;
    QWidget *m_emblemSlot = nullptr;
    design::VeskEmblem *m_emblem = nullptr;
    QWidget *m_serverDot = nullptr;
    QLabel *m_serverTitle = nullptr;
    design::ClampedLabel *m_serverStatus = nullptr;
};

} // namespace ondrel
