/*
 * Builds the Diagnostics screen once as a column of cards, then keeps refilling those widgets from
 * a model made afresh out of the AppState. The make functions create the cards and fill the member
 * pointers, so they must all have run before the first refresh. Tiles and fact rows are updated in
 * place by index, while the viewer, issue, duplicate and folder lists are torn down and rebuilt
 * only when their content differs from what is shown. Button clicks call the state and do not
 * touch the display themselves; changes come back through the observer and refresh. Showing and
 * hiding the screen also tells the state whether it is being looked at.
 */
#include "DiagnosticsView.h"

#include "DiagnosticsLogPane.h"
#include "DiagnosticsRows.h"
#include "design/BorderlessButton.h"
#include "design/Divider.h"
#include "design/OndrelButton.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/ScreenKit.h"
#include "design/SheetScrim.h"
#include "design/SymbolLabel.h"
#include "design/WrappingRow.h"
#include "models/AppState.h"
#include "platform/Typography.h"
#include "views/StateObserver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelButton;
using design::OndrelButtonKind;
using Model = DiagnosticsViewModel;
namespace layout = design::OndrelLayout;
using platform::FontDesign;
using platform::TextStyle;

namespace {

using design::Wrap;
using design::textFont;

constexpr int cardSpacing = 12;
constexpr int logCardSpacing = 10;
constexpr int tileRowSpacing = 14;
constexpr int headerSpacing = 8;
constexpr int buttonSpacing = 10;
constexpr int alertTextWidth = 320;
constexpr int alertPadding = 22;
// Taken off the left margin only: the alert's layout gets 22 - 15 = 7 on the left, 22 at the top
// and right, and 22 - 4 = 18 at the bottom.
constexpr int alertTextIndent = 15;

// Uses the default contrast of 4.5, the one meant for text rather than for marks.
QColor secondaryText()
{
    return diagnosticsColor(DiagnosticsTone::secondary);
}

// A card's first line: its title, then at the far end the trailing item, if any.
QHBoxLayout *cardHeader(QVBoxLayout *column, const QString &title, QWidget *content, QWidget *trailing = nullptr)
{
    QHBoxLayout *row = design::row(headerSpacing);
    row->addWidget(design::headline(title, content));
    row->addStretch(1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    column->addLayout(row);
    return row;
}

// Wrapped body text for the sentences that take a list's place while it is empty.
QLabel *secondaryLine(const QString &text, QWidget *parent)
{
    QLabel *label = design::makeLabel(text, textFont(TextStyle::body), secondaryText(), parent);
    label->setWordWrap(true);
    return label;
}

// A block whose rows are replaced as a whole.
QWidget *rowStack(QWidget *parent, int spacing)
{
    // The column becomes the stack's own layout. clearRows and rowsOf reach the rows through
    // stack->layout() without a null check, so they may only be given widgets made here.
    auto *stack = new QWidget(parent);
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return stack;
}

// Rows are deleted at once, not on a later turn of the event loop, so pointers handed out earlier
// by viewerRows(), issueNotes(), duplicateLabels() or folderRows() dangle after a rebuild.
void clearRows(QWidget *stack)
{
    QLayout *rows = stack->layout();
    while (QLayoutItem *item = rows->takeAt(0)) {
        // A layout item does not own its widget, so both have to be deleted, the widget first
        // because it is reached through the item.
        delete item->widget();
        delete item;
    }
}

// Collects the widgets of one type in layout order. Items that hold no widget or another type fail
// the cast and are skipped; Row needs Q_OBJECT for qobject_cast to work.
template <typename Row>
QList<Row *> rowsOf(const QWidget *stack)
{
    QList<Row *> rows;
    const QLayout *layout = stack->layout();
    for (int index = 0; index < layout->count(); ++index) {
        if (auto *row = qobject_cast<Row *>(layout->itemAt(index)->widget()))
            rows << row;
    }
    return rows;
}

design::BorderlessButton *refreshButton(QWidget *parent)
{
    return new design::BorderlessButton(Model::refreshTitle, design::BorderlessButton::Tone::accent, parent);
}

} // namespace

// The order of the addWidget calls is the order on the screen, from the tiles down to the message
// note.
DiagnosticsView::DiagnosticsView(AppState &state, QWidget *parent)
    : design::OndrelPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("DiagnosticsView"));
    setHeader(Model::title, Model::subtitle);
    column()->addWidget(makeTiles());
    column()->addWidget(makeNetworkCard());
    column()->addWidget(makeViewersCard());
    column()->addWidget(makeHealthCard());
    column()->addWidget(makeLibraryCard());
    column()->addWidget(makeMaintenanceCard());
    column()->addWidget(makeLogCard());
    // Starts empty below the last card; refresh gives it its text and hides it while the state has
    // no message.
    m_message = new DiagnosticsNote(Model::messageSymbol, QString(), textFont(TextStyle::callout), secondaryText(),
                                    columnWidget());
    column()->addWidget(m_message);

    new StateObserver(state, [this] { refresh(); }, this);
    // Fills the widgets straight away instead of waiting for a change in the state. It must stay
    // last, since refresh dereferences nearly every pointer set above.
    refresh();
}

