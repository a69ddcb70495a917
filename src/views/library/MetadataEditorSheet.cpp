/*
 * Builds a window-modal form filled from one movie and, on saving, hands the typed texts to the
 * state as that movie's metadata override. The constructor copies what it needs from the movie,
 * and the fields then hold the only copy of the edits. fields() reads them back, and save() passes
 * them on with the movie's id. Cancelling rejects the dialog and leaves the state alone.
 */
#include "MetadataEditorSheet.h"

#include "design/OndrelButton.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelPage.h"
#include "design/OndrelText.h"
#include "design/RoundedField.h"
#include "design/SheetScrim.h"
#include "models/AppState.h"
#include "platform/Typography.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelPalette;
using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int sheetPadding = 22;
constexpr int columnSpacing = 16;
// The description is at least this many lines high and at most the number below; longer text
// scrolls inside it.
constexpr int descriptionMinimumLines = 4;
constexpr int descriptionMaximumLines = 8;

// The name serves three ends: object name, accessible name and, further down, the label of the
// form row.
QLineEdit *lineField(const QString &name, const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setAccessibleName(name);
    design::applyRoundedFieldLook(field);
    return field;
}

} // namespace

// The movie is read only during construction and its id is copied, so a library reload while the
// editor is open cannot leave a dangling reference. The state must outlive the dialog.
MetadataEditorSheet::MetadataEditorSheet(AppState &state, const LibraryMovie &movie, QWidget *parent)
    : QDialog(parent)
    , m_state(state)
    , m_movieId(movie.id)
{
    const OndrelPalette &palette = OndrelPalette::current();
    setObjectName(QStringLiteral("MetadataEditorSheet"));
    setWindowTitle(MovieDetailText::editorTitle);
    // Blocks the window the editor belongs to, not the application's other windows.
    setWindowModality(Qt::WindowModal);
    setPalette(palette.widgetPalette());
    setAutoFillBackground(true);
    setFont(platform::font(TextStyle::body, FontDesign::rounded));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    column->setSpacing(columnSpacing);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(4);
    QFont titleFont = platform::font(TextStyle::title2, FontDesign::rounded);
    titleFont.setWeight(QFont::Bold);
    heading->addWidget(design::makeLabel(MovieDetailText::editorTitle, titleFont, QColor(), this));
    QLabel *explanation = design::makeLabel(MovieDetailText::editorExplanation,
                                            platform::font(TextStyle::caption, FontDesign::rounded),
                                            palette.text().secondary, this);
    explanation->setWordWrap(true);
    heading->addWidget(explanation);
    column->addLayout(heading);

    // The grouped form: the fields on one card.
    const MetadataEditorFields seed = MetadataEditorFields::seededFrom(movie);
    // Made without a parent; it is wrapped in a card that the scroll area takes over below.
    auto *formContent = new QWidget;
    auto *form = new QFormLayout(formContent);
    const int padding = design::OndrelLayout::cardPadding;
    form->setContentsMargins(padding, padding - 4, padding, padding - 4);
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Lets the fields use the full width of the card on each platform, whatever the style's
    // default is.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_title = lineField(QStringLiteral("Title"), seed.title, formContent);
    m_year = lineField(QStringLiteral("Year"), seed.year, formContent);
    m_director = lineField(QStringLiteral("Director"), seed.director, formContent);
    m_genre = lineField(QStringLiteral("Genre"), seed.genre, formContent);
    m_cast = lineField(QStringLiteral("Cast"), seed.cast, formContent);
    m_description = new QPlainTextEdit(seed.description, formContent);
    m_description->setObjectName(QStringLiteral("Description"));
    m_description->setAccessibleName(QStringLiteral("Description"));
    design::applyRoundedFieldLook(m_description);
    // Measured with the rounded look's border and padding in place.
    m_description->ensurePolished();
    // Heights are counted in text lines plus the frame. With a line of 20 and a frame of 18, the
    // editor is 4 * 20 + 18 = 98 high at least and 8 * 20 + 18 = 178 at most.
    const int lineHeight = QFontMetrics(m_description->font()).lineSpacing();
    const QMargins margins = m_description->contentsMargins();
    // The document's own margin lies above and below the text, hence twice.
    const int frame = margins.top() + margins.bottom() + 2 * int(m_description->document()->documentMargin());
    m_description->setMinimumHeight(descriptionMinimumLines * lineHeight + frame);
    m_description->setMaximumHeight(descriptionMaximumLines * lineHeight + frame);
    // Tab moves on to the next widget; by default it would insert a tab character and hold the
    // keyboard in the description.
    m_description->setTabChangesFocus(true);
    // The order of this list is the order of the rows, and each label is the field's object name.
    for (QLineEdit *field : {m_title, m_year, m_director, m_genre, m_cast})
        form->addRow(field->objectName(), field);
    form->addRow(m_description->objectName(), m_description);
    // Where the window leaves the editor short, the fields scroll between the heading and the buttons.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MetadataFields"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The card follows the width of the scroll area, so the horizontal bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    design::applyPageScrollBarStyle(scroll->verticalScrollBar());
    scroll->setWidget(design::ondrelCard(formContent, false, 12));
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new design::OndrelButton(MovieDetailText::cancel, design::OndrelButtonKind::secondary, this);
    auto *saveButton = new design::OndrelButton(MovieDetailText::saveMetadata, design::OndrelButtonKind::primary, this);
    // Return in a line field triggers saving; in the description it starts a new line.
    saveButton->setDefault(true);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QAbstractButton::clicked, this, &MetadataEditorSheet::save);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    column->addLayout(buttons);
    m_title->setFocus();
    design::presentAsSheet(this, sheetSize);
}

// Returns the texts as typed, untrimmed and unchecked, the year included. The values are matched
// to the struct by position, so their order must follow its members.
MetadataEditorFields MetadataEditorSheet::fields() const
{
    return {m_title->text(),  m_year->text(), m_director->text(), m_genre->text(),
            m_cast->text(), m_description->toPlainText()};
}

void MetadataEditorSheet::save()
{
    // Trimming and storing are the state's; the editor closes without waiting for the reload.
    const MetadataEditorFields typed = fields();
    // Seven strings are passed by position, so two swapped ones would still compile and end up in
    // the wrong fields.
    m_state.saveMetadataOverride(m_movieId, typed.title, typed.year, typed.director, typed.genre, typed.cast,
                                 typed.description);
    accept();
}

} // namespace ondrel
