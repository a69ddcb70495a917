/*
 * Works out which setup steps are still missing and shows them in a card with a button to the
 * Setup screen. SetupStatusModel::make() checks four conditions and derives everything else from
 * the resulting list. The card builds its widgets empty, hands refresh() to a StateObserver and
 * calls it once to fill them. Each refresh() makes a new model and keeps none, so the card holds
 * no setup status of its own.
 */
#include "SetupStatusCard.h"

#include "design/OndrelButton.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/ScreenKit.h"
#include "models/AppState.h"
#include "platform/Typography.h"
#include "views/StateObserver.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ondrel {

namespace layout = design::OndrelLayout;
using platform::FontDesign;
using platform::TextStyle;

namespace {

constexpr int rowSpacing = 14;
constexpr int textSpacing = 5;
constexpr int symbolSize = 21;
constexpr int symbolFrame = 26;

} // namespace

SetupStatusModel SetupStatusModel::make(const AppState &state)
{
    // The checks are independent, so a later step can be done while an earlier one is listed. The
    // order of the checks is the order on screen.
    SetupStatusModel model;
    if (!state.componentsReady())
        model.outstandingItems << QStringLiteral("Prepare bundled components");
    if (state.selectedMovieFolders().isEmpty())
        model.outstandingItems << QStringLiteral("Choose at least one movie folder");
    if (!state.adminConfigured())
        model.outstandingItems << QStringLiteral("Create the admin login");
    // Goes away only while both hold. If Caddy stops after setup was complete, the item returns,
    // and with it the "needs attention" headline and the button.
    if (!(state.duckDNSConfigured() && state.caddyRunning()))
        model.outstandingItems << QStringLiteral("Finish remote-access setup");

    // Symbol, headline, detail and button all follow this one flag, so they cannot contradict each
    // other.
    model.complete = model.outstandingItems.isEmpty();
    model.symbol = model.complete ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("checklist");
    model.headline = model.complete ? QStringLiteral("Setup complete") : QStringLiteral("Setup needs attention");
    // With folders and admin login missing, the detail reads "Choose at least one movie folder ·
    // Create the admin login".
    model.detail = model.complete
                       ? QStringLiteral("Ondrel's app-managed setup is complete. Router forwarding remains separate from the app.")
                       : model.outstandingItems.join(QStringLiteral(" · "));
    model.showsContinueButton = !model.complete;
    return model;
}

SetupStatusCard::SetupStatusCard(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    const design::OndrelPalette &palette = design::OndrelPalette::current();
    // Created without a parent; it is handed to design::card() below once it is filled.
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(design::cardMargins());
    row->setSpacing(rowSpacing);

    m_symbol = new design::SymbolView(QString(), symbolSize, content);
    m_symbol->setFrameWidth(symbolFrame);
    // Aligned to the top, like the button, so both stay level with the headline when a long detail
    // wraps onto more lines.
    row->addWidget(m_symbol, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    m_headline = design::makeLabel(QString(), platform::font(TextStyle::headline, FontDesign::rounded), QColor(), content);
    m_detail = design::makeLabel(QString(), platform::font(TextStyle::callout, FontDesign::rounded),
                                 palette.text().secondary, content);
    m_detail->setWordWrap(true);
    texts->addWidget(m_headline);
    texts->addWidget(m_detail);
    // The texts take the width that symbol and button leave over, and all of the button's share
    // once it is hidden.
    row->addLayout(texts, 1);

    m_continue = new design::OndrelButton(SetupStatusModel::continueButtonTitle, design::OndrelButtonKind::primary, content);
    // With `this` as context, the connection ends with the card, whose m_state the lambda uses.
    connect(m_continue, &QPushButton::clicked, this, [this] {
        m_state.setSetupStarted(true);
        m_state.setSelection(Section::setup);
    });
    row->addWidget(m_continue, 0, Qt::AlignTop);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(design::card(content));

    new StateObserver(state, [this] { refresh(); }, this);
    // Symbol, headline and detail are still empty here; this first call fills them and settles
    // whether the button shows.
    refresh();
}

void SetupStatusCard::refresh()
{
    // Derived again from the state, not taken from the Overview's model, so the card works without
    // its parent's help.
    const SetupStatusModel model = SetupStatusModel::make(m_state);
    const design::SemanticColors &semantic = design::OndrelPalette::current().semantic();
    m_symbol->setSymbol(model.symbol);
    // Green marks completion; while something is missing the symbol stays in a muted label colour
    // instead of a warning one.
    m_symbol->setColor(model.complete ? semantic.green : semantic.secondaryLabel);
    m_headline->setText(model.headline);
    m_detail->setText(model.detail);
    m_continue->setVisible(model.showsContinueButton);
}

} // namespace ondrel
