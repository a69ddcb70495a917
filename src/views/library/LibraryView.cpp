/*
 * Builds every widget of the page once, in the constructor, and from then on only updates them. A
 * change of the state or of the search text runs refresh(), which derives a new view model and
 * writes it into the widgets already there. The folder rows are the exception: they are deleted
 * and built again when a path or an availability differs from what is on show. Clicks go the other
 * way, to the state, and their effect is drawn by a later refresh. The detail sheet hangs on the
 * window, with one tracked at a time.
 */
#include "LibraryView.h"

#include "LibraryMoviesCard.h"
#include "MetadataEditorSheet.h"
#include "MovieDetailSheet.h"
#include "design/BorderlessButton.h"
#include "design/Divider.h"
#include "design/EmptyStatePanel.h"
#include "design/MessageLine.h"
#include "design/OndrelButton.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelProgressBar.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/ScreenKit.h"
#include "design/SymbolLabel.h"
#include "models/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/Typography.h"
#include "views/StateObserver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelButton;
using design::OndrelButtonKind;
using design::OndrelPalette;
using platform::FontDesign;
using platform::TextStyle;
using Role = LibraryViewModel::ColorRole;

namespace {

using design::textFont;

constexpr int scanCardPadding = 12;
constexpr qreal scanCardRadius = 10;
// The space above and below each folder row. The rows' layout has no spacing of its own, so this
// alone sets the distance to the dividers.
constexpr int folderRowPadding = 10;

// Asks the current palette at each call. Labels filled by showSymbolText() therefore get their
// colour anew at each refresh, while those coloured in the constructor keep the one they were
// built with.
QColor roleColor(Role role)
{
    const design::TextColors &text = OndrelPalette::current().text();
    switch (role) {
    case Role::primary:
        return text.primary;
    case Role::secondary:
        return text.secondary;
    case Role::tertiary:
        return text.tertiary;
    case Role::green:
        return text.green;
    case Role::orange:
        return text.orange;
    case Role::red:
        return text.red;
    }
    // The switch has no default, so a compiler can warn when a new role is left out. This return
    // serves a value outside the enum.
    return text.primary;
}

// Counts and times: the standard sans, whose digits all have one width, so they do not jitter.
QFont digitsFont()
{
    return platform::font(TextStyle::caption, FontDesign::standard);
}

// Symbol and text start empty; the caller or showSymbolText() fills them in later.
design::SymbolLabel *makeSymbolLabel(TextStyle style, QWidget *parent)
{
    auto *label = new design::SymbolLabel({}, {}, parent);
    label->setFont(textFont(style));
    return label;
}

// With no content the label is only hidden and keeps its former symbol, text and colour, so its
// visibility, not its text, tells whether there is something to show.
void showSymbolText(design::SymbolLabel *label, const std::optional<LibraryViewModel::SymbolText> &content)
{
    label->setVisible(content.has_value());
    if (!content)
        return;
    label->setSymbol(content->symbol);
    label->setText(content->text);
    label->setColor(roleColor(content->color));
}

} // namespace

// All widgets must exist before refresh() runs, as it uses them without null checks. That is why
// the connections, the observer and the first refresh come last.
LibraryView::LibraryView(AppState &state, QWidget *parent)
    : design::OndrelPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("LibraryView"));
    setHeader(LibraryViewModel::title, LibraryViewModel::subtitle);
    // The scroll indicator stays in place, as the page's length changes with the scan.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    const QColor secondary = roleColor(Role::secondary);
    column()->addWidget(makeControlRow());
    // The whole card is kept, as refresh() shows it during a scan and hides it otherwise.
    column()->addWidget(m_scanCard = makeScanCard());
    column()->addWidget(m_summary = makeSymbolLabel(TextStyle::caption, columnWidget()));
    column()->addWidget(m_lastScan = design::makeLabel({}, textFont(TextStyle::caption), secondary, columnWidget()));
    column()->addWidget(m_error = new design::MessageLine(QStringLiteral("exclamationmark.triangle.fill"), {},
                                                          design::MessageLine::Tone::error, columnWidget()));
    column()->addWidget(makeFoldersCard());
    column()->addWidget(makeAddFolderRow());
    m_movies = new LibraryMoviesCard;
    column()->addWidget(design::card(m_movies));

    // The text is stored first because refresh() searches with m_searchText, not with the signal's
    // argument.
    connect(m_movies, &LibraryMoviesCard::searchTextChanged, this, [this](const QString &text) {
        m_searchText = text;
        refresh();
    });
    connect(m_movies, &LibraryMoviesCard::movieChosen, this, &LibraryView::openMovie);
    new StateObserver(state, [this] { refresh(); }, this);
    // Fills the page at once, instead of leaving empty labels until the state next changes.
    refresh();
}

