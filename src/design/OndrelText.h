#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace ondrel::design {

// Gives a widget's text its own colour (labels draw WindowText).
void setTextColor(QWidget *widget, const QColor &color);

// A label of a font and colour; an invalid colour keeps the inherited ink.
QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color = QColor(), QWidget *parent = nullptr);

// A word-wrapped label that shows at most maxLines lines, the last one cut with an ellipsis.
class ClampedLabel : public QLabel {
    Q_OBJECT
public:
    ClampedLabel(int maxLines, QWidget *parent = nullptr);
    int maxLines() const { return m_maxLines; }
    // The lines as drawn at a width.
    QStringList visibleLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxLines;
};

// A symbol of the symbol font, in a fixed square (or a wider frame), in a colour (default: ink).
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString &name, int pixelSize, QWidget *parent = nullptr);
    void setSymbol(const QString &name);
    void setColor(const QColor &color);
    void setFrameWidth(int width);
    QString symbol() const { return m_name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_pixelSize;
    int m_frameWidth = 0;
    QColor m_color;
};

} // namespace ondrel::design
