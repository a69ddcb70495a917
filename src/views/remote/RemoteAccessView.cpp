/*
 * Builds the Remote Access screen once and afterwards only rewrites its contents. The constructor
 * stacks the cards in a column, then registers an observer on the state that calls refresh(),
 * which makes a new view model and copies it into the widgets. Clicks go the other way: they call
 * an operation on the state, and its results come back through the observer rather than being
 * drawn by the click handler. The domain and token fields stand outside this loop, except that the
 * saved domain may fill an empty field.
 */
#include "RemoteAccessView.h"

#include "RemoteAccessRows.h"
#include "design/Contrast.h"
#include "design/Divider.h"
#include "design/OndrelButton.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/RoundedField.h"
#include "design/ScreenKit.h"
#include "design/SymbolLabel.h"
#include "design/WrappingRow.h"
#include "models/AppState.h"
#include "platform/Typography.h"
#include "views/StateObserver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelButton;
using design::OndrelButtonKind;
using design::OndrelPalette;
using Model = RemoteAccessViewModel;
namespace layout = design::OndrelLayout;
using platform::FontDesign;
using platform::TextStyle;

namespace {

using design::Wrap;
using design::secondaryText;
using design::textFont;

constexpr int cardSpacing = 12;
constexpr int routerCardSpacing = 10;
constexpr int rowSpacing = 12;
constexpr int textSpacing = 3;
constexpr int buttonSpacing = 10;
constexpr int actionSpacing = 12;
constexpr int confirmationSpacing = 8;
constexpr int messagePadding = 14;
constexpr int messageSpacing = 8;
constexpr qreal messageCornerRadius = 12;
// Coloured text on paper needs the contrast of body text.
constexpr qreal textContrast = 4.5;

} // namespace

// The state is held by reference and used by every button handler, so it must outlive this view.
// The order of the body matters: first the model, then the cards, then the observer and the first
// refresh.
RemoteAccessView::RemoteAccessView(AppState &state, QWidget *parent)
    : design::OndrelPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("RemoteAccessView"));
    // Needed before the cards are built, because the connection and network cards create one row
    // widget for each row they find in the model.
    m_model = Model::make(m_state);
    setHeader(Model::title, Model::subtitle);
    column()->addWidget(makeComponentsCard());
    column()->addWidget(makeConnectionCard());
    column()->addWidget(makeNetworkCard());
    column()->addWidget(makeDuckDNSCard());
    column()->addWidget(makeHTTPSCard());
    column()->addWidget(makeRouterCard());
    column()->addWidget(makeActionBar());
    column()->addWidget(makeConfirmationLine());
    column()->addWidget(makeMessageCard());
    column()->addWidget(design::caption(Model::closingCaption, columnWidget(), Wrap::givenWidth));

    // As a child of the view the observer is destroyed with it, so the captured pointer does not
    // outlive the view. It is created after the widgets because refresh() uses them all without
    // null checks.
    new StateObserver(state, [this] { refresh(); }, this);
    // Fills the labels and buttons that were built with empty text. The view is not visible yet,
    // so the domain field stays untouched until showEvent.
    refresh();
}

QWidget *RemoteAccessView::makeComponentsCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::componentsCardTitle, content, Wrap::words));

    QHBoxLayout *line = design::row(rowSpacing);
    m_componentsSymbol = new design::SymbolView(QString(), platform::pixelSize(TextStyle::title), content);
    line->addWidget(m_componentsSymbol, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    m_componentsStatus = design::headline(QString(), content, Wrap::givenWidth);
    texts->addWidget(m_componentsStatus);
    texts->addWidget(design::caption(Model::componentsCaption, content, Wrap::givenWidth));
    // The texts take the spare width, which leaves the button at its own size at the right end.
    line->addLayout(texts, 1);
    m_prepare = new OndrelButton(QString(), OndrelButtonKind::primary, content);
    connect(m_prepare, &QPushButton::clicked, this, [this] { m_state.installRequiredComponents(false); });
    line->addWidget(m_prepare, 0, Qt::AlignVCenter);
    lines->addLayout(line);
    return design::card(content);
}