// All four buttons are built here, and refresh() shows two at a time: one of start and stop, and
// one of rescan and cancel.
QWidget *LibraryView::makeControlRow()
{
    auto *controls = new QWidget(columnWidget());
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_status = makeSymbolLabel(TextStyle::body, controls);
    m_status->setElideMode(Qt::ElideRight);
    // The stretch gives the status all the spare width, which keeps the buttons at the trailing
    // edge; a status too long for it is cut at its end.
    row->addWidget(m_status, 1);
    m_start = new OndrelButton(LibraryViewModel::startServerTitle, OndrelButtonKind::primary, controls);
    m_stop = new OndrelButton(LibraryViewModel::stopServerTitle, OndrelButtonKind::secondary, controls);
    m_rescan = new OndrelButton(LibraryViewModel::rescanTitle, OndrelButtonKind::secondary, controls);
    m_cancel = new OndrelButton(LibraryViewModel::cancelScanTitle, OndrelButtonKind::secondary, controls);
    for (QPushButton *button : {m_start, m_stop, m_rescan, m_cancel})
        row->addWidget(button);
    connect(m_start, &QPushButton::clicked, &m_state, &AppState::startServer);
    connect(m_stop, &QPushButton::clicked, &m_state, &AppState::stopServer);
    connect(m_rescan, &QPushButton::clicked, this, [this] { m_state.requestLibraryRescan(); });
    connect(m_cancel, &QPushButton::clicked, &m_state, &AppState::cancelLibraryScan);
    return controls;
}

// Builds the card with empty texts. refresh() writes into them only while the model has a scan
// card, so a hidden card still holds the last scan's values.
QWidget *LibraryView::makeScanCard()
{
    const QColor secondary = roleColor(Role::secondary);
    auto *content = new QWidget;
    QVBoxLayout *column = design::cardColumn(content, 6, {scanCardPadding, scanCardPadding, scanCardPadding, scanCardPadding});

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QFont titleFont = textFont(TextStyle::subheadline);
    titleFont.setWeight(QFont::DemiBold);
    m_scanTitle = design::makeLabel({}, titleFont, QColor(), content);
    titleRow->addWidget(m_scanTitle, 1);
    m_scanPercent = design::makeLabel({}, digitsFont(), secondary, content);
    titleRow->addWidget(m_scanPercent);
    column->addLayout(titleRow);

    m_scanBar = new design::OndrelProgressBar(content);
    column->addWidget(m_scanBar);
    m_scanFile = makeSymbolLabel(TextStyle::caption, content);
    m_scanFile->setElideMode(Qt::ElideMiddle);
    // Coloured here once, since refresh() sets only this label's text and does not pass it through
    // showSymbolText().
    m_scanFile->setColor(secondary);
    column->addWidget(m_scanFile);

    auto *footRow = new QHBoxLayout;
    footRow->setSpacing(10);
    m_scanElapsed = design::makeLabel({}, digitsFont(), secondary, content);
    footRow->addWidget(m_scanElapsed);
    m_scanUnavailable = makeSymbolLabel(TextStyle::caption, content);
    footRow->addWidget(m_scanUnavailable);
    footRow->addStretch(1);
    column->addLayout(footRow);
    return design::ondrelCard(content, false, scanCardRadius);
}

// Holds both the empty-state panel and the container of the rows. The model's folder list decides
// which one shows: the panel when it is empty, the rows otherwise.
QWidget *LibraryView::makeFoldersCard()
{
    auto *content = new QWidget;
    QVBoxLayout *column = design::cardColumn(content, 12);
    column->addWidget(design::makeLabel(LibraryViewModel::foldersTitle, textFont(TextStyle::headline), QColor(), content));
    m_foldersEmpty = new design::EmptyStatePanel({}, {}, {}, 150, content);
    column->addWidget(m_foldersEmpty);
    // The rows have a container of their own, so showFolderRows() can empty its layout completely
    // without touching the title or the panel.
    m_folderRows = new QWidget(content);
    m_folderRowsLayout = new QVBoxLayout(m_folderRows);
    m_folderRowsLayout->setContentsMargins(0, 0, 0, 0);
    m_folderRowsLayout->setSpacing(0);
    column->addWidget(m_folderRows);
    return design::card(content);
}

