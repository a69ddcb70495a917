/*
 * Lays out the heading with the count, then two alternatives below a divider: the line for an
 * empty list and the list itself. The constructor builds everything but the rows; display() fills
 * in the count, chooses between the alternatives and hands the accounts to showRows(). That method
 * keeps a copy of the rows it last built, so repeated calls with equal data leave the widgets
 * alone.
 */
#include "UsersViewersCard.h"

#include "UsersCardParts.h"
#include "UsersViewerRow.h"
#include "design/Divider.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelPalette;
using Model = UsersViewModel;
using platform::TextStyle;
using namespace users;

namespace {

constexpr int titleSpacing = 3;

} // namespace

UsersViewersCard::UsersViewersCard(QWidget *parent)
    : QWidget(parent)
{
    const OndrelPalette &palette = OndrelPalette::current();
    QVBoxLayout *lines = design::cardColumn(this, cardSpacing);

    QHBoxLayout *heading = design::row(rowSpacing);
    heading->addLayout(
        titleOverCaption(design::headline(Model::viewersCardTitle, this), Model::viewersCardCaption, titleSpacing, this), 1);
    m_count = design::makeLabel(QString(), semiboldFont(TextStyle::title3), palette.text().themeSecondary, this);
    heading->addWidget(m_count, 0, Qt::AlignVCenter);
    lines->addLayout(heading);
    lines->addWidget(new design::Divider(1.0, this));

    m_noViewers = new QWidget(this);
    QHBoxLayout *none = design::row(formRowSpacing);
    m_noViewers->setLayout(none);
    const QFont body = textFont(TextStyle::body);
    // The symbol takes the line height of the body font, so it matches the text beside it.
    auto *noneSymbol = new design::SymbolView(Model::noViewersSymbol, QFontMetrics(body).height(), m_noViewers);
    noneSymbol->setColor(palette.secondary);
    none->addWidget(noneSymbol, 0, Qt::AlignVCenter);
    none->addWidget(design::makeLabel(Model::noViewersText, body, secondaryText(), m_noViewers), 0, Qt::AlignVCenter);
    none->addStretch(1);
    lines->addWidget(m_noViewers);

    m_list = new QWidget(this);
    m_listLayout = new QVBoxLayout(m_list);
    // No margins or spacing here: each row brings its own vertical padding of 10, so a divider
    // sits 10 from the row content above and below it.
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    lines->addWidget(m_list);
}

void UsersViewersCard::display(const UsersViewModel &model)
{
    m_count->setText(model.viewerCount);
    m_noViewers->setVisible(model.showsNoViewers);
    m_list->setVisible(!model.showsNoViewers);
    showRows(model.viewers);
}

// Counts what is in the layout, not what the model asked for. Three rows with dividers between
// them make five layout items, and the result is 2.
int UsersViewersCard::dividerCount() const
{
    int count = 0;
    for (int i = 0; i < m_listLayout->count(); ++i)
        count += qobject_cast<design::Divider *>(m_listLayout->itemAt(i)->widget()) ? 1 : 0;
    return count;
}

// The rows are built anew only when the list they show changed.
void UsersViewersCard::showRows(const QList<UsersViewModel::ViewerRow> &rows)
{
    // The comparison covers name, caption and dividerAfter, so a viewer added at the end also
    // triggers a rebuild. An empty first list equals the initial m_shownRows and builds nothing.
    if (rows == m_shownRows)
        return;
    m_shownRows = rows;
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        // Later: a row may be the sender of the signal that led here.
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, and until then the old row is still a child of
            // m_list. Hiding it keeps it from showing among the new rows.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so the two are
        // disposed of separately.
        delete item;
    }
    // These pointers would dangle once the deferred deletions run.
    m_rows.clear();
    for (const Model::ViewerRow &shown : rows) {
        auto *viewerRow = new UsersViewerRow(shown, m_list);
        connect(viewerRow, &UsersViewerRow::resetPasswordChosen, this, &UsersViewersCard::resetPasswordChosen);
        connect(viewerRow, &UsersViewerRow::clearProgressChosen, this, &UsersViewersCard::clearProgressChosen);
        connect(viewerRow, &UsersViewerRow::signOutChosen, this, &UsersViewersCard::signOutChosen);
        connect(viewerRow, &UsersViewerRow::deleteChosen, this, &UsersViewersCard::deleteChosen);
        m_listLayout->addWidget(viewerRow);
        m_rows.append(viewerRow);
        if (shown.dividerAfter)
            m_listLayout->addWidget(new design::Divider(1.0, m_list));
    }
}

} // namespace ondrel