// Creates the row widgets empty and remembers them in model order, since refresh() later pairs
// widget and row by index. The rows are not created or removed after this.
QWidget *RemoteAccessView::makeConnectionCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::connectionCardTitle, content, Wrap::words));
    for (qsizetype index = 0; index < m_model.statusRows.size(); ++index) {
        // A divider goes before each row but the first, so the five rows of the model get four
        // dividers and none hangs at either end.
        if (index > 0)
            lines->addWidget(new design::Divider(1.0, content));
        m_statusRows << new RemoteStatusRow(content);
        lines->addWidget(m_statusRows.last());
    }
    return design::card(content);
}

// Works like makeConnectionCard, with the network rows: the position in m_networkRows is the link
// to the model's row.
QWidget *RemoteAccessView::makeNetworkCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::networkCardTitle, content, Wrap::words));
    for (qsizetype index = 0; index < m_model.networkRows.size(); ++index) {
        if (index > 0)
            lines->addWidget(new design::Divider(1.0, content));
        m_networkRows << new RemoteNetworkRow(content);
        lines->addWidget(m_networkRows.last());
    }
    return design::card(content);
}

// The two fields are read at the moment of the click and are not part of the model, so a refresh
// caused by some other change does not disturb half-typed input.
QWidget *RemoteAccessView::makeDuckDNSCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::duckDNSCardTitle, content, Wrap::words));
    m_domain = design::roundedField(Model::domainPlaceholder, content);
    m_domain->setAccessibleName(Model::domainFieldName);
    // The token is a password for the owner's DuckDNS account: hidden as it is typed, and never
    // filled in from anywhere.
    m_token = design::secureField(Model::tokenPlaceholder, content);
    lines->addWidget(m_domain);
    lines->addWidget(m_token);

    QHBoxLayout *buttons = design::row(buttonSpacing);
    m_saveDuckDNS = new OndrelButton(Model::saveButtonTitle, OndrelButtonKind::primary, content);
    m_updateNow = new OndrelButton(Model::updateButtonTitle, OndrelButtonKind::secondary, content);
    // Sent as typed; the state trims and completes the name.
    connect(m_saveDuckDNS, &QPushButton::clicked, this,
            [this] { m_state.configureDuckDNS(m_domain->text(), m_token->text()); });
    connect(m_updateNow, &QPushButton::clicked, this, [this] { m_state.updateDuckDNS(false); });
    buttons->addWidget(m_saveDuckDNS);
    buttons->addWidget(m_updateNow);
    // Takes the spare width, so the buttons stay together at the left instead of being spread out.
    buttons->addStretch(1);
    lines->addLayout(buttons);
    lines->addWidget(design::caption(Model::tokenCaption, content, Wrap::givenWidth));
    return design::card(content);
}

// The title, detail and button text are left empty here because they depend on whether Caddy is
// installed and running; refresh() supplies them. The note's text is constant, and just its
// visibility changes.
QWidget *RemoteAccessView::makeHTTPSCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::httpsCardTitle, content, Wrap::words));

    QHBoxLayout *line = design::row(rowSpacing);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    m_caddyTitle = design::headline(QString(), content, Wrap::words);
    m_caddyDetail = design::caption(QString(), content, Wrap::givenWidth);
    // The detail may be the path of the Caddy binary, which is worth being able to copy.
    m_caddyDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_caddyTitle);
    texts->addWidget(m_caddyDetail);
    line->addLayout(texts, 1);
    m_https = new OndrelButton(QString(), OndrelButtonKind::secondary, content);
    connect(m_https, &QPushButton::clicked, this, &RemoteAccessView::toggleHTTPS);
    line->addWidget(m_https, 0, Qt::AlignVCenter);
    lines->addLayout(line);

    m_automaticNote = design::caption(Model::automaticPreparationNote, content, Wrap::givenWidth);
    lines->addWidget(m_automaticNote);
    return design::card(content);
}

