/*
 * Shows one movie in a window-modal sheet and keeps it current while it is open. The sheet stores
 * the movie's id and looks the entry up again whenever it needs it. The state observer and the
 * colour scheme signal both lead to refresh(), which makes a new view model and calls rebuild()
 * only when the model or the palette differs. The poster takes its own path through loadPoster()
 * and showPoster(), because it may arrive later than the rest. The action methods work on AppState
 * and leave the widgets to the next refresh().
 */
#include "MovieDetailSheet.h"

#include "MetadataEditorSheet.h"
#include "MovieDetailSections.h"
#include "MoviePosterView.h"
#include "design/BorderlessButton.h"
#include "design/Divider.h"
#include "design/EmptyStatePanel.h"
#include "design/OndrelButton.h"
#include "design/OndrelPage.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "design/SheetScrim.h"
#include "models/AppState.h"
#include "platform/ColorScheme.h"
#include "platform/FileDialogs.h"
#include "platform/FileManager.h"
#include "platform/Typography.h"
#include "views/StateObserver.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ondrel {

using design::BorderlessButton;
using design::OndrelButton;
using design::OndrelButtonKind;
using design::OndrelPalette;
using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int headerSpacing = 14;
constexpr int headerHorizontalPadding = 24;
constexpr int headerVerticalPadding = 18;
constexpr int headerMinimumGap = 20;
constexpr int bodyPadding = 24;
constexpr int bodySpacing = 20;
constexpr int topRowSpacing = 28;
constexpr int actionSpacing = 14;
constexpr int unavailableMinimumHeight = 200;

} // namespace

// Builds the content before the sheet is presented. The poster and the technical probe are not
// started by this first refresh(), since m_appeared is still false; showEvent() starts them.
MovieDetailSheet::MovieDetailSheet(AppState &state, const QString &movieId, QWidget *parent)
    : QDialog(parent)
    , m_state(state)
    , m_movieId(movieId)
{
    setObjectName(QStringLiteral("MovieDetailSheet"));
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    new StateObserver(state, [this] { refresh(); }, this);
    // Queued: the window takes the new palette first.
    connect(&platform::ColorScheme::instance(), &platform::ColorScheme::changed, this, &MovieDetailSheet::refresh,
            Qt::QueuedConnection);
    // This call builds in any case: m_builtPalette is still empty and so differs from the current
    // palette, even if the movie is missing and the model equals the default one.
    refresh();
    // Its full size where the window has room; inside the window, scrolling its body, where not.
    design::presentAsSheet(this, sheetSize);
}

// Returns a copy, so a caller can go on using the entry after the library list has been replaced,
// for instance while a file dialog is open.
std::optional<LibraryMovie> MovieDetailSheet::movie() const
{
    return findMovie(m_state.libraryMovies(), m_movieId);
}

void MovieDetailSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can get several show events, for example when it is restored after being minimised.
    // Only the first one starts the probe; later poster changes are picked up by refresh().
    if (m_appeared)
        return;
    m_appeared = true;
    if (const std::optional<LibraryMovie> shown = movie()) {
        loadPoster();
        m_state.inspectTechnicalInfo(*shown);
    }
}

void MovieDetailSheet::refresh()
{
    const std::optional<LibraryMovie> current = movie();
    // Stays empty until the state has an entry for this id. Together with the unavailable flag it
    // lets make() tell a running probe from an answered one and from one without a result.
    std::optional<MovieTechnicalInfo> info;
    if (current) {
        const auto known = m_state.movieTechnicalInfo().constFind(m_movieId);
        if (known != m_state.movieTechnicalInfo().constEnd())
            info = *known;
    }
    const bool posterCached = current && m_state.cachedPosterURL(*current).has_value();
    const bool unavailable = current && m_state.movieTechnicalInfoUnavailable().contains(m_movieId);
    // An equal model in the same palette skips the rebuild, so a state change that does not
    // concern this movie leaves focus and selected text alone.
    MovieDetailViewModel model = MovieDetailViewModel::make(current, info, posterCached, unavailable);
    // A theme or light/dark change rebuilds too (the window activated the new palette first).
    if (model != m_model || m_builtPalette != OndrelPalette::current()) {
        m_model = std::move(model);
        rebuild();
    }
    // Checked even when the model is equal: replacing one cached poster by another leaves
    // posterCached true, so the model alone would not show the change.
    if (m_appeared)
        loadPoster();
}

