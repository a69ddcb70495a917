#pragma once

#include <QScrollArea>

class QScrollBar;
class QVBoxLayout;

namespace ondrel::design {

// The layout every screen shares: a vertical scroll view holding one leading-aligned column,
// no wider than contentMaxWidth, padded by pagePadding, with sectionSpacing between its parts.
class OndrelPage : public QScrollArea {
    Q_OBJECT
public:
    explicit OndrelPage(QWidget *parent = nullptr);

    // The screen's title in the large-title font, bold, over a one-line explanation in the
    // secondary style (none when empty). Placed first in the column.
    void setHeader(const QString &title, const QString &explanation);
    // Where the screen adds its cards.
    QVBoxLayout *column() const { return m_column; }
    QWidget *columnWidget() const { return m_columnWidget; }

private:
    QWidget *m_columnWidget = nullptr;
    QVBoxLayout *m_column = nullptr;
};

// The page's thin vertical scroll bar in the current palette, for the other scroll views (sheets).
void applyPageScrollBarStyle(QScrollBar *bar);

} // namespace ondrel::design