QWidget *RemoteAccessView::makeRouterCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, routerCardSpacing);
    auto *title = new design::SymbolLabel(Model::routerStepSymbol, Model::routerStepTitle, content);
    title->setFont(textFont(TextStyle::headline));
    const design::SemanticColors &colors = OndrelPalette::current().semantic();
    // This colour is set once, as refresh() does not touch the title. It uses the text contrast of
    // 4.5 because the words are coloured too, not just the symbol.
    title->setColor(design::legibleMark(colors.orange, OndrelPalette::current().paper, textContrast));
    lines->addWidget(title);

    // The instruction is set in a monospaced font and can be selected, so its values are easy to
    // read exactly and to copy into the router's settings.
    m_routerInstruction = design::makeLabel(QString(), platform::font(TextStyle::body, FontDesign::monospaced),
                                            QColor(), content);
    design::applyWrap(m_routerInstruction, Wrap::givenWidth);
    m_routerInstruction->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(m_routerInstruction);
    lines->addWidget(design::caption(Model::routerCaption, content, Wrap::givenWidth));
    return design::card(content);
}

// The refresh and test buttons get their titles from refresh(), since these change while the work
// runs. The confirm button has a constant title and is shown or hidden instead.
QWidget *RemoteAccessView::makeActionBar()
{
    auto *bar = new QWidget(columnWidget());
    // On a narrow window the buttons continue on a second line rather than being cut.
    auto *buttons = new design::WrappingRow(actionSpacing, bar);
    m_refresh = new OndrelButton(QString(), Model::refreshSymbol, OndrelButtonKind::secondary, bar);
    m_test = new OndrelButton(QString(), Model::testSymbol, OndrelButtonKind::primary, bar);
    m_confirm = new OndrelButton(Model::confirmButtonTitle, Model::confirmSymbol, OndrelButtonKind::secondary, bar);
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_state.refreshRemoteStatus(); });
    connect(m_test, &QPushButton::clicked, this, [this] { m_state.testRemoteAccess(); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { m_state.confirmExternalAccessWorked(); });
    for (QPushButton *button : {m_refresh, m_test, m_confirm})
        buttons->addWidget(button);
    return bar;
}

// The mark and the text share one container, so hiding m_confirmation removes both together and
// leaves no gap in the column.
QWidget *RemoteAccessView::makeConfirmationLine()
{
    m_confirmation = new QWidget(columnWidget());
    auto *line = new QHBoxLayout(m_confirmation);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(confirmationSpacing);
    const QFont font = textFont(TextStyle::callout);
    auto *mark = new design::SymbolView(Model::confirmedSymbol, QFontMetrics(font).height(), m_confirmation);
    mark->setColor(remoteAccessColor(Model::ColorRole::green, design::minimumMarkContrast));
    // Aligned to the top, the mark stays beside the first line when the text wraps onto several.
    line->addWidget(mark, 0, Qt::AlignTop);
    m_confirmationText = design::makeLabel(QString(), font, QColor(), m_confirmation);
    design::applyWrap(m_confirmationText, Wrap::givenWidth);
    line->addWidget(m_confirmationText, 1);
    return m_confirmation;
}

// Keeps the outer card in m_messageCard, not the content, so that hiding it takes away the surface
// and padding as well. The symbol, text and colour are filled in by refresh() when there is a
// message.
QWidget *RemoteAccessView::makeMessageCard()
{
    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(messagePadding, messagePadding, messagePadding, messagePadding);
    line->setSpacing(messageSpacing);
    const QFont font = textFont(TextStyle::body);
    m_messageSymbol = new design::SymbolView(QString(), QFontMetrics(font).height(), content);
    line->addWidget(m_messageSymbol, 0, Qt::AlignTop);
    m_messageText = design::makeLabel(QString(), font, QColor(), content);
    design::applyWrap(m_messageText, Wrap::givenWidth);
    m_messageText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(m_messageText, 1);
    m_messageCard = design::ondrelCard(content, false, messageCornerRadius);
    return m_messageCard;
}

void RemoteAccessView::toggleHTTPS()
{
    // Decided by what runs at the moment of the click, not by the title last drawn.
    if (m_state.caddyRunning())
        m_state.stopCaddy();
    else
        m_state.startCaddy();
}

