#pragma once

#include <QStyledItemDelegate>

namespace ondrel {

// Paints one movie row of the Library list: the film symbol, the title on one line, the year in
// the secondary colour, and a chevron at the trailing edge. Every row has the same height.
class LibraryMovieDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LibraryMovieDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int rowHeight = 34;
    static constexpr int spacing = 10;
    static constexpr int horizontalPadding = 10;

private:
    QFont m_titleFont;
    QFont m_chevronFont;
};

} // namespace ondrel
