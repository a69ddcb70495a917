/*
 * Puts together the Library page's movie card: a header, a search field and the list, or an
 * empty-state panel in their place. The card does no filtering itself. Typing is passed out
 * through searchTextChanged, and present() takes in the resulting view model and hands the shown
 * positions to the list model. Choosing a row comes out as movieChosen with the movie's id. Focus
 * and key events of the list are recorded in m_listFocus, which the delegate reads to decide on
 * the ring.
 */
#include "LibraryMoviesCard.h"

#include "LibraryMovieDelegate.h"
#include "LibraryMovieListModel.h"
#include "design/Divider.h"
#include "design/EmptyStatePanel.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPage.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "design/Squircle.h"
#include "platform/Symbols.h"
#include "platform/Typography.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelPalette;
using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int searchRowHeight = 34;
constexpr qreal searchRowRadius = 8;
constexpr qreal searchRowOpacity = 0.055;

// The search row's rounded field in the ink colour at 5.5 %.
class SearchRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(design::continuousRoundedRect(QRectF(rect()), searchRowRadius),
                         design::withOpacity(OndrelPalette::current().ink, searchRowOpacity));
    }
};

QFont headlineFont()
{
    return platform::font(TextStyle::headline, FontDesign::rounded);
}

QFont captionFont()
{
    return platform::font(TextStyle::caption, FontDesign::rounded);
}

} // namespace

LibraryMoviesCard::LibraryMoviesCard(QWidget *parent)
    : QWidget(parent)
{
    const int padding = design::OndrelLayout::cardPadding;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);

    // The order of the addWidget() calls is the order on screen. The empty panel shares the column
    // with the search row and the list, and present() shows one or the other.
    column->addWidget(m_header = makeHeader());
    m_empty = new design::EmptyStatePanel(QStringLiteral("film.stack"), {}, {}, 190, this);
    column->addWidget(m_empty);
    column->addWidget(m_searchRow = makeSearchRow());
    column->addWidget(m_divider = new design::Divider(1.0, this));

    m_model = new LibraryMovieListModel(this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    // The delegate keeps a pointer to m_listFocus, so what eventFilter() records there shows up at
    // the next paint.
    m_list->setItemDelegate(new LibraryMovieDelegate(&m_listFocus, m_list));
    // Every row has the same height, so a long list is laid out without measuring each row.
    m_list->setUniformItemSizes(true);
    m_list->setLayoutMode(QListView::SinglePass);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMouseTracking(true);
    m_list->setAttribute(Qt::WA_Hover);
    // The viewport is a widget of its own on top of the list, so both must leave their background
    // unfilled for the card's surface to show behind the rows.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    // With scrolling per pixel a single step counts pixels, so this makes it one row of 34.
    m_list->verticalScrollBar()->setSingleStep(LibraryMovieDelegate::rowHeight);
    // The list scrolls inside the page and wears the page's slim scroll bar.
    design::applyPageScrollBarStyle(m_list->verticalScrollBar());
    m_list->setFixedHeight(listHeight);
    column->addWidget(m_list);
    // Must be in place for the list to have a current row on keyboard focus: eventFilter() is
    // where focus and keys are noticed.
    m_list->installEventFilter(this);
    // A list that changes under the focus keeps showing where the keyboard is.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The view connected itself to this signal in setModel(), and Qt calls slots in the order
        // of connection, so the view has already dropped its old current row by now. Without the
        // focus test, a list nobody is using would be given one too.
        if (m_list->hasFocus())
            giveListACurrentRow();
    });

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // An index that no longer names a row gives an empty id, and then nothing is emitted.
        const QString id = m_model->movieId(index);
        if (!id.isEmpty())
            emit movieChosen(id);
    });
    // Return on a row opens it as a click does; where a single click already activates, the click handles it.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        if (m_list->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, m_list))
            return;
        const QString id = m_model->movieId(index);
        if (!id.isEmpty())
            emit movieChosen(id);
    });
}

QWidget *LibraryMoviesCard::makeHeader()
{
    const QColor secondary = OndrelPalette::current().text().secondary;
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The labels differ in font size; aligning them on the baseline sets them on one line of
    // writing.
    row->addWidget(design::makeLabel(LibraryViewModel::moviesTitle, headlineFont(), QColor(), header), 0, Qt::AlignBaseline);
    m_count = design::makeLabel({}, captionFont(), secondary, header);
    row->addWidget(m_count, 0, Qt::AlignBaseline);
    row->addStretch(1);
    m_source = design::makeLabel(LibraryViewModel::moviesSource, captionFont(), secondary, header);
    row->addWidget(m_source, 0, Qt::AlignBaseline);
    return header;
}

