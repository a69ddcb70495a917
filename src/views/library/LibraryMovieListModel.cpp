/*
 * Presents a filtered view of the library as a flat list: a row number is looked up in m_shown,
 * which gives the position of the movie in m_movies. setMovies() replaces both together.
 */
#include "LibraryMovieListModel.h"

namespace ondrel {

LibraryMovieListModel::LibraryMovieListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void LibraryMovieListModel::setMovies(const QList<LibraryMovie> &movies, const QList<int> &shown)
{
    // The same shared list is the same library; comparing 100,000 movies field by field would not be.
    const bool sameMovies = movies.constData() == m_movies.constData() && movies.size() == m_movies.size();
    if (sameMovies && shown == m_shown)
        return;
    // A reset makes attached views drop their current row and selection, which is why unchanged
    // input returns before this.
    beginResetModel();
    m_movies = movies;
    m_shown = shown;
    endResetModel();
}

QString LibraryMovieListModel::movieId(const QModelIndex &index) const
{
    // movieAt() does not check its row, so the bounds are tested here and in data().
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    return movieAt(index.row()).id;
}

int LibraryMovieListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant LibraryMovieListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const LibraryMovie &movie = movieAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return movie.title;
    case YearRole:
        return movie.year;
    case IdRole:
        return movie.id;
    default:
        return {};
    }
}

} // namespace ondrel
