/*
 * Builds the Overview page once and afterwards only updates its widgets. The constructor derives a
 * first model, stacks the sections in the page's column, hands refresh() to a StateObserver and
 * calls it once itself. Each refresh() derives a whole new model from the state and passes the
 * parts on to the hero, the cards, the local library row and the start-up card. The setup card is
 * given the state instead and refreshes itself.
 */
#include "OverviewView.h"

#include "OverviewCard.h"
#include "SetupStatusCard.h"
#include "StartupProgressCard.h"
#include "StatusHero.h"
#include "design/OndrelButton.h"
#include "design/OndrelPalette.h"
#include "design/OndrelText.h"
#include "models/AppState.h"
#include "platform/Typography.h"
#include "views/StateObserver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel {

using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int headerSpacing = 7;
constexpr int cardSpacing = 16;
constexpr int localRowSpacing = 12;

} // namespace

OverviewView::OverviewView(AppState &state, QWidget *parent)
    : design::OndrelPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("OverviewView"));
    // Needed before makeCardRow(), which creates one card for each entry of m_model.cards; with an
    // empty model the row would stay empty for good.
    m_model = OverviewViewModel::make(state);

    column()->addWidget(makeHeader());
    column()->addWidget(m_hero = new StatusHero(columnWidget()));
    column()->addWidget(makeCardRow());
    column()->addWidget(m_localRow = makeLocalLibraryRow());
    column()->addWidget(m_setup = new SetupStatusCard(state, columnWidget()));
    column()->addWidget(m_startup = new StartupProgressCard(columnWidget()));

    // Comes after all sections are built, because refresh() uses their pointers without checking
    // them.
    new StateObserver(state, [this] { refresh(); }, this);
    refresh();
}

QWidget *OverviewView::makeHeader()
{
    auto *header = new QWidget(columnWidget());
    auto *lines = new QVBoxLayout(header);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(headerSpacing);
    QFont titleFont = platform::font(TextStyle::largeTitle, FontDesign::rounded);
    titleFont.setWeight(QFont::Bold);
    lines->addWidget(design::makeLabel(OverviewViewModel::title, titleFont, QColor(), header));
    QLabel *subtitle = design::makeLabel(OverviewViewModel::subtitle, platform::font(TextStyle::title3, FontDesign::rounded),
                                         design::OndrelPalette::current().text().themeSecondary, header);
    subtitle->setWordWrap(true);
    lines->addWidget(subtitle);
    return header;
}

QWidget *OverviewView::makeCardRow()
{
    auto *row = new QWidget(columnWidget());
    auto *cards = new QHBoxLayout(row);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(cardSpacing);
    for (const OverviewViewModel::Card &card : m_model.cards) {
        auto *view = new OverviewCard(card.title, card.detail, card.symbol, row);
        // Equal stretch, together with the cards' ignored width hints, gives equal widths: three
        // cards in a row 632 wide get (632 - 2 × 16) / 3 = 200 each.
        cards->addWidget(view, 1);
        // Kept in the model's order, since refresh() matches cards and model entries by index.
        m_cards << view;
    }
    return row;
}

QWidget *OverviewView::makeLocalLibraryRow()
{
    auto *row = new QWidget(columnWidget());
    auto *items = new QHBoxLayout(row);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(localRowSpacing);
    m_openLocal = new design::OndrelButton(OverviewViewModel::openLocalLibraryTitle, design::OndrelButtonKind::primary, row);
    connect(m_openLocal, &QPushButton::clicked, &m_state, &AppState::openLocalLibrary);
    // At its own width, also when the address beside it is hidden.
    items->addWidget(m_openLocal, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // Starts empty; refresh() fills in the address and decides whether the label shows.
    m_otherDevices = design::makeLabel(QString(), platform::font(TextStyle::callout, FontDesign::rounded),
                                       design::OndrelPalette::current().text().secondary, row);
    // Selectable with the pointer, to copy the address; it is no stop of the Tab cycle.
    m_otherDevices->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_otherDevices->setWordWrap(true);
    items->addWidget(m_otherDevices, 1, Qt::AlignVCenter);
    return row;
}

void OverviewView::refresh()
{
    m_model = OverviewViewModel::make(m_state);
    m_hero->setHero(m_model.hero);
    // Only the details are updated; titles and symbols stay as they were built. The double bound
    // keeps the index valid in both lists should their lengths differ.
    for (qsizetype i = 0; i < m_cards.size() && i < m_model.cards.size(); ++i)
        m_cards[i]->setDetail(m_model.cards[i].detail);
    m_localRow->setVisible(m_model.showsLocalLibraryRow);
    // The label can be hidden while its row shows: with local access on and the server running but
    // no address known yet, the button stands alone.
    m_otherDevices->setVisible(m_model.otherDevicesText.has_value());
    // Without a value the text is emptied, so no earlier address stays behind in the hidden label.
    m_otherDevices->setText(m_model.otherDevicesText.value_or(QString()));
    // As the screen is first built the card is simply there; later it comes and goes.
    m_startup->present(m_model.startup, m_built);
    // Set after present(), so the constructor's refresh passes false and the later ones pass true.
    m_built = true;
}

} // namespace ondrel
