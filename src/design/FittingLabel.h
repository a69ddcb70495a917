#pragma once

#include <QLabel>

namespace ondrel::design {

// A selectable label that keeps its whole text on one line when it can: it shrinks its font down
// to a least scale and tightens the letter spacing first, but never below a size that can still
// be read. Text that does not fit even so wraps onto a second line at its full size, and only
// what does not fit on two lines is cut with an ellipsis.
class FittingLabel : public QLabel {
    Q_OBJECT
public:
    explicit FittingLabel(qreal minimumScale, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }
    // Whether the text had to be cut.
    bool isTruncated() const { return m_truncated; }
    int lineCount() const { return m_lineCount; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int tightenedSpacing = 96;  // per cent of the normal letter spacing
    static constexpr int leastLegiblePixelSize = 11;
    static constexpr int maximumLines = 2;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();
    int heightFor(int lines) const;

    qreal m_minimumScale;
    QString m_fullText;
    QFont m_baseFont;
    bool m_fitting = false;
    bool m_truncated = false;
    int m_lineCount = 1;
};

} // namespace ondrel::design
