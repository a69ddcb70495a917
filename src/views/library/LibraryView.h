/*
 * Declares the page that turns the state into a view model and the model into widgets, and sends
 * clicks back to the state. The private make functions build the parts once, and refresh() then
 * keeps them current. Between refreshes the page remembers the search text, the last search result
 * and the folder rows on show, so that only real changes cost a new search or new rows.
 */
#pragma once

#include "LibraryViewModel.h"
#include "design/OndrelPage.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ondrel {

class AppState;
class LibraryMoviesCard;
class MovieDetailSheet;

namespace design {
class EmptyStatePanel;
class MessageLine;
class OndrelProgressBar;
class SymbolLabel;
} // namespace design

// The screen of the Library section: the server and scan controls, the running scan or the last
// one's outcome, the movie folders with their availability, and the searchable list of movies,
// each of which opens its detail sheet.
class LibraryView : public design::OndrelPage {
    Q_OBJECT
public:
    // The state is held by reference, so it must outlive the page.
    explicit LibraryView(AppState &state, QWidget *parent = nullptr);

    // The model of the latest refresh, which is what the widgets show.
    const LibraryViewModel &model() const { return m_model; }
    QString searchText() const { return m_searchText; }
    // The movie opened last; none before the first one, and still set after its sheet has closed.
    std::optional<QString> selectedMovieId() const { return m_selectedMovieId; }
    // The detail sheet while it is open.
    MovieDetailSheet *detailSheet() const;

    // What is built, for tests.
    design::SymbolLabel *statusLabel() const { return m_status; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *rescanButton() const { return m_rescan; }
    QPushButton *cancelButton() const { return m_cancel; }
    QWidget *scanCard() const { return m_scanCard; }
    QLabel *scanTitleLabel() const { return m_scanTitle; }
    QLabel *scanPercentLabel() const { return m_scanPercent; }
    design::OndrelProgressBar *scanProgressBar() const { return m_scanBar; }
    design::SymbolLabel *summaryLabel() const { return m_summary; }
    QLabel *lastScanLabel() const { return m_lastScan; }
    design::MessageLine *errorLine() const { return m_error; }
    design::EmptyStatePanel *foldersEmptyState() const { return m_foldersEmpty; }
    QWidget *folderRows() const { return m_folderRows; }
    QPushButton *addFolderButton() const { return m_addFolder; }
    QLabel *folderHintLabel() const { return m_folderHint; }
    LibraryMoviesCard *moviesCard() const { return m_movies; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeControlRow();
    QWidget *makeScanCard();
    QWidget *makeFoldersCard();
    QWidget *makeAddFolderRow();
    // Rebuilds the rows from m_shownFolders, which must be up to date first.
    void showFolderRows();
    void chooseFolder();
    void openMovie(const QString &movieId);
    void refresh();

    AppState &m_state;
    LibraryViewModel m_model;
    QString m_searchText;
    // Lives as long as the page, so a search result survives from one refresh to the next.
    LibrarySearchMemo m_search;
    std::optional<QString> m_selectedMovieId;
    // Becomes null by itself when the sheet is deleted on closing. Typed as QDialog, since
    // MovieDetailSheet is only declared here.
    QPointer<QDialog> m_sheet;
    // The rows as last built, against which refresh() compares the new model.
    QList<LibraryViewModel::FolderRow> m_shownFolders;
    // False until the first refresh has built the rows.
    bool m_foldersShown = false;

    // The widgets below belong to their Qt parents; these pointers only give access and are set
    // during construction.
    design::SymbolLabel *m_status = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_rescan = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_scanCard = nullptr;
    QLabel *m_scanTitle = nullptr;
    QLabel *m_scanPercent = nullptr;
    design::OndrelProgressBar *m_scanBar = nullptr;
    design::SymbolLabel *m_scanFile = nullptr;
    QLabel *m_scanElapsed = nullptr;
    design::SymbolLabel *m_scanUnavailable = nullptr;
    design::SymbolLabel *m_summary = nullptr;
    QLabel *m_lastScan = nullptr;
    design::MessageLine *m_error = nullptr;
    design::EmptyStatePanel *m_foldersEmpty = nullptr;
    QWidget *m_folderRows = nullptr;
    // The layout of m_folderRows, emptied and refilled by showFolderRows().
    QVBoxLayout *m_folderRowsLayout = nullptr;
    QPushButton *m_addFolder = nullptr;
    QLabel *m_folderHint = nullptr;
    LibraryMoviesCard *m_movies = nullptr;
};

} // namespace ondrel
