#pragma once

#include <QWidget>

class QLabel;

namespace ondrel::design {

class SymbolView;

// An error or warning under a block: a symbol and the text (wrapped) in red or orange, padded 12,
// on the same colour at 8 % in a continuous rounded rectangle of radius 10.
class MessageLine : public QWidget {
    Q_OBJECT
public:
    enum class Tone { error, warning };

    MessageLine(const QString &symbol, const QString &text, Tone tone = Tone::error, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setSymbol(const QString &symbol);
    void setTone(Tone tone);
    QString text() const;
    QString symbol() const;
    Tone tone() const { return m_tone; }
    // The colour of the symbol and the text in the current palette.
    QColor toneColor() const;

    static constexpr int padding = 12;
    static constexpr qreal cornerRadius = 10;
    static constexpr qreal backgroundOpacity = 0.08;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTone();

    SymbolView *m_symbol = nullptr;
    QLabel *m_text = nullptr;
    Tone m_tone;
};

} // namespace ondrel::design