// An open confirmation goes with the screen, as if it had been cancelled.
DiagnosticsView::~DiagnosticsView()
{
    // The alert's parent is the window, not this screen, so it could outlive the screen.
    // Disconnecting first keeps its finished signal from running the handler that would use this
    // object, and the pointer is already null if the alert has gone.
    if (m_rebuildAlert) {
        m_rebuildAlert->disconnect(this);
        m_rebuildAlert->deleteLater();
    }
}

QWidget *DiagnosticsView::makeTiles()
{
    auto *tiles = new QWidget(columnWidget());
    auto *row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(tileRowSpacing);
    // Three tiles, matching the three entries DiagnosticsViewModel::make puts in its tiles;
    // refresh pairs them by index, so a fourth entry there would need a fourth tile here.
    for (int index = 0; index < 3; ++index) {
        auto *tile = new DiagnosticsTile;
        m_tiles << tile;
        // The tiles of the row share its width equally.
        row->addWidget(design::card(tile), 1);
    }
    return tiles;
}

QWidget *DiagnosticsView::makeNetworkCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    m_networkRefresh = refreshButton(content);
    connect(m_networkRefresh, &QPushButton::clicked, &m_state, &AppState::refreshRemoteStatus);
    cardHeader(lines, Model::networkTitle, content, m_networkRefresh);
    // A model is made here just to count the facts. The rows are never added to or removed later,
    // so the number of facts must stay the same for the life of the screen; their texts arrive
    // with refresh.
    const qsizetype rows = Model::make(m_state).networkFacts.size();
    for (qsizetype index = 0; index < rows; ++index) {
        auto *row = new DiagnosticsFactRow(content);
        m_networkRows << row;
        lines->addWidget(row);
        // The indexes count from zero and name the row above the line: an entry of 3 would put a
        // divider beneath the fourth row.
        if (Model::networkDividersAfter.contains(index)) {
            auto *divider = new design::Divider(1.0, content);
            m_networkDividers << divider;
            lines->addWidget(divider);
        }
    }
    lines->addWidget(design::caption(Model::networkCaption, content, Wrap::words, secondaryText()));
    return design::card(content);
}

QWidget *DiagnosticsView::makeViewersCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    // The count stays blank until refresh writes it, for example "2 active".
    m_viewerCount = design::makeLabel(QString(), textFont(TextStyle::caption, QFont::DemiBold), secondaryText(), content);
    cardHeader(lines, Model::viewersTitle, content, m_viewerCount);
    m_viewerRows = rowStack(content, cardSpacing);
    lines->addWidget(m_viewerRows);
    // Shares its place with the row stack above: refresh shows exactly one of the two, depending
    // on whether there are viewers.
    m_noViewers = secondaryLine(Model::noViewersText, content);
    lines->addWidget(m_noViewers);
    m_transcodeDivider = new design::Divider(1.0, content);
    lines->addWidget(m_transcodeDivider);
    m_transcode = new design::SymbolLabel(Model::transcodeSymbol, QString(), content);
    m_transcode->setFont(textFont(TextStyle::caption));
    m_transcode->setColor(secondaryText());
    // A description too long for the card is cut at its end with an ellipsis instead of widening
    // the card.
    m_transcode->setElideMode(Qt::ElideRight);
    lines->addWidget(m_transcode);
    return design::card(content);
}