void MovieDetailSheet::rebuild()
{
    // Read first, because m_scroll is cleared below together with the content it belongs to.
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    if (m_content) {
        // A button of the old content may still be on the call stack.
        m_content->hide();
        // Until the event loop deletes it, the old content remains in the layout, but being hidden
        // it takes no room beside the new one.
        m_content->deleteLater();
    }
    // Both pointed into the old content. They stay null when the movie is unavailable, which is
    // why showPoster() tests the view before using it.
    m_scroll = nullptr;
    m_posterView = nullptr;

    const OndrelPalette &palette = OndrelPalette::current();
    // Remembered so that refresh() can tell whether the palette has changed since this build.
    m_builtPalette = palette;
    setPalette(palette.widgetPalette());
    setFont(platform::font(TextStyle::body, FontDesign::rounded));
    setWindowTitle(m_model.available && !m_model.title.isEmpty() ? m_model.title : MovieDetailText::unavailableTitle);

    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_model.available) {
        column->addWidget(new design::EmptyStatePanel(MovieDetailText::filmSymbol, MovieDetailText::unavailableTitle,
                                                      QString(), unavailableMinimumHeight, m_content),
                          1);
    } else {
        column->addWidget(buildHeader(m_content));
        column->addWidget(new design::Divider(1.0, m_content));
        column->addWidget(buildBody(m_content), 1);
        m_scroll->verticalScrollBar()->setValue(scrolled);
    }
    layout()->addWidget(m_content);
    // A child created under a parent that is already visible is not shown along with it, which is
    // the case when a state change rebuilds the open sheet.
    m_content->show();
}

QWidget *MovieDetailSheet::buildHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(headerHorizontalPadding, headerVerticalPadding, headerHorizontalPadding,
                            headerVerticalPadding);
    row->setSpacing(headerSpacing);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *title = new design::ClampedLabel(2, header);
    title->setObjectName(QStringLiteral("MovieTitle"));
    QFont titleFont = platform::font(TextStyle::title2, FontDesign::rounded);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setText(m_model.title);
    titles->addWidget(title);
    if (!m_model.year.isEmpty()) {
        QLabel *year = design::makeLabel(m_model.year, platform::font(TextStyle::body, FontDesign::rounded),
                                         OndrelPalette::current().text().secondary, header);
        year->setObjectName(QStringLiteral("MovieYear"));
        titles->addWidget(year);
    }
    row->addLayout(titles, 1);
    // Adds to the row's spacing of 14, so at least 34 pixels separate the titles from the buttons,
    // even with a long title.
    row->addSpacing(headerMinimumGap);

    auto *edit = new OndrelButton(MovieDetailText::editMetadata, OndrelButtonKind::secondary, header);
    auto *done = new OndrelButton(MovieDetailText::done, OndrelButtonKind::primary, header);
    // Enter presses the default button, so it closes the sheet.
    done->setDefault(true);
    connect(edit, &QAbstractButton::clicked, this, &MovieDetailSheet::openMetadataEditor);
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    row->addWidget(edit, 0, Qt::AlignVCenter);
    row->addWidget(done, 0, Qt::AlignVCenter);
    return header;
}

// Sets m_scroll and m_posterView on the way, so rebuild() can use the new scroll area only after
// this call. The new poster view gets the image kept from the last load and need not wait for
// another.
QWidget *MovieDetailSheet::buildBody(QWidget *parent)
{
    m_scroll = new QScrollArea(parent);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so long texts wrap; there is no horizontal scroll bar
    // to reach anything wider.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    design::applyPageScrollBarStyle(m_scroll->verticalScrollBar());

    // Has no parent yet: setWidget() below hands it to the scroll area, which then owns it.
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(bodyPadding, bodyPadding, bodyPadding, bodyPadding);
    column->setSpacing(bodySpacing);

    auto *topRow = new QHBoxLayout;
    // The gap is set by hand below. Half of the view's extra width is its shadow margin, so a
    // margin of 15, say, would leave 13 of the 28 pixels to add.
    topRow->setSpacing(0);
    topRow->addWidget(makeDetailsColumn(m_model, body), 1, Qt::AlignTop);
    m_posterView = new MoviePosterView(body);
    m_posterView->setImage(m_posterImage);
    // The poster area's own margin holds its shadow; together they make the row's spacing.
    topRow->addSpacing(topRowSpacing - (m_posterView->sizeHint().width() - MoviePosterView::areaWidth) / 2);
    topRow->addWidget(m_posterView, 0, Qt::AlignTop);
    column->addLayout(topRow);

    if (QWidget *sections = makeCastAndDescription(m_model, body)) {
        column->addWidget(new design::Divider(1.0, body));
        column->addWidget(sections);
    }
    column->addWidget(new design::Divider(1.0, body));
    column->addWidget(buildActionRow(body));
    column->addStretch(1);
    m_scroll->setWidget(body);
    return m_scroll;
}

