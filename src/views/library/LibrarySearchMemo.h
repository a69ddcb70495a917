#pragma once

#include "formats/LibraryMovie.h"

#include <QList>
#include <QString>

namespace ondrel {

class AppState;

// The Library list's search, kept until the library or the query changes: the screen redraws on
// every change of the state (a probe's answer, the scan's progress), and most of them touch
// neither.
class LibrarySearchMemo {
public:
    // The positions in the state's library that the query shows, in order.
    const QList<int> &shown(const AppState &state, const QString &query);

private:
    bool m_searched = false;
    QList<LibraryMovie> m_movies;  // the library searched, held so that it stays the same list
    QString m_query;               // trimmed, as the search takes it
    QList<int> m_shown;
};

} // namespace ondrel