QWidget *LibraryView::makeAddFolderRow()
{
    auto *addRow = new QWidget(columnWidget());
    auto *row = new QHBoxLayout(addRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_addFolder = new OndrelButton(LibraryViewModel::addFolderTitle, OndrelButtonKind::primary, addRow);
    row->addWidget(m_addFolder);
    m_folderHint = design::makeLabel(LibraryViewModel::folderHint, textFont(TextStyle::caption), roleColor(Role::secondary), addRow);
    m_folderHint->setWordWrap(true);
    // The hint wraps within the width the button leaves over.
    row->addWidget(m_folderHint, 1);
    // Keeps the button at its own width while the hint is hidden.
    row->addStretch(0);
    connect(m_addFolder, &QPushButton::clicked, this, &LibraryView::chooseFolder);
    return addRow;
}

// One row a folder: its symbol, the path cut in the middle, the availability and "Remove".
void LibraryView::showFolderRows()
{
    // takeAt() hands over the layout item but does not delete the widget in it, so both are
    // deleted here, rows and dividers alike. The loop ends when the layout has no item left.
    while (QLayoutItem *item = m_folderRowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor secondary = roleColor(Role::secondary);
    // Reads m_shownFolders, so the caller must store the new list there before calling.
    for (qsizetype index = 0; index < m_shownFolders.size(); ++index) {
        const LibraryViewModel::FolderRow &folder = m_shownFolders[index];
        auto *rowWidget = new QWidget(m_folderRows);
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, folderRowPadding, 0, folderRowPadding);
        row->setSpacing(10);
        auto *symbol = new design::SymbolView(LibraryViewModel::folderSymbol, 16, rowWidget);
        symbol->setColor(secondary);
        row->addWidget(symbol);
        auto *path = makeSymbolLabel(TextStyle::body, rowWidget);
        path->setText(folder.path);
        path->setElideMode(Qt::ElideMiddle);
        // Lets the path grow into the row's spare width, which holds the availability and the
        // button at the trailing edge.
        path->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row->addWidget(path, 1);
        if (folder.availability) {
            auto *availability = makeSymbolLabel(TextStyle::caption, rowWidget);
            showSymbolText(availability, folder.availability);
            row->addWidget(availability);
        }
        auto *remove = new design::BorderlessButton(LibraryViewModel::removeTitle, design::BorderlessButton::Tone::accent, rowWidget);
        // Each button reads "Remove", so the path is added to tell them apart for a screen reader.
        remove->setAccessibleName(LibraryViewModel::removeTitle + u' ' + folder.path);
        // The row's position is captured, not its path. The model lists the folders in the order
        // of the state's selection, and a changed order or length makes refresh() rebuild the rows
        // with new positions.
        connect(remove, &QPushButton::clicked, this, [this, index] { m_state.removeMovieFolder(index); });
        row->addWidget(remove);
        m_folderRowsLayout->addWidget(rowWidget);
        // Dividers go between rows only: three folders get two, a single folder none.
        if (index + 1 < m_shownFolders.size())
            m_folderRowsLayout->addWidget(new design::Divider(1.0, m_folderRows));
    }
}

// No value or an empty path leaves the state untouched. The new row is not added here; it appears
// when refresh() finds the folder in the state.
void LibraryView::chooseFolder()
{
    const std::optional<QString> folder = platform::FileDialogs::instance().chooseFolder(
        window(), LibraryViewModel::chooseFolderTitle, LibraryViewModel::chooseFolderMessage,
        LibraryViewModel::chooseFolderPrompt);
    if (folder && !folder->isEmpty())
        m_state.addMovieFolder(*folder);
}

// The cast holds because openMovie() is the one place that sets m_sheet, and it stores a
// MovieDetailSheet. The result is null before the first sheet and once a sheet has been deleted.
MovieDetailSheet *LibraryView::detailSheet() const
{
    return static_cast<MovieDetailSheet *>(m_sheet.data());
}

// Replaces a sheet still open, so choosing a second movie does not stack two. The selected id
// stays set after the sheet closes.
void LibraryView::openMovie(const QString &movieId)
{
    m_selectedMovieId = movieId;
    if (m_sheet)
        m_sheet->close();
    // The sheet belongs to the window, so it stays open over a redrawn page.
    auto *sheet = new MovieDetailSheet(m_state, movieId, window());
    // Closing deletes the sheet, which also clears the QPointer. Without this, closed sheets would
    // pile up as children of the window.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    // open() returns at once, so the page goes on refreshing behind the sheet.
    sheet->open();
}

// Spontaneous show events come from the window system, as when a minimised window is restored.
// Only a show from within the application, such as a switch to this page, asks for the folders'
// availability again.
void LibraryView::showEvent(QShowEvent *event)
{
    design::OndrelPage::showEvent(event);
    if (!event->spontaneous())
        m_state.refreshFolderAvailability(false);
}

// Safe to repeat at any time: it writes the whole model into the widgets and depends on the
// previous pass only for the search memo and the folder rows.
void LibraryView::refresh()
{
    // The model is replaced as a whole, so model() matches what the widgets show. m_search carries
    // the last search over, and a refresh that changes neither library nor query does not search
    // again.
    m_model = LibraryViewModel::make(m_state, m_searchText, m_search);
    const LibraryViewModel &model = m_model;

    showSymbolText(m_status, model.status);
    m_start->setVisible(model.showsStartServer);
    m_stop->setVisible(!model.showsStartServer);
    m_rescan->setVisible(model.showsRescan);
    // Without a scan and with the server stopped, the rescan button stays visible but disabled.
    m_rescan->setEnabled(model.rescanEnabled);
    m_cancel->setVisible(!model.showsRescan);

    m_scanCard->setVisible(model.scanCard.has_value());
    if (model.scanCard) {
        const LibraryViewModel::ScanCard &scan = *model.scanCard;
        m_scanTitle->setText(scan.title);
        m_scanPercent->setVisible(scan.percentText.has_value());
        m_scanPercent->setText(scan.percentText.value_or(QString()));
        if (scan.indeterminate)
            m_scanBar->setIndeterminate(true);
        else
            m_scanBar->setValue(scan.progress);
        m_scanFile->setVisible(!scan.currentFile.isEmpty());
        m_scanFile->setText(scan.currentFile);
        m_scanElapsed->setVisible(!scan.elapsedText.isEmpty());
        m_scanElapsed->setText(scan.elapsedText);
        showSymbolText(m_scanUnavailable, scan.unavailable);
    }
    showSymbolText(m_summary, model.completionSummary);
    m_lastScan->setVisible(model.lastScanText.has_value());
    m_lastScan->setText(model.lastScanText.value_or(QString()));
    m_error->setVisible(model.errorLine.has_value());
    if (model.errorLine)
        m_error->setText(model.errorLine->text);
    // Called at each refresh, with an empty text when there is no error, so the page base is told
    // of an error's end as well as its start.
    noteMessage(m_error, model.errorLine ? model.errorLine->text : QString());

    m_foldersEmpty->setVisible(model.foldersEmptyState.has_value());
    if (model.foldersEmptyState)
        m_foldersEmpty->setContent(model.foldersEmptyState->symbol, model.foldersEmptyState->title,
                                   model.foldersEmptyState->description);
    m_folderRows->setVisible(!model.folders.isEmpty());
    // Compares position by position, so a mere change of order counts as a difference, as does a
    // folder going from "Available" to "Offline".
    const auto sameRows = [this](const QList<LibraryViewModel::FolderRow> &rows) {
        if (rows.size() != m_shownFolders.size())
            return false;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].path != m_shownFolders[i].path || rows[i].availability != m_shownFolders[i].availability)
                return false;
        }
        return true;
    };
    // Scan progress refreshes the page often. Leaving equal rows alone keeps their widgets, and
    // with them the keyboard focus on a "Remove" button. The flag sends the first refresh through
    // here whatever the list holds.
    if (!m_foldersShown || !sameRows(model.folders)) {
        // Must come before showFolderRows(), which builds from this list.
        m_shownFolders = model.folders;
        m_foldersShown = true;
        showFolderRows();
    }
    m_folderHint->setVisible(model.showsFolderHint);

    // The model's shownMovies are positions in this very list, so both have to come from the same
    // pass.
    m_movies->present(model, m_state.libraryMovies());
}

} // namespace ondrel
