#pragma once

#include <QLabel>

namespace ondrel::design {

// A one-line selectable label that keeps its whole text on the line when it can: it shrinks its
// font down to a least scale and tightens the letter spacing first, and only then cuts the text
// with an ellipsis. Its height stays that of the full-size font, so the line never jumps.
class FittingLabel : public QLabel {
    Q_OBJECT
public:
    explicit FittingLabel(qreal minimumScale, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }
    // Whether the text had to be cut.
    bool isTruncated() const { return text() != m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int tightenedSpacing = 96;  // per cent of the normal letter spacing

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    qreal m_minimumScale;
    QString m_fullText;
    QFont m_baseFont;
    bool m_fitting = false;
};

} // namespace ondrel::design
