#pragma once

#include "MovieDetailViewModel.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

namespace ondrel {

class AppState;

// Edits the six overridable fields of one movie and stores them as its metadata override.
// Window-modal over the detail sheet; seeded from the movie as it was when opened.
class MetadataEditorSheet : public QDialog {
    Q_OBJECT
public:
    MetadataEditorSheet(AppState &state, const LibraryMovie &movie, QWidget *parent);

    // The fields as typed now.
    MetadataEditorFields fields() const;
    QString movieId() const { return m_movieId; }

    static constexpr QSize sheetSize{620, 520};

private:
    void save();

    AppState &m_state;
    QString m_movieId;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_year = nullptr;
    QLineEdit *m_director = nullptr;
    QLineEdit *m_genre = nullptr;
    QLineEdit *m_cast = nullptr;
    QPlainTextEdit *m_description = nullptr;
};

} // namespace ondrel
