/*
 * Shows the hero as a painted round badge beside two wrapping lines of text. The StatusHero
 * constructor builds the layout with empty labels; setHero then hands the whole hero to the badge
 * and the two texts to the labels. The badge keeps just the running flag and the symbol and works
 * out both colours from the current palette at each paint, so a repaint is enough for it to follow
 * a palette change.
 */
#include "StatusHero.h"

#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "platform/Symbols.h"
#include "platform/Typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ondrel {

namespace layout = design::OndrelLayout;
using design::OndrelPalette;
using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int heroPadding = layout::cardPadding + 4;
constexpr int rowSpacing = 18;
constexpr int textSpacing = 5;
constexpr qreal stoppedFillOpacity = 0.1;

} // namespace

StatusBadge::StatusBadge(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(diameter, diameter);
    // Clicks and moves over the badge go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StatusBadge::setHero(const OverviewViewModel::Hero &hero)
{
    m_running = hero.running;
    m_symbol = hero.symbol;
    // Queues a repaint through the event loop, so several calls in one turn cost a single paint.
    update();
}

QColor StatusBadge::fillColor() const
{
    const OndrelPalette &palette = OndrelPalette::current();
    return m_running ? palette.highlight : design::withOpacity(palette.semantic().secondaryLabel, stoppedFillOpacity);
}

QColor StatusBadge::symbolColor() const
{
    const OndrelPalette &palette = OndrelPalette::current();
    return m_running ? palette.accent : palette.semantic().secondaryLabel;
}

void StatusBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawEllipse(QRectF(rect()));
    // Centres the symbol in the circle: (64 - 30) / 2 = 17, so it spans 17 to 47 on both axes.
    const QRectF square((width() - symbolSize) / 2.0, (height() - symbolSize) / 2.0, symbolSize, symbolSize);
    platform::paintSymbol(painter, square, m_symbol, symbolColor());
}

StatusHero::StatusHero(QWidget *parent)
    : design::OndrelCard(false, layout::cardCornerRadius, parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(heroPadding, heroPadding, heroPadding, heroPadding);
    row->setSpacing(rowSpacing);

    m_badge = new StatusBadge(this);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    QFont titleFont = platform::font(TextStyle::title2, FontDesign::rounded);
    titleFont.setWeight(QFont::DemiBold);
    m_title = design::makeLabel(QString(), titleFont, QColor(), this);
    m_title->setWordWrap(true);
    m_subtitle = design::makeLabel(QString(), platform::font(TextStyle::body, FontDesign::rounded),
                                   OndrelPalette::current().text().secondary, this);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // The stretch of 1 gives the texts all the width the badge leaves, and that is the width they
    // wrap in.
    row->addLayout(texts, 1);
}

void StatusHero::setHero(const OverviewViewModel::Hero &hero)
{
    m_badge->setHero(hero);
    m_title->setText(hero.title);
    m_subtitle->setText(hero.subtitle);
}

} // namespace ondrel