QWidget *DiagnosticsView::makeHealthCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    // No colour is chosen yet, because showHealth sets green or orange on each refresh.
    m_healthSummary = design::makeLabel(QString(), textFont(TextStyle::caption, QFont::DemiBold), QColor(), content);
    cardHeader(lines, Model::healthTitle, content, m_healthSummary);
    m_issues = rowStack(content, cardSpacing);
    lines->addWidget(m_issues);
    m_healthy = new DiagnosticsNote(Model::healthySymbol, Model::healthyText, textFont(TextStyle::body), secondaryText(), content);
    lines->addWidget(m_healthy);

    // The divider, the title, the lines and the "more" caption share this one parent, so
    // showHealth can hide the whole block with a single call when there are no duplicates.
    m_duplicates = new QWidget(content);
    auto *duplicates = new QVBoxLayout(m_duplicates);
    duplicates->setContentsMargins(0, 0, 0, 0);
    duplicates->setSpacing(cardSpacing);
    duplicates->addWidget(new design::Divider(1.0, m_duplicates));
    duplicates->addWidget(design::makeLabel(Model::duplicatesTitle, textFont(TextStyle::subheadline, QFont::DemiBold),
                                            QColor(), m_duplicates));
    m_duplicateLines = rowStack(m_duplicates, cardSpacing);
    duplicates->addWidget(m_duplicateLines);
    m_moreDuplicates = design::caption(QString(), m_duplicates, Wrap::words, secondaryText());
    duplicates->addWidget(m_moreDuplicates);
    lines->addWidget(m_duplicates);

    lines->addWidget(design::caption(Model::healthCaption, content, Wrap::words, secondaryText()));
    return design::card(content);
}

QWidget *DiagnosticsView::makeLibraryCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    m_rescan = new OndrelButton(Model::rescanTitle, OndrelButtonKind::primary, content);
    // The lambda takes no argument, so the checked flag of the clicked signal is not passed on to
    // requestLibraryRescan.
    connect(m_rescan, &QPushButton::clicked, this, [this] { m_state.requestLibraryRescan(); });
    cardHeader(lines, Model::libraryTitle, content, m_rescan);
    m_moviesIndexed = new DiagnosticsFactRow(content);
    lines->addWidget(m_moviesIndexed);
    m_lastScan = new DiagnosticsFactRow(content);
    lines->addWidget(m_lastScan);
    lines->addWidget(new design::Divider(1.0, content));
    m_folderRows = rowStack(content, cardSpacing);
    lines->addWidget(m_folderRows);
    m_noFolders = secondaryLine(Model::noFoldersText, content);
    lines->addWidget(m_noFolders);
    lines->addWidget(design::caption(Model::libraryCaption, content, Wrap::words, secondaryText()));
    return design::card(content);
}

QWidget *DiagnosticsView::makeMaintenanceCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    cardHeader(lines, Model::maintenanceTitle, content);
    auto *buttons = new QWidget(content);
    auto *row = new design::WrappingRow(buttonSpacing, buttons);
    m_restart = new OndrelButton(Model::restartTitle, OndrelButtonKind::secondary, buttons);
    m_revealServer = new OndrelButton(Model::revealServerTitle, OndrelButtonKind::secondary, buttons);
    m_revealCache = new OndrelButton(Model::revealCacheTitle, OndrelButtonKind::secondary, buttons);
    m_rebuild = new OndrelButton(Model::rebuildTitle, OndrelButtonKind::secondary, buttons);
    for (QPushButton *button : {m_restart, m_revealServer, m_revealCache, m_rebuild})
        row->addWidget(button);
    // The buttons may wrap onto further lines, so the height this container needs depends on its
    // width; the policy says so to the layouts around it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    buttons->setSizePolicy(policy);
    connect(m_restart, &QPushButton::clicked, &m_state, &AppState::restartServer);
    connect(m_revealServer, &QPushButton::clicked, &m_state, &AppState::revealBackendFolder);
    connect(m_revealCache, &QPushButton::clicked, &m_state, &AppState::revealCacheFolder);
    // The one button here that asks first; the other three call the state directly.
    connect(m_rebuild, &QPushButton::clicked, this, &DiagnosticsView::confirmCacheRebuild);
    lines->addWidget(buttons);
    lines->addWidget(design::caption(Model::maintenanceCaption, content, Wrap::words, secondaryText()));
    return design::card(content);
}

QWidget *DiagnosticsView::makeLogCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, logCardSpacing);
    m_logRefresh = refreshButton(content);
    connect(m_logRefresh, &QPushButton::clicked, &m_state, [this] { m_state.refreshDiagnostics(); });
    cardHeader(lines, Model::logTitle, content, m_logRefresh);
    m_log = new DiagnosticsLogPane(content);
    lines->addWidget(m_log);
    return design::card(content);
}

