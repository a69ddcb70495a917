#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;

namespace ondrel {

// The last lines of the service logs in a small pane that scrolls both ways: monospaced,
// selectable, on a faint dark rounded background. It keeps to the newest lines at the end while
// the owner has not scrolled away from them; replacing the text keeps the place otherwise.
class DiagnosticsLogPane : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosticsLogPane(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    QLabel *textLabel() const { return m_text; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Whether the pane shows the end and keeps showing it as lines arrive.
    bool followsEnd() const { return m_followsEnd; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int minimumHeight = 170;
    static constexpr int maximumHeight = 260;
    static constexpr int padding = 10;
    static constexpr qreal cornerRadius = 10;
    static constexpr qreal backgroundOpacity = 0.07;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QScrollArea *m_scroll = nullptr;
    QLabel *m_text = nullptr;
    bool m_followsEnd = true;
};

} // namespace ondrel
