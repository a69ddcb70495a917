#pragma once

#include "LibraryViewModel.h"
#include "design/FocusRing.h"
#include "formats/LibraryMovie.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

namespace ondrel {

class LibraryMovieListModel;

namespace design {
class EmptyStatePanel;
}

// The Library's movies card: the count and the search field over the list of shown movies, or
// an empty-state panel while the index holds no movie.
class LibraryMoviesCard : public QWidget {
    Q_OBJECT
public:
    explicit LibraryMoviesCard(QWidget *parent = nullptr);

    // Shows the model's movie part; the movies are the state's list the positions point into.
    void present(const LibraryViewModel &model, const QList<LibraryMovie> &movies);

    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QListView *list() const { return m_list; }
    LibraryMovieListModel *listModel() const { return m_model; }
    QLabel *countLabel() const { return m_count; }
    design::EmptyStatePanel *emptyState() const { return m_empty; }

    static constexpr int listHeight = 330;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void searchTextChanged(const QString &text);
    void movieChosen(const QString &movieId);

private:
    QWidget *makeHeader();
    QWidget *makeSearchRow();
    void giveListACurrentRow();

    QWidget *m_header = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_source = nullptr;
    QWidget *m_searchRow = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QWidget *m_divider = nullptr;
    QListView *m_list = nullptr;
    LibraryMovieListModel *m_model = nullptr;
    design::EmptyStatePanel *m_empty = nullptr;
    design::FocusRing m_listFocus;
};

} // namespace ondrel
