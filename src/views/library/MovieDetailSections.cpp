/*
 * Builds the parts of the detail sheet's body that only display text, from a finished
 * MovieDetailViewModel. makeDetailsColumn stacks label and value rows under two headings, and
 * makeCastAndDescription adds the longer texts below; both take their headings from
 * detailSectionTitle. Nothing here remembers a widget or updates it later: when the model changes,
 * the sheet drops the whole content and calls these functions again.
 */
#include "MovieDetailSections.h"

#include "design/Divider.h"
#include "design/FactRow.h"
#include "design/OndrelPalette.h"
#include "design/OndrelProgressBar.h"
#include "design/OndrelText.h"
#include "platform/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel {

using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int detailsSpacing = 12;
constexpr int sectionSpacing = 16;
constexpr int sectionTextSpacing = 6;
constexpr int loadingIndicatorWidth = 36;

// Rows keep the order of the list. An empty list adds nothing, so the caller can pass the video
// rows before the probe has answered.
void addRows(QVBoxLayout *column, const QList<DetailRow> &rows, QWidget *parent)
{
    for (const DetailRow &row : rows)
        column->addWidget(new design::FactRow(row.label, row.value, parent));
}

QWidget *loadingRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("TechnicalDetailsLoading"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *indicator = new design::OndrelProgressBar(row);
    // The model only says that the probe is running, not how far it is, so there is no value to
    // show.
    indicator->setIndeterminate(true);
    indicator->setFixedWidth(loadingIndicatorWidth);
    layout->addWidget(indicator, 0, Qt::AlignVCenter);
    layout->addWidget(design::makeLabel(MovieDetailText::loadingTechnicalDetails,
                                        platform::font(TextStyle::caption, FontDesign::rounded),
                                        design::OndrelPalette::current().text().secondary, row),
                      0, Qt::AlignVCenter);
    // Takes up the spare width, so the indicator and its text stay together at the leading edge.
    layout->addStretch(1);
    return row;
}

QWidget *unavailableRow(QWidget *parent)
{
    QLabel *row = design::makeLabel(MovieDetailText::technicalDetailsUnavailable,
                                    platform::font(TextStyle::caption, FontDesign::rounded),
                                    design::OndrelPalette::current().text().secondary, parent);
    row->setObjectName(QStringLiteral("TechnicalDetailsUnavailable"));
    return row;
}

// A heading over a selectable text that wraps to its full height.
QWidget *textSection(const QString &title, const QString &text, QWidget *parent)
{
    auto *section = new QWidget(parent);
    // The title doubles as the object name: "Cast" gives "CastSection". Changing the shown word
    // changes the name too.
    section->setObjectName(title + QStringLiteral("Section"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionTextSpacing);
    column->addWidget(detailSectionTitle(title, section));
    auto *body = new QLabel(text, section);
    // The label would otherwise guess the format, and a description that looks like HTML would be
    // rendered instead of shown as written.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(body);
    return section;
}

} // namespace

QLabel *detailSectionTitle(const QString &text, QWidget *parent)
{
    return design::makeLabel(text, platform::font(TextStyle::headline, FontDesign::rounded), QColor(), parent);
}

QWidget *makeDetailsColumn(const MovieDetailViewModel &model, QWidget *parent)
{
    auto *details = new QWidget(parent);
    details->setObjectName(QStringLiteral("MovieDetailsColumn"));
    auto *column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(detailsSpacing);
    column->addWidget(detailSectionTitle(MovieDetailText::movieDetails, details));
    addRows(column, model.movieRows, details);
    // Comes on top of the column's spacing of 12, so the divider has 14 pixels on either side.
    column->addSpacing(2);
    column->addWidget(new design::Divider(1.0, details));
    column->addSpacing(2);
    column->addWidget(detailSectionTitle(MovieDetailText::video, details));
    // The model sets at most one of the two flags, and neither once technical info is there, so a
    // placeholder line never stands beside video rows.
    if (model.technicalDetailsLoading)
        column->addWidget(loadingRow(details));
    if (model.technicalDetailsUnavailable)
        column->addWidget(unavailableRow(details));
    addRows(column, model.videoRows, details);
    // These come from the library entry and not from the probe, so they are shown in all three
    // states of the video part.
    addRows(column, model.trailingRows, details);
    column->addStretch(1);
    return details;
}

QWidget *makeCastAndDescription(const MovieDetailViewModel &model, QWidget *parent)
{
    // Returning no widget, rather than an empty one, lets the sheet leave out the divider above
    // the sections as well.
    if (!model.showsCastOrDescription())
        return nullptr;
    auto *sections = new QWidget(parent);
    auto *column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);
    if (!model.cast.isEmpty())
        column->addWidget(textSection(MovieDetailText::castTitle, model.cast, sections));
    if (!model.description.isEmpty())
        column->addWidget(textSection(MovieDetailText::descriptionTitle, model.description, sections));
    return sections;
}

} // namespace ondrel
