#include "LibrarySearchMemo.h"

#include "models/AppState.h"

namespace ondrel {

const QList<int> &LibrarySearchMemo::shown(const AppState &state, const QString &query)
{
    const QList<LibraryMovie> &movies = state.libraryMovies();
    const QString trimmed = query.trimmed();
    // The same shared list is the same library: held here, it cannot have changed in place.
    const bool sameMovies = movies.constData() == m_movies.constData() && movies.size() == m_movies.size();
    if (m_searched && sameMovies && trimmed == m_query)
        return m_shown;
    m_shown = state.searchLibrary(trimmed);
    m_movies = movies;
    m_query = trimmed;
    m_searched = true;
    return m_shown;
}

} // namespace ondrel
