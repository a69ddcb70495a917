#pragma once

#include <QWidget>

namespace ondrel::design {

// A symbol followed by a text, both in one colour and one font, on one line (an empty symbol
// name leaves the text alone). With an elide mode the text is cut to the width it gets; without
// one the label asks for the whole text.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString &symbol, const QString &text, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setText(const QString &text);
    // An invalid colour draws in the inherited text colour.
    void setColor(const QColor &color);
    // Qt::ElideNone (the default), Qt::ElideRight or Qt::ElideMiddle.
    void setElideMode(Qt::TextElideMode mode);

    QString symbol() const { return m_symbol; }
    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int symbolSize() const;
    int gap() const;
    QColor drawnColor() const;

    QString m_symbol;
    QString m_text;
    QColor m_color;
    Qt::TextElideMode m_elide = Qt::ElideNone;
};

} // namespace ondrel::design
