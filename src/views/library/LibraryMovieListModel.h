#pragma once

#include "formats/LibraryMovie.h"

#include <QAbstractListModel>
#include <QList>

namespace ondrel {

// The movies the Library list shows: a run of positions into the library's list, so that a
// filter never copies movies.
class LibraryMovieListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { YearRole = Qt::UserRole + 1, IdRole };

    explicit LibraryMovieListModel(QObject *parent = nullptr);

    // Takes the library and the shown positions; resets only when either changed.
    void setMovies(const QList<LibraryMovie> &movies, const QList<int> &shown);
    const LibraryMovie &movieAt(int row) const { return m_movies[m_shown[row]]; }
    QString movieId(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<LibraryMovie> m_movies;  // shared with the state's list, not copied
    QList<int> m_shown;
};

} // namespace ondrel
