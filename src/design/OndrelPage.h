#pragma once

#include <QHash>
#include <QPointer>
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

    // The screen's message line now says `text` (empty while it says nothing). Something new said
    // while the page is on screen scrolls the line into view, and keeps it there as the page
    // settles: the answer to an action can land far below the control that asked.
    void noteMessage(QWidget *line, const QString &text);

    // Scrolls the least that shows all of `target`, a widget on the page, with `margin` around it
    // where there is room; of a widget taller than the page, its top.
    void bringIntoView(QWidget *target, int margin);

protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followFocus(QWidget *previous, QWidget *focused);
    void scheduleTabOrder();
    void bringIntoViewLater(QWidget *target, int margin);

    QWidget *m_columnWidget = nullptr;
    QVBoxLayout *m_column = nullptr;
    bool m_tabOrderPending = false;
    QHash<const QWidget *, QString> m_messages;  // what each message line last said
    QPointer<QWidget> m_shownMessage;             // the message kept in view, if any
    bool m_scrolling = false;                     // while the page scrolls by itself
};

// The page's thin vertical scroll bar in the current palette, for the other scroll views (sheets).
void applyPageScrollBarStyle(QScrollBar *bar);

} // namespace ondrel::design
