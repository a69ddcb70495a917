/*
 * Draws a movie row directly with the painter, without a widget per row. paint() first works out
 * the row's state and fill, which decide the text colours, then lays out from both ends: the
 * symbol from the left, the chevron from the right, and the title and year in the space between.
 * The texts come from the model's roles, and the ring depends on the focus record shared with the
 * list's owner.
 */
#include "LibraryMovieDelegate.h"

#include "LibraryMovieListModel.h"
#include "LibraryViewModel.h"
#include "design/Contrast.h"
#include "design/FocusRing.h"
#include "design/OndrelPalette.h"
#include "design/Squircle.h"
#include "platform/Symbols.h"
#include "platform/Typography.h"

#include <QFontMetrics>
#include <QPainter>

namespace ondrel {

using design::OndrelPalette;
using design::withOpacity;

// The fonts are made once and kept, because paint() runs for each visible row on every repaint.
LibraryMovieDelegate::LibraryMovieDelegate(const design::FocusRing *listFocus, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_listFocus(listFocus)
    , m_titleFont(platform::font(platform::TextStyle::body, platform::FontDesign::rounded))
    , m_chevronFont(platform::font(platform::TextStyle::caption, platform::FontDesign::rounded))
{
}

QSize LibraryMovieDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The height is what counts here; paint() takes the real width from option.rect.
    return {200, rowHeight};
}

void LibraryMovieDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const OndrelPalette &palette = OndrelPalette::current();
    const design::SemanticColors &colors = palette.semantic();
    // The view uses one painter for many rows, so the font, pen and hints set below must be undone
    // by the restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    const QRect row = option.rect;
    const bool pressed = option.state & QStyle::State_Sunken;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Needs the row to be selected as well, unlike keyboardRow below, which also holds for a row
    // that is merely current.
    const bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected);
    // State_HasFocus marks the current row of the focused list.
    const bool keyboardRow = (option.state & QStyle::State_HasFocus) && option.widget
                             && m_listFocus->isShown(*option.widget);
    // Leaves a fill 32 high in a row of 34, so the fills of two neighbouring rows stay 2 apart.
    const QRectF rowShape = QRectF(row).adjusted(2, 1, -2, -1);
    // The text is made legible on whatever the row shows behind it.
    QColor background = palette.paper;
    if (hovered || pressed || focused || keyboardRow) {
        // Pressed is tested first, so a row both pressed and hovered gets the stronger tint: 0.75
        // instead of 0.5, or 0.5 instead of 0.32 in the dark look.
        const qreal opacity = pressed ? (palette.dark ? 0.5 : 0.75) : (palette.dark ? 0.32 : 0.5);
        const QColor tint = withOpacity(palette.highlight, opacity);
        painter->fillPath(design::continuousRoundedRect(rowShape, 8), tint);
        background = design::composite(tint, palette.paper);
    }
    if (keyboardRow)
        design::FocusRing::paint(*painter, rowShape, 8, 2, palette);

    const QFontMetrics titleMetrics(m_titleFont);
    // The film symbol is as high as the title's line, so it grows with the font.
    const int symbolSize = titleMetrics.height();
    const int centreY = row.center().y();
    int x = row.left() + horizontalPadding;
    const int right = row.right() - horizontalPadding;

    // Trailing chevron first, so the title knows where it must end.
    const int chevronSize = QFontMetrics(m_chevronFont).height();
    const QRectF chevron(right - chevronSize, centreY - chevronSize / 2.0, chevronSize, chevronSize);
    platform::paintSymbol(*painter, chevron, LibraryViewModel::chevronSymbol, colors.tertiaryLabel);

    platform::paintSymbol(*painter, QRectF(x, centreY - symbolSize / 2.0, symbolSize, symbolSize),
                          LibraryViewModel::movieSymbol, colors.secondaryLabel);
    x += symbolSize + spacing;

    const QString year = index.data(LibraryMovieListModel::YearRole).toString();
    const int yearWidth = year.isEmpty() ? 0 : titleMetrics.horizontalAdvance(year);
    // In a row 400 wide starting at 0, with a chevron of 14, a symbol of 18 and a year 32 wide,
    // the chevron starts at 389 - 14 = 375 and x is 38, which leaves 375 - 10 - 38 - 42 = 285.
    // Without a year its gap goes too, and the title gets 327.
    const int titleSpace = int(chevron.left()) - spacing - x - (year.isEmpty() ? 0 : yearWidth + spacing);
    // In a very narrow list the space can fall below zero, hence the floor.
    const QString title = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, qMax(0, titleSpace));
    // Measured after eliding, so the year follows directly on the title as shown and is not lined
    // up in a column of its own.
    const int titleWidth = titleMetrics.horizontalAdvance(title);
    painter->setFont(m_titleFont);
    painter->setPen(design::legibleText(palette.ink, background));
    painter->drawText(QRect(x, row.top(), titleWidth + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!year.isEmpty()) {
        painter->setPen(design::legibleText(colors.secondaryLabel, background));
        painter->drawText(QRect(x + titleWidth + spacing, row.top(), yearWidth + 1, row.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, year);
    }
    painter->restore();
}

} // namespace ondrel
