/*
 * Builds the page for the separate video folder once and afterwards only updates it. The
 * constructor creates two cards and a message label, then registers refresh with a StateObserver
 * and calls it once itself. Button clicks go to AppState and touch no widget; refresh reads the
 * folder and outcome message back, turns them into an ExternalSourcesViewModel and applies that to
 * the widgets. The widgets must therefore exist before the first refresh, which uses their
 * pointers unchecked.
 */
#include "ExternalSourcesView.h"

#include "ExternalSourcesViewModel.h"
#include "design/Contrast.h"
#include "design/OndrelButton.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/ScreenKit.h"
#include "design/SymbolLabel.h"
#include "models/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/Typography.h"
#include "views/StateObserver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelButton;
using design::OndrelButtonKind;
using design::OndrelPalette;
using Model = ExternalSourcesViewModel;
namespace layout = design::OndrelLayout;
using platform::FontDesign;
using platform::TextStyle;

namespace {

using design::textFont;

// Spacings and sizes of the two cards, in the device-independent pixels Qt layouts use.
constexpr int folderCardSpacing = 14;
constexpr int explanationSpacing = 9;
constexpr int emptyStateSpacing = 12;
constexpr int emptyStatePadding = 24;
constexpr int emptySymbolSize = 32;
constexpr int folderSymbolFrame = 30;
constexpr int folderRowSpacing = 12;
constexpr int folderTextSpacing = 5;
constexpr int buttonSpacing = 10;

design::SymbolLabel *cardTitle(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *title = new design::SymbolLabel(symbol, text, parent);
    title->setFont(textFont(TextStyle::headline));
    return title;
}

QLabel *wrappingLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *label = design::makeLabel(text, font, color, parent);
    // Without wrapping, the label would ask for the width of its whole text on one line and push
    // the page wider.
    label->setWordWrap(true);
    return label;
}

} // namespace

ExternalSourcesView::ExternalSourcesView(AppState &state, QWidget *parent)
    : design::OndrelPage(parent)
    , m_state(state)
{
    setHeader(Model::title, Model::subtitle);
    // The order of these calls is the order down the page. makeFolderCard also sets the widget
    // pointers that refresh needs later, all but m_message.
    column()->addWidget(makeFolderCard());
    column()->addWidget(makeExplanationCard());

    // The colour is left invalid here because refresh picks one from the message tone each time it
    // runs.
    m_message = design::messageText(textFont(TextStyle::callout), QColor(), columnWidget());
    column()->addWidget(m_message);

    // The callback captures this and reaches into child widgets, so it must not run once the view
    // is gone.
    new StateObserver(state, [this] { refresh(); }, this);
    // Needed for the first display: until now the choose button has no caption, and the empty
    // state and the folder row are both unhidden.
    refresh();
}

QWidget *ExternalSourcesView::makeFolderCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, folderCardSpacing);
    lines->addWidget(cardTitle(Model::folderCardSymbol, Model::folderCardTitle, content));
    // Both variants sit in the same layout and refresh shows just one of them. A hidden widget
    // takes no space in a Qt layout, so the card closes up around the visible one.
    lines->addWidget(makeEmptyFolderState(content));
    lines->addWidget(makeFolderRow(content));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    // Created without a caption, since the text depends on whether a folder is set and comes from
    // the model in refresh.
    m_choose = new OndrelButton(QString(), OndrelButtonKind::primary, content);
    m_clear = new OndrelButton(Model::clearButtonTitle, OndrelButtonKind::secondary, content);
    connect(m_choose, &QPushButton::clicked, this, &ExternalSourcesView::chooseFolder);
    // Only the state is changed here; hiding the row and this button is left to refresh, so the
    // screen has a single place that updates it.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_state.clearExternalFolder(); });
    buttons->addWidget(m_choose, 0, Qt::AlignVCenter);
    buttons->addWidget(m_clear, 0, Qt::AlignVCenter);
    // Takes the leftover width, so the buttons keep their natural size at the leading edge instead
    // of spreading across the card.
    buttons->addStretch(1);
    lines->addLayout(buttons);
    return design::card(content);
}

