/*
 * Lays out a small card: a symbol and title in one row, with a detail line below that can be
 * replaced later. Title and symbol are set once in the constructor, while setDetail() changes the
 * detail. The getters read from the child widgets, so the card keeps no second copy of its texts.
 */
#include "OverviewCard.h"

#include "design/FittingLabel.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "platform/Typography.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ondrel {

namespace layout = design::OndrelLayout;
using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 11;
constexpr int columnSpacing = 12;
constexpr int rowSpacing = 9;
constexpr int symbolSize = 18;
constexpr int symbolFrame = 22;
constexpr qreal detailMinimumScale = 0.72;

} // namespace

OverviewCard::OverviewCard(const QString &title, const QString &detail, const QString &systemImage, QWidget *parent)
    : design::OndrelCard(false, layout::cardCornerRadius, parent)
{
    // The cards of a row take equal shares of it, whatever their texts.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The height has a floor, while the width hint is ignored; the width therefore comes from the
    // row's layout.
    setMinimumHeight(layout::compactCardHeight);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    column->setSpacing(columnSpacing);

    auto *titleRow = new QHBoxLayout;
    // No automatic spacing here: the gap after the symbol is added by hand below, 22 - 18 + 9 =
    // 13.
    titleRow->setSpacing(0);
    m_symbol = new design::SymbolView(systemImage, symbolSize, this);
    titleRow->addWidget(m_symbol, 0, Qt::AlignVCenter);
    // The symbol sits at the leading edge of a slightly wider frame, so titles line up.
    titleRow->addSpacing(symbolFrame - symbolSize + rowSpacing);
    m_title = design::makeLabel(title, platform::font(TextStyle::headline, FontDesign::rounded), QColor(), this);
    titleRow->addWidget(m_title, 0, Qt::AlignVCenter);
    // Takes the spare width, which keeps symbol and title together at the leading edge.
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    m_detail = new design::FittingLabel(detailMinimumScale, this);
    m_detail->setFont(platform::font(TextStyle::callout, FontDesign::rounded));
    design::setTextColor(m_detail, design::OndrelPalette::current().text().secondary);
    m_detail->setFullText(detail);
    column->addWidget(m_detail);
    // Takes the spare height when the card is taller than its contents, so the texts stay at the
    // top.
    column->addStretch(1);
}

void OverviewCard::setDetail(const QString &detail)
{
    // Compares with the full text, not with what the label may show in its place. An unchanged
    // detail is left alone, as the Overview passes one in at each refresh.
    if (detail != m_detail->fullText())
        m_detail->setFullText(detail);
}

QString OverviewCard::title() const
{
    return m_title->text();
}

QString OverviewCard::detail() const
{
    return m_detail->fullText();
}

QString OverviewCard::systemImage() const
{
    return m_symbol->symbol();
}

} // namespace ondrel
