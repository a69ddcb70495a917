#pragma once

#include "FocusRing.h"

#include <QPushButton>

namespace ondrel::design {

// A borderless button with a symbol before its title, for the actions of a list row: in the
// accent, or in red for an action that destroys something. Under the pointer a faint highlight
// shows its extent.
class BorderlessSymbolButton : public QPushButton {
    Q_OBJECT
public:
    enum class Role { normal, destructive };

    BorderlessSymbolButton(const QString &symbol, const QString &title, Role role = Role::normal,
                           QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    Role role() const { return m_role; }
    // The colour of the symbol and the title in the current palette.
    QColor contentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 5;
    static constexpr int symbolSpacing = 5;
    static constexpr qreal cornerRadius = 8;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int symbolSize() const;

    QString m_symbol;
    Role m_role;
    FocusRing m_focusRing;
};

} // namespace ondrel::design
