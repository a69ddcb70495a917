/*
 * Turns the state's values and the search text into plain values that the Library page can show
 * without further decisions. The main make() goes through server, scan, folders and movies in
 * turn, and leaves an optional empty where its widget should be hidden. It changes nothing in the
 * state; the search memo passed in is the one thing it updates.
 */
#include "LibraryViewModel.h"

#include "models/AppState.h"
#include "platform/DateText.h"

#include <cmath>

namespace ondrel {

namespace {

// Compared with the state's progress text to choose the symbol of a finished scan's summary. The
// wording must match the state's exactly, or a cancelled scan would get the check mark.
const QString scanCancelledText = QStringLiteral("Scan cancelled");

LibraryViewModel::ScanCard makeScanCard(const AppState &state)
{
    LibraryViewModel::ScanCard card;
    card.title = state.scanProgressText().isEmpty() ? QStringLiteral("Scanning library…") : state.scanProgressText();
    // Below one file in total there is nothing to divide by, so the percentage stays unset and
    // progress stays 0.
    card.indeterminate = state.scanTotal() < 1;
    if (!card.indeterminate) {
        card.progress = state.scanProgress();
        card.percentText = LibraryViewModel::percentText(state.scanProgress());
    }
    card.currentFile = state.scanCurrentFile();
    card.elapsedText = state.scanElapsedText();
    if (!state.scanUnavailableRoots().isEmpty()) {
        // The same words for one folder as for several.
        card.unavailable = LibraryViewModel::SymbolText{
            QStringLiteral("externaldrive.badge.exclamationmark"),
            QStringLiteral("%1 folder unavailable").arg(state.scanUnavailableRoots().size()),
            LibraryViewModel::ColorRole::orange};
    }
    return card;
}

// Paths are compared as exact strings and the first match decides. A folder without an entry gives
// no value, so its row shows no availability.
std::optional<LibraryViewModel::SymbolText> availability(const AppState &state, const QString &path)
{
    for (const FolderAvailability &entry : state.folderAvailability()) {
        if (entry.path != path)
            continue;
        if (entry.available)
            return LibraryViewModel::SymbolText{QStringLiteral("checkmark.circle.fill"), QStringLiteral("Available"),
                                                LibraryViewModel::ColorRole::green};
        return LibraryViewModel::SymbolText{QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Offline"),
                                            LibraryViewModel::ColorRole::orange};
    }
    return std::nullopt;
}

} // namespace

QString LibraryViewModel::percentText(double fraction)
{
    const double percent = std::isfinite(fraction) ? fraction * 100 : 0;
    return QStringLiteral("%1%").arg(std::lround(percent));
}

// The memo starts empty and ends with the call, so this form searches anew each time.
LibraryViewModel LibraryViewModel::make(const AppState &state, const QString &searchText)
{
    LibrarySearchMemo search;
    return make(state, searchText, search);
}

LibraryViewModel LibraryViewModel::make(const AppState &state, const QString &searchText, LibrarySearchMemo &search)
{
    LibraryViewModel model;
    const bool running = state.serverRunning();
    model.status = running ? SymbolText{QStringLiteral("checkmark.circle.fill"), state.backendStatusText(), ColorRole::green}
                           : SymbolText{QStringLiteral("circle"), state.backendStatusText(), ColorRole::secondary};
    model.showsStartServer = !running;
    model.showsRescan = !state.isScanning();
    model.rescanEnabled = running;

    // A running scan hides the summary, even if the state still holds one.
    if (state.isScanning())
        model.scanCard = makeScanCard(state);
    else if (!state.scanCompletionSummary().isEmpty())
        model.completionSummary = SymbolText{
            state.scanProgressText() == scanCancelledText ? QStringLiteral("xmark.circle") : QStringLiteral("checkmark.circle"),
            state.scanCompletionSummary(), ColorRole::secondary};
    if (state.lastLibraryScanDate())
        model.lastScanText = QStringLiteral("Last scanned ") + platform::abbreviatedDateAndShortTime(*state.lastLibraryScanDate());
    if (state.backendError())
        model.errorLine = SymbolText{QStringLiteral("exclamationmark.triangle.fill"), *state.backendError(), ColorRole::red};

    // Keeps the state's order, on which the page's "Remove" buttons rely for their positions.
    for (const QString &path : state.selectedMovieFolders())
        model.folders.append(FolderRow{path, availability(state, path)});
    if (model.folders.isEmpty())
        model.foldersEmptyState = EmptyState{QStringLiteral("folder.badge.plus"), QStringLiteral("No Movie Folders"),
                                             QStringLiteral("Add one or more folders to begin building your library.")};
    model.showsFolderHint = !model.folders.isEmpty();

    const qsizetype movieCount = state.libraryMovies().size();
    // An empty library is not searched: shownMovies stays empty and the count reads "0 of 0". The
    // panel's words depend on whether the server runs.
    if (movieCount == 0) {
        model.moviesEmptyState =
            running ? EmptyState{QStringLiteral("film.stack"), QStringLiteral("Scanning Library"),
                                 QStringLiteral("The Ondrel backend is building its library. Movies will appear here as "
                                                "the index becomes available.")}
                    : EmptyState{QStringLiteral("film.stack"), QStringLiteral("No Movies Indexed"),
                                 QStringLiteral("Start the server after choosing a movie folder.")};
    } else {
        // The memo returns a reference to its own list; the model takes a copy, so a later search
        // does not change it.
        model.shownMovies = search.shown(state, searchText);
    }
    model.movieCountText = QStringLiteral("%1 of %2").arg(model.shownMovies.size()).arg(movieCount);
    // Tests the text as typed. Spaces alone still show the clear button, although the search trims
    // them away.
    model.showsClearSearch = !searchText.isEmpty();
    return model;
}

} // namespace ondrel
