#pragma once

#include "BorderlessButton.h"

namespace ondrel::design {

// A borderless button with a symbol before its title, for the actions of a list row: in the
// accent, or in red for an action that destroys something.
class BorderlessSymbolButton : public BorderlessButton {
    Q_OBJECT
public:
    enum class Role { normal, destructive };

    BorderlessSymbolButton(const QString &symbol, const QString &title, Role role = Role::normal,
                           QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    Role role() const { return m_role; }
    // The colour of the symbol and the title in the current palette.
    QColor textColor() const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int symbolSpacing = 5;

protected:
    void paintContent(QPainter &painter, const QRect &inner, const QColor &color) const override;

private:
    int symbolSize() const;

    QString m_symbol;
    Role m_role;
};

} // namespace ondrel::design