QWidget *ExternalSourcesView::makeEmptyFolderState(QWidget *parent)
{
    // Colours are read once, while building. A theme change reaches this screen because
    // ContentView builds a new one, not through refresh.
    const OndrelPalette &palette = OndrelPalette::current();
    m_empty = new QWidget(parent);
    auto *lines = new QVBoxLayout(m_empty);
    // The arguments run left, top, right, bottom: 24 above and below, nothing at the sides, where
    // the text may use the full width.
    lines->setContentsMargins(0, emptyStatePadding, 0, emptyStatePadding);
    lines->setSpacing(emptyStateSpacing);
    auto *symbol = new design::SymbolView(Model::emptySymbol, emptySymbolSize, m_empty);
    symbol->setColor(design::accentMark());
    lines->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel *title = design::makeLabel(Model::emptyTitle, textFont(TextStyle::headline), QColor(), m_empty);
    // The label fills the column's width, so the text is centred inside it. The symbol above is
    // centred by the layout instead, as it keeps its own size.
    title->setAlignment(Qt::AlignHCenter);
    lines->addWidget(title);
    QLabel *description =
        wrappingLabel(Model::emptyDescription, textFont(TextStyle::callout), palette.text().secondary, m_empty);
    description->setAlignment(Qt::AlignHCenter);
    lines->addWidget(description);
    return m_empty;
}

QWidget *ExternalSourcesView::makeFolderRow(QWidget *parent)
{
    const OndrelPalette &palette = OndrelPalette::current();
    m_folderRow = new QWidget(parent);
    auto *row = new QHBoxLayout(m_folderRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(folderRowSpacing);
    auto *symbol = new design::SymbolView(Model::folderSymbol, platform::pixelSize(TextStyle::title2), m_folderRow);
    symbol->setFrameWidth(folderSymbolFrame);
    symbol->setColor(design::accentMark());
    // Top alignment keeps the symbol beside the folder name when the path below wraps onto several
    // lines.
    row->addWidget(symbol, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(folderTextSpacing);
    m_folderName = design::makeLabel(QString(), textFont(TextStyle::headline), QColor(), m_folderRow);
    m_folderPath = wrappingLabel(QString(), textFont(TextStyle::caption), palette.text().secondary, m_folderRow);
    m_folderPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path wraps where it can and never widens the page.
    m_folderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Ignored leaves the text's width out of the layout's calculation, so a long folder name
    // cannot widen the page either.
    m_folderName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_folderName);
    texts->addWidget(m_folderPath);
    // The stretch hands the texts all the width the symbol leaves. They depend on it, because
    // labels with an Ignored policy ask for no width themselves.
    row->addLayout(texts, 1);
    return m_folderRow;
}

QWidget *ExternalSourcesView::makeExplanationCard()
{
    // No pointer from this card is kept, as its texts are fixed and refresh has nothing to update
    // in it.
    const OndrelPalette &palette = OndrelPalette::current();
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, explanationSpacing);
    lines->addWidget(cardTitle(Model::explanationSymbol, Model::explanationTitle, content));
    lines->addWidget(wrappingLabel(Model::explanation, textFont(TextStyle::body), palette.text().secondary, content));
    lines->addWidget(wrappingLabel(Model::formatsNote, textFont(TextStyle::caption), palette.text().themeSecondary, content));
    return design::card(content);
}

void ExternalSourcesView::chooseFolder()
{
    // window() makes the top-level window the dialog's parent, and the current folder is passed
    // along, empty if none is set. An empty result leaves the state as it was.
    const std::optional<QString> chosen = platform::FileDialogs::instance().chooseFolderAt(
        window(), AppState::externalFolderPanelTitle(), AppState::externalFolderPanelMessage(), QStringLiteral("Choose"),
        m_state.externalFolder());
    if (chosen)
        m_state.chooseExternalFolder(*chosen);
}

void ExternalSourcesView::refresh()
{
    // Computed from scratch on each call with nothing carried over, so refresh may run any number
    // of times for one change.
    const Model model = Model::make(m_state.externalFolder(), m_state.externalSourceMessage());
    // The two conditions are opposites, so exactly one of the empty state and the folder row is
    // shown.
    m_empty->setVisible(!model.hasFolder);
    m_folderRow->setVisible(model.hasFolder);
    // Without a folder the model's name and path are empty, which also clears the texts of a
    // folder that was just removed.
    m_folderName->setText(model.folderName);
    m_folderPath->setText(model.folderPath);
    m_choose->setText(model.chooseButtonTitle);
    m_clear->setVisible(model.showsClearButton);

    m_message->setVisible(model.message.has_value());
    // With no message the label is emptied as well as hidden, so an old outcome does not linger in
    // it.
    m_message->setText(model.message.value_or(QString()));
    noteMessage(m_message, model.message.value_or(QString()));
    const OndrelPalette &palette = OndrelPalette::current();
    // The tone falls back to secondary when there is no message, so the red of an earlier failure
    // does not carry over to the next outcome.
    design::setTextColor(m_message, model.messageTone == Model::MessageTone::error ? palette.text().red
                                                                                    : palette.text().themeSecondary);
}

} // namespace ondrel
