#pragma once

#include "FocusRing.h"
#include "OndrelPalette.h"

#include <QFont>
#include <QPushButton>

namespace ondrel::design {

// `primary` marks the main action of a block, `secondary` the others.
enum class OndrelButtonKind { primary, secondary };

// The look of every push button of the screens.
class OndrelButtonStyle {
public:
    explicit OndrelButtonStyle(OndrelButtonKind kind)
        : m_kind(kind)
    {
    }
    OndrelButtonKind kind() const { return m_kind; }

    QFont font() const;
    QColor textColor(const OndrelPalette &palette) const;
    // The text colour as drawn: made legible on the button's fill over the paper.
    QColor legibleTextColor(const OndrelPalette &palette, bool hovered = false) const;
    // Under the pointer the fill deepens: the accent for primary, the highlight for secondary.
    QColor fillColor(const OndrelPalette &palette, bool hovered = false) const;
    QColor outlineColor(const OndrelPalette &palette) const;

    static constexpr qreal cornerRadius = 11;
    static constexpr qreal outlineWidth = 1;
    static constexpr int horizontalPadding = 13;
    static constexpr int verticalPadding = 8;
    static constexpr int minimumHeight = 36;
    static constexpr qreal pressedScale = 0.985;
    static constexpr qreal pressedOpacity = 0.82;

    // Background and outline of a button in rect; pressed buttons shrink and dim around the centre.
    void paintFrame(QPainter &painter, const QRectF &rect, const OndrelPalette &palette, bool hovered = false) const;

private:
    OndrelButtonKind m_kind;
};

// A push button drawn in the button style, with an optional symbol before its title.
class OndrelButton : public QPushButton {
    Q_OBJECT
public:
    OndrelButton(const QString &title, OndrelButtonKind kind, QWidget *parent = nullptr);
    OndrelButton(const QString &title, const QString &symbol, OndrelButtonKind kind, QWidget *parent = nullptr);

    OndrelButtonKind kind() const { return m_style.kind(); }
    QString symbol() const { return m_symbol; }
    // Leading alignment for buttons stretched to a full row; centred by default.
    void setContentAlignment(Qt::Alignment alignment);
    // Marks a button whose action destroys something: its title and outline in red.
    void setDestructive(bool destructive);
    bool isDestructive() const { return m_destructive; }
    // The title's colour as drawn.
    QColor titleColor(bool hovered = false) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool showsFocusRing() const { return m_focusRing.isShown(*this); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    OndrelButtonStyle m_style;
    FocusRing m_focusRing;
    QString m_symbol;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    bool m_destructive = false;
};

} // namespace ondrel::design