QWidget *MovieDetailSheet::buildActionRow(QWidget *parent)
{
    auto *actions = new QWidget(parent);
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(actionSpacing);
    // Capturing by reference is enough, as the lambda runs only inside this method; the connection
    // keeps its own copy of the member pointer.
    const auto add = [&](const QString &title, BorderlessButton::Tone tone, bool enabled, void (MovieDetailSheet::*action)()) {
        auto *button = new BorderlessButton(title, tone, actions);
        button->setEnabled(enabled);
        connect(button, &QAbstractButton::clicked, this, action);
        row->addWidget(button, 0, Qt::AlignVCenter);
    };
    using Tone = BorderlessButton::Tone;
    add(MovieDetailText::showInFileManager, Tone::accent, m_model.canShowInFileManager,
        &MovieDetailSheet::showMovieInFileManager);
    add(MovieDetailText::replacePoster, Tone::accent, m_model.canReplacePoster, &MovieDetailSheet::choosePoster);
    // Left out without a cached poster, while the two buttons before it keep their place and are
    // only disabled.
    if (m_model.showsRemovePoster)
        add(MovieDetailText::removePoster, Tone::secondary, true, &MovieDetailSheet::removePoster);
    row->addStretch(1);
    add(MovieDetailText::resetMetadata, Tone::secondary, true, &MovieDetailSheet::resetMetadata);
    return actions;
}

// Ends in one of four ways: no poster clears the view, an unchanged key does nothing, a cached
// image is shown at once, and otherwise a load is started. The previous image stays visible until
// that load answers.
void MovieDetailSheet::loadPoster()
{
    const std::optional<LibraryMovie> current = movie();
    const std::optional<QString> path = current ? m_state.cachedPosterURL(*current) : std::nullopt;
    if (!path) {
        // Without a key, the result of a load still under way is dropped, and the same poster is
        // read again if it comes back.
        m_posterKey.reset();
        showPoster(QImage());
        return;
    }
    const PosterImageCache::Key key = PosterImageCache::Key::of(*path, m_state.themeRenderRevision());
    if (m_posterKey == key)
        return;
    // Set before the load, so further refreshes in the meantime do not start it a second time.
    m_posterKey = key;
    if (const std::optional<QImage> cached = PosterImageCache::cached(key)) {
        showPoster(*cached);
        return;
    }
    PosterImageCache::load(key, this, [this, key](const QImage &image) {
        // Loads may answer late. If poster B is chosen while A is still loading, the key is
        // already B's and A's image is ignored.
        if (m_posterKey == key)
            showPoster(image);
    });
}

void MovieDetailSheet::showPoster(const QImage &image)
{
    m_posterImage = image;
    if (m_posterView)
        m_posterView->setImage(image);
}

void MovieDetailSheet::showMovieInFileManager()
{
    if (const std::optional<LibraryMovie> current = movie())
        platform::showInFileManager(current->sourcePath);
}

void MovieDetailSheet::choosePoster()
{
    const std::optional<LibraryMovie> current = movie();
    // The button's state dates from the last rebuild, so both conditions are tested again at the
    // click.
    if (!current || !m_model.canReplacePoster)
        return;
    const std::optional<QString> chosen = platform::FileDialogs::instance().chooseFile(
        this, MovieDetailText::posterPanelTitle, QString(), MovieDetailText::posterPanelPrompt,
        MovieDetailText::posterPanelTypes);
    // A cancelled dialog gives no path and changes nothing. The entry is the copy taken before the
    // dialog opened.
    if (chosen)
        m_state.replacePoster(*current, *chosen);
}

void MovieDetailSheet::removePoster()
{
    if (const std::optional<LibraryMovie> current = movie())
        m_state.removePoster(*current);
}

void MovieDetailSheet::resetMetadata()
{
    m_state.resetMetadataOverride(m_movieId);
}

void MovieDetailSheet::openMetadataEditor()
{
    const std::optional<LibraryMovie> current = movie();
    // One editor at a time. The QPointer turns null when the closed editor is deleted, so it can
    // be opened again.
    if (!current || m_editor)
        return;
    m_editor = new MetadataEditorSheet(m_state, *current, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, so this sheet can go on refreshing under the editor. The editor's parent is
    // the sheet and not m_content, so a rebuild does not destroy it.
    m_editor->open();
}

} // namespace ondrel
