#pragma once

#include <QStyledItemDelegate>

namespace ondrel {

namespace design {
class FocusRing;
}

// Paints one movie row of the Library list: the film symbol, the title on one line, the year in
// the secondary colour, and a chevron at the trailing edge. Every row has the same height. The
// current row of a list the keyboard is on is filled and ringed like a focused control.
class LibraryMovieDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `listFocus` says whether the list's focus came from the keyboard; it outlives the delegate.
    explicit LibraryMovieDelegate(const design::FocusRing *listFocus, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int rowHeight = 34;
    static constexpr int spacing = 10;
    static constexpr int horizontalPadding = 10;

private:
    const design::FocusRing *m_listFocus;
    QFont m_titleFont;
    QFont m_chevronFont;
};

} // namespace ondrel
