/*
 * Lays out the one-line rows of the Remote Access screen and picks the colours of its marks. Both
 * row classes build their widgets once, with empty text, from the same helpers, and display()
 * overwrites the contents, so a row is refreshed without being rebuilt. remoteAccessColor turns a
 * role into a colour fitted to the paper, and the status row asks for it at each display.
 */
#include "RemoteAccessRows.h"

#include "design/Contrast.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "design/ScreenKit.h"
#include "platform/Typography.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ondrel {

using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int rowSpacing = 8;
constexpr int rowPadding = 2;

// Passing the owner installs the layout on it, and a widget takes just one layout, so call this
// once per row. The zero side margins let the row use the full width it is given.
QHBoxLayout *rowLayout(QWidget *owner)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, rowPadding, 0, rowPadding);
    row->setSpacing(rowSpacing);
    return row;
}

QLabel *makeTitleLabel(QWidget *parent)
{
    QLabel *label = design::makeLabel(QString(), platform::font(TextStyle::body, FontDesign::rounded), QColor(), parent);
    // The title keeps its natural width, so a long value wraps in the space that remains instead
    // of squeezing the title.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

// Values are addresses and paths the owner may copy; a long one wraps at the far end.
QLabel *makeValueLabel(QWidget *parent)
{
    QLabel *label = design::makeLabel(QString(), platform::font(TextStyle::body, FontDesign::rounded),
                                      design::OndrelPalette::current().text().secondary, parent);
    design::applyWrap(label, design::Wrap::givenWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// The secondary role keeps the colour set before the switch. The result is a plain value computed
// from the palette of the moment, so a caller has to ask again after a palette change.
QColor remoteAccessColor(RemoteAccessViewModel::ColorRole role, qreal minimumContrast)
{
    const design::OndrelPalette &palette = design::OndrelPalette::current();
    const design::SemanticColors &colors = palette.semantic();
    QColor color = colors.secondaryLabel;
    switch (role) {
    case RemoteAccessViewModel::ColorRole::green:
        color = colors.green;
        break;
    case RemoteAccessViewModel::ColorRole::orange:
        color = colors.orange;
        break;
    case RemoteAccessViewModel::ColorRole::secondary:
        break;
    }
    return design::legibleMark(color, palette.paper, minimumContrast);
}

RemoteStatusRow::RemoteStatusRow(QWidget *parent)
    : QWidget(parent)
{
    QHBoxLayout *row = rowLayout(this);
    // The mark is as tall as a line of the row's text, so it follows the font.
    const int size = QFontMetrics(platform::font(TextStyle::body, FontDesign::rounded)).height();
    m_symbol = new design::SymbolView(QString(), size, this);
    m_symbol->setFrameWidth(symbolFrameWidth);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_title = makeTitleLabel(this);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    m_value = makeValueLabel(this);
    row->addWidget(m_value, 1);
}

void RemoteStatusRow::display(const RemoteAccessViewModel::StatusRow &row)
{
    m_symbol->setSymbol(row.symbol);
    m_symbol->setColor(remoteAccessColor(row.color, design::minimumMarkContrast));
    m_title->setText(row.title);
    m_value->setText(row.value);
}

RemoteNetworkRow::RemoteNetworkRow(QWidget *parent)
    : QWidget(parent)
{
    QHBoxLayout *row = rowLayout(this);
    m_label = makeTitleLabel(this);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    m_value = makeValueLabel(this);
    row->addWidget(m_value, 1);
}

void RemoteNetworkRow::display(const RemoteAccessViewModel::NetworkRow &row)
{
    m_label->setText(row.label);
    m_value->setText(row.value);
}

} // namespace ondrel