QWidget *LibraryMoviesCard::makeSearchRow()
{
    const QColor secondary = OndrelPalette::current().text().secondary;
    auto *searchRow = new SearchRow(this);
    searchRow->setFixedHeight(searchRowHeight);
    auto *row = new QHBoxLayout(searchRow);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    auto *symbol = new design::SymbolView(LibraryViewModel::searchSymbol, 16, searchRow);
    symbol->setColor(secondary);
    row->addWidget(symbol);

    m_search = new QLineEdit(searchRow);
    m_search->setFrame(false);
    m_search->setPlaceholderText(LibraryViewModel::searchPrompt);
    m_search->setAccessibleName(QStringLiteral("Search movies"));
    m_search->setFont(platform::font(TextStyle::body, FontDesign::rounded));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // A style sheet without a text colour drops the inherited prompt colour for the toolkit's dark
    // default, unreadable in the dark look; the field carries it itself.
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::PlaceholderText, secondary);
    m_search->setPalette(searchPalette);
    row->addWidget(m_search, 1);
    // textChanged also fires for changes made by code, so clearing the field with the button below
    // is reported like typing.
    connect(m_search, &QLineEdit::textChanged, this, &LibraryMoviesCard::searchTextChanged);

    m_clear = new QToolButton(searchRow);
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setIcon(QIcon(platform::symbolPixmap(LibraryViewModel::clearSearchSymbol, 32, secondary, 2.0)));
    m_clear->setIconSize(QSize(15, 15));
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The button can be reached with Tab, but a click on it does not take the focus away from the
    // search field.
    m_clear->setFocusPolicy(Qt::TabFocus);
    row->addWidget(m_clear);
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    return searchRow;
}

bool LibraryMoviesCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list) {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // Recorded before a current row is given, so the repaint this causes already knows how
            // the focus came.
            m_listFocus.focusIn(reason);
            // A click chooses its own row.
            if (reason != Qt::MouseFocusReason)
                giveListACurrentRow();
        } else if (event->type() == QEvent::KeyPress) {
            // Noted for keys pressed after a mouse click as well, so the ring's record follows a
            // change from mouse to keyboard.
            m_listFocus.keyPressed();
        }
    }
    // The events are just observed; the base class does not consume them, so the list still
    // handles them.
    return QWidget::eventFilter(watched, event);
}

// The keyboard arrives on a row at once: the one it left, or the first one in sight. It only
// becomes current, so the arrows move from it, and nothing is opened or selected.
void LibraryMoviesCard::giveListACurrentRow()
{
    // A row that is already current is kept, which brings the keyboard back to where it left. An
    // empty model has no row to give.
    if (m_list->currentIndex().isValid() || m_model->rowCount() == 0)
        return;
    // The row at the top edge of the viewport, which after scrolling may be partly hidden. Row 0
    // stands in when there is none at that point.
    QModelIndex row = m_list->indexAt(QPoint(0, 0));
    if (!row.isValid())
        row = m_model->index(0, 0);
    // Goes through the selection model because the view's own setCurrentIndex() would select the
    // row as well.
    m_list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
}

void LibraryMoviesCard::present(const LibraryViewModel &model, const QList<LibraryMovie> &movies)
{
    // The empty state alone decides what is shown; while it is set, the movies passed in are not
    // looked at.
    const bool empty = model.moviesEmptyState.has_value();
    m_count->setVisible(!empty);
    m_source->setVisible(!empty);
    m_empty->setVisible(empty);
    m_searchRow->setVisible(!empty);
    m_divider->setVisible(!empty);
    m_list->setVisible(!empty);
    if (empty) {
        m_empty->setContent(model.moviesEmptyState->symbol, model.moviesEmptyState->title,
                            model.moviesEmptyState->description);
        // Lets go of the shared movie list too, so the hidden list holds no rows from before.
        m_model->setMovies({}, {});
        return;
    }
    m_count->setText(model.movieCountText);
    m_clear->setVisible(model.showsClearSearch);
    // The positions in shownMovies index into movies, so both must come from the same library.
    // Unchanged input causes no reset, so presenting again keeps the current row and the scroll
    // position.
    m_model->setMovies(movies, model.shownMovies);
}

} // namespace ondrel