// Reads the rows out of the layout, so the list matches what is built now. The pointers hold only
// until the next refresh that changes the viewers; the same goes for the three accessors below
// with their own lists.
QList<DiagnosticsViewerRow *> DiagnosticsView::viewerRows() const
{
    return rowsOf<DiagnosticsViewerRow>(m_viewerRows);
}

QList<DiagnosticsNote *> DiagnosticsView::issueNotes() const
{
    return rowsOf<DiagnosticsNote>(m_issues);
}

// Only the lines themselves: the block's title and the "more" caption are QLabels too, but they
// sit outside this stack.
QList<QLabel *> DiagnosticsView::duplicateLabels() const
{
    return rowsOf<QLabel>(m_duplicateLines);
}

QList<DiagnosticsFolderRow *> DiagnosticsView::folderRows() const
{
    return rowsOf<DiagnosticsFolderRow>(m_folderRows);
}

// Opens the question and returns without waiting; the answer is dealt with in the finished
// handler. While one alert is up, a further call does nothing.
void DiagnosticsView::confirmCacheRebuild()
{
    if (m_rebuildAlert)
        return;
    auto *alert = new QMessageBox(window());
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setPalette(design::OndrelPalette::current().widgetPalette());
    alert->setFont(textFont(TextStyle::body));
    alert->setWindowTitle(Model::rebuildAlertTitle);
    alert->setText(Model::rebuildAlertTitle);
    alert->setInformativeText(Model::rebuildAlertMessage);
    // The question stands out above its explanation, which gets room for whole phrases.
    if (auto *question = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        question->setFont(textFont(TextStyle::headline));
    // Found by the object name Qt gives it, and created by setInformativeText, so this has to come
    // after that call. If no such label is found, the box keeps its usual width.
    if (auto *explanation = alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        explanation->setMinimumWidth(alertTextWidth);
    // The screens' rounded buttons; the one that clears the cache is marked as destroying something.
    auto *cancel = new design::OndrelButton(Model::rebuildAlertCancel, design::OndrelButtonKind::secondary);
    auto *rebuild = new design::OndrelButton(Model::rebuildAlertConfirm, design::OndrelButtonKind::secondary);
    rebuild->setDestructive(true);
    alert->addButton(cancel, QMessageBox::RejectRole);
    alert->addButton(rebuild, QMessageBox::DestructiveRole);
    // Even room around the text: the box indents text that has no icon beside it.
    if (QLayout *grid = alert->layout())
        grid->setContentsMargins(alertPadding - alertTextIndent, alertPadding, alertPadding, alertPadding - 4);
    // The harmless choice is the one Return and Escape take.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    // Escape counts as the cancel button, so only a click on the rebuild button compares equal and
    // clears the cache.
    connect(alert, &QMessageBox::finished, this, [this, alert, rebuild] {
        const bool confirmed = alert->clickedButton() == rebuild;
        // Cleared before the state is called, so anything that call sets off, such as a refresh,
        // already sees no confirmation open.
        m_rebuildAlert.clear();
        if (confirmed)
            m_state.clearAndRebuildCache();
    });
    // Remembered before the alert opens, so the guard at the top and the destructor can find it.
    // The QPointer turns null by itself once the alert is deleted.
    m_rebuildAlert = alert;
    design::presentAsSheet(alert);
    alert->open();
}

void DiagnosticsView::showEvent(QShowEvent *event)
{
    design::OndrelPage::showEvent(event);
    // Set before the spontaneous check because hideEvent clears it for every hide, including one
    // from the window system such as minimising. Restoring the window must therefore set it again,
    // though it skips the two requests below.
    m_state.setDiagnosticsShown(true);
    if (event->spontaneous())
        return;
    m_state.refreshDiagnostics();
    m_state.refreshRemoteStatus();
}

void DiagnosticsView::hideEvent(QHideEvent *event)
{
    design::OndrelPage::hideEvent(event);
    m_state.setDiagnosticsShown(false);
}

// Replaces the whole list when anything in it differs. Before the first call m_shownViewers holds
// no value, which is unequal even to an empty list. A field left out of ViewerRow's equality would
// not bring its row up to date on its own.
void DiagnosticsView::showViewers(const QList<Model::ViewerRow> &viewers)
{
    if (m_shownViewers == viewers)
        return;
    m_shownViewers = viewers;
    clearRows(m_viewerRows);
    for (const Model::ViewerRow &viewer : viewers)
        m_viewerRows->layout()->addWidget(new DiagnosticsViewerRow(viewer, m_viewerRows));
}

// The summary's text and colour are set every time, while the issues and the duplicates are each
// compared on their own, so a change in one list leaves the rows of the other alone.
void DiagnosticsView::showHealth(const Model &model)
{
    const bool healthy = model.healthy;
    design::setTextColor(m_healthSummary, diagnosticsColor(healthy ? DiagnosticsTone::green : DiagnosticsTone::orange));
    m_healthSummary->setText(model.healthSummary);
    if (m_shownIssues != model.healthIssues) {
        m_shownIssues = model.healthIssues;
        clearRows(m_issues);
        for (const QString &issue : model.healthIssues)
            m_issues->layout()->addWidget(
                new DiagnosticsNote(Model::issueSymbol, issue, textFont(TextStyle::callout), QColor(), m_issues));
    }
    // The issue list and the healthy note are opposites: one of them is shown, never both.
    m_issues->setVisible(!model.healthIssues.isEmpty());
    m_healthy->setVisible(model.healthIssues.isEmpty());

    // These lines can be selected with the mouse; leaving unchanged ones in place keeps a
    // selection from vanishing with each refresh.
    if (m_shownDuplicates != model.duplicateLines) {
        m_shownDuplicates = model.duplicateLines;
        clearRows(m_duplicateLines);
        for (const QString &line : model.duplicateLines) {
            QLabel *label = design::caption(line, m_duplicateLines, Wrap::words, secondaryText());
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_duplicateLines->layout()->addWidget(label);
        }
    }
    m_duplicates->setVisible(!model.duplicateLines.isEmpty());
    // The caption has a value only when there are more groups than lines shown; otherwise it is
    // hidden and emptied.
    m_moreDuplicates->setVisible(model.moreDuplicates.has_value());
    m_moreDuplicates->setText(model.moreDuplicates.value_or(QString()));
}

void DiagnosticsView::showFolders(const QList<Model::FolderRow> &folders)
{
    if (m_shownFolders != folders) {
        m_shownFolders = folders;
        clearRows(m_folderRows);
        for (const Model::FolderRow &folder : folders)
            m_folderRows->layout()->addWidget(new DiagnosticsFolderRow(folder, m_folderRows));
    }
    // Either the folder rows or the sentence about having none is visible, so the card never has a
    // gap here.
    m_folderRows->setVisible(!folders.isEmpty());
    m_noFolders->setVisible(folders.isEmpty());
}

// Remakes the entire model and applies it from the top card to the bottom one. It runs from the
// constructor and at the observer's call, so it has to cope with being repeated when nothing has
// changed.
void DiagnosticsView::refresh()
{
    m_model = Model::make(m_state);
    const Model &model = m_model;

    // Bounded by both lists, so a mismatch in length cannot read past either one; surplus widgets
    // would simply keep their earlier content.
    for (qsizetype index = 0; index < m_tiles.size() && index < model.tiles.size(); ++index)
        m_tiles[index]->display(model.tiles[index]);
    for (qsizetype index = 0; index < m_networkRows.size() && index < model.networkFacts.size(); ++index)
        m_networkRows[index]->display(model.networkFacts[index]);

    m_viewerCount->setText(model.activeViewersText);
    showViewers(model.viewers);
    m_viewerRows->setVisible(!model.viewers.isEmpty());
    m_noViewers->setVisible(model.viewers.isEmpty());
    // The divider belongs to the transcode line and comes and goes with it, so no stray line is
    // left at the card's foot when nothing is transcoding.
    m_transcodeDivider->setVisible(model.transcode.has_value());
    m_transcode->setVisible(model.transcode.has_value());
    m_transcode->setText(model.transcode.value_or(QString()));

    showHealth(model);

    m_rescan->setEnabled(model.rescanEnabled);
    m_moviesIndexed->display({Model::moviesIndexedLabel, model.moviesIndexed});
    m_lastScan->display({Model::lastScanLabel, model.lastScan});
    showFolders(model.folders);

    // Restarting and rescanning follow the server's state; the reveal and rebuild buttons are not
    // switched here and stay enabled.
    m_restart->setEnabled(model.restartEnabled);
    m_log->setText(model.logText);
    m_message->setVisible(model.message.has_value());
    m_message->setText(model.message.value_or(QString()));
    // Called on every refresh, with an empty string when there is no message.
    noteMessage(m_message, model.message.value_or(QString()));
}

} // namespace ondrel