// The name is noted as seen even when the field already has text, so refresh() does not offer the
// same name again. For example, with "attic" in the field and "home" newly saved, m_seenDomain
// becomes "home" and the field keeps "attic". An empty field would take "home".
void RemoteAccessView::adoptSavedDomain()
{
    m_seenDomain = m_state.duckDNSDomain();
    if (m_domain->text().isEmpty())
        m_domain->setText(m_seenDomain);
}

void RemoteAccessView::showEvent(QShowEvent *event)
{
    design::OndrelPage::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Stopping here limits the status check to the times the application itself shows
    // the screen.
    if (event->spontaneous())
        return;
    // Done on each showing because refresh() ignores domain changes while the view is hidden; a
    // name saved in the meantime is picked up here.
    adoptSavedDomain();
    m_state.refreshRemoteStatus();
}

// Redraws the whole screen from the state; the observer calls it after changes and the constructor
// calls it once. It keeps no record of what changed, so each part that depends on the model has to
// be set again here, including the hidden and disabled states.
void RemoteAccessView::refresh()
{
    // A name that arrives while the screen is shown fills the field only if nothing was typed.
    if (isVisible() && m_state.duckDNSDomain() != m_seenDomain)
        adoptSavedDomain();

    m_model = Model::make(m_state);
    const Model &model = m_model;

    m_componentsSymbol->setSymbol(model.componentsSymbol);
    m_componentsSymbol->setColor(remoteAccessColor(model.componentsSymbolColor, design::minimumMarkContrast));
    m_componentsStatus->setText(model.componentsStatusText);
    m_prepare->setVisible(model.showsPrepareButton);
    m_prepare->setText(model.prepareButtonTitle);
    m_prepare->setEnabled(model.prepareButtonEnabled);
    // The button's preferred width depends on its title, which may have just changed between
    // "Prepare Components" and "Preparing…". This tells the layout to ask for the size again; the
    // other buttons with changing titles need the same.
    m_prepare->updateGeometry();

    // The loops run over the widgets and index into the new model, so the model must have at least
    // as many rows as when the cards were built. RemoteAccessViewModel::make keeps to this by
    // listing the same rows each time.
    for (qsizetype index = 0; index < m_statusRows.size(); ++index)
        m_statusRows.at(index)->display(model.statusRows.at(index));
    for (qsizetype index = 0; index < m_networkRows.size(); ++index)
        m_networkRows.at(index)->display(model.networkRows.at(index));

    m_updateNow->setEnabled(model.updateNowEnabled);

    m_caddyTitle->setText(model.caddyTitle);
    m_caddyDetail->setText(model.caddyDetail);
    m_https->setText(model.httpsButtonTitle);
    m_https->setEnabled(model.httpsButtonEnabled);
    m_https->updateGeometry();
    m_automaticNote->setVisible(model.showsAutomaticPreparationNote);

    m_routerInstruction->setText(model.routerInstruction);

    m_refresh->setText(model.refreshTitle);
    m_refresh->setEnabled(model.refreshEnabled);
    m_refresh->updateGeometry();
    m_test->setText(model.testTitle);
    m_test->setEnabled(model.testEnabled);
    m_test->updateGeometry();
    m_confirm->setVisible(model.showsConfirmButton);

    // Without a confirmation the line is hidden and its text emptied, so the label does not hold
    // on to an old date.
    m_confirmation->setVisible(model.confirmation.has_value());
    m_confirmationText->setText(model.confirmation.value_or(QString()));

    // Without a message just the card is hidden; the symbol and label keep their last contents
    // unseen until the next message overwrites them.
    m_messageCard->setVisible(model.message.has_value());
    if (model.message) {
        // The symbol shares the text's colour, so both use the stricter text contrast rather than
        // the lower limit for marks.
        const QColor color = remoteAccessColor(model.message->color, textContrast);
        m_messageSymbol->setSymbol(model.message->symbol);
        m_messageSymbol->setColor(color);
        m_messageText->setText(model.message->text);
        design::setTextColor(m_messageText, color);
    }
    // Called on every refresh, with an empty string when there is no message, so the end of a
    // message is reported as well as its arrival.
    noteMessage(m_messageCard, model.message ? model.message->text : QString());
}

} // namespace ondrel
