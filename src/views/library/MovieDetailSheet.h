#pragma once

#include "MovieDetailViewModel.h"
#include "PosterImageCache.h"
#include "design/OndrelPalette.h"

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <optional>

class QScrollArea;

namespace ondrel {

class AppState;
class MetadataEditorSheet;
class MoviePosterView;

// One movie of the library: title and year, its details, the technical facts of its video, cast,
// description and poster, with the actions on it (show the file, replace or remove the poster,
// reset or edit the metadata). Window-modal over the main window; it follows every reload of the
// library and shows "Movie unavailable" once the movie has left it.
class MovieDetailSheet : public QDialog {
    Q_OBJECT
public:
    MovieDetailSheet(AppState &state, const QString &movieId, QWidget *parent);

    QString movieId() const { return m_movieId; }
    const MovieDetailViewModel &model() const { return m_model; }
    // The poster area; none while the movie is unavailable.
    MoviePosterView *posterView() const { return m_posterView; }
    // The metadata editor while it is open.
    MetadataEditorSheet *metadataEditor() const { return m_editor; }

    static constexpr QSize sheetSize{900, 650};

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::optional<LibraryMovie> movie() const;
    void refresh();
    void rebuild();
    QWidget *buildHeader(QWidget *parent);
    QWidget *buildBody(QWidget *parent);
    QWidget *buildActionRow(QWidget *parent);
    // Reads the poster when its file or the state's poster counter changed since the last read.
    void loadPoster();
    void showPoster(const QImage &image);

    void showMovieInFileManager();
    void choosePoster();
    void removePoster();
    void resetMetadata();
    void openMetadataEditor();

    AppState &m_state;
    const QString m_movieId;
    MovieDetailViewModel m_model;
    bool m_appeared = false;
    std::optional<design::OndrelPalette> m_builtPalette; // the look the content was built in
    QWidget *m_content = nullptr;
    QScrollArea *m_scroll = nullptr;
    MoviePosterView *m_posterView = nullptr;
    QImage m_posterImage;
    std::optional<PosterImageCache::Key> m_posterKey;
    QPointer<MetadataEditorSheet> m_editor;
};

} // namespace ondrel
