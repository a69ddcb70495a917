/*
 * Builds a centred column of symbol, title and description once, in the constructor, with the
 * palette's colours of that moment. The child widgets themselves hold the content: setContent
 * writes into them and the getters read it back, so there is no second copy to keep in step.
 */
#include "EmptyStatePanel.h"

#include "OndrelPalette.h"
#include "OndrelText.h"
#include "platform/Typography.h"

#include <QVBoxLayout>

namespace ondrel::design {
namespace {
constexpr int symbolSize = 38;
} // namespace

EmptyStatePanel::EmptyStatePanel(const QString &symbol, const QString &title, const QString &description,
                                 int minimumHeight, QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const QColor secondary = OndrelPalette::current().text().secondary;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which keeps the group in
    // the vertical middle.
    column->addStretch(1);
    m_symbol = new SymbolView(symbol, symbolSize, this);
    m_symbol->setColor(secondary);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    // Comes on top of the layout's own spacing, so the symbol stands further from the title than
    // the title from the description.
    column->addSpacing(4);
    QFont titleFont = platform::font(platform::TextStyle::title3, platform::FontDesign::rounded);
    titleFont.setWeight(QFont::DemiBold);
    m_title = makeLabel(title, titleFont, QColor(), this);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    m_description = makeLabel(description, platform::font(platform::TextStyle::callout, platform::FontDesign::rounded),
                              secondary, this);
    m_description->setAlignment(Qt::AlignHCenter);
    // A long description grows in height instead of forcing the panel wider.
    m_description->setWordWrap(true);
    column->addWidget(m_description);
    column->addStretch(1);
}

void EmptyStatePanel::setContent(const QString &symbol, const QString &title, const QString &description)
{
    m_symbol->setSymbol(symbol);
    m_title->setText(title);
    m_description->setText(description);
}

QString EmptyStatePanel::symbol() const
{
    return m_symbol->symbol();
}

QString EmptyStatePanel::title() const
{
    return m_title->text();
}

QString EmptyStatePanel::description() const
{
    return m_description->text();
}

} // namespace ondrel::design
