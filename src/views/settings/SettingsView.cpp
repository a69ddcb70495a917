/*
 * Builds the Settings page as six cards and keeps them in step with the application state. The
 * constructor creates the widgets once; after that refresh() makes a new SettingsViewModel from
 * the state and copies its values into them. A user's action travels the other way: a control's
 * signal calls an operation of AppState, and the screen then shows what the state holds, through a
 * refresh() in the handler or through the StateObserver. Pickers speak in indexes, so their item
 * order has to match the choice lists that the handlers look values up in. The cards must exist
 * before the first refresh(), which uses their widget pointers unchecked.
 */
#include "SettingsView.h"

#include "SettingsViewModel.h"
#include "design/Contrast.h"
#include "design/Divider.h"
#include "design/LabelledRow.h"
#include "design/OndrelButton.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/PopUpPicker.h"
#include "design/ScreenKit.h"
#include "design/SegmentedPicker.h"
#include "design/ToggleRow.h"
#include "models/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/Typography.h"
#include "views/StateObserver.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelButton;
using design::OndrelButtonKind;
using design::OndrelPalette;
using design::PopUpPicker;
using design::SegmentedPicker;
using design::ToggleRow;
using Model = SettingsViewModel;
namespace layout = design::OndrelLayout;
using platform::FontDesign;
using platform::TextStyle;

namespace {

using design::textFont;
using design::secondaryText;

constexpr int cardSpacing = 10;
constexpr int rowSpacing = 12;
constexpr int buttonSpacing = 10;
constexpr int bufferPickerWidth = 140;
constexpr int themePickerMinimumWidth = 220;
constexpr int dividerPadding = 2;
constexpr int symbolSpacing = 5;
constexpr int outcomeSpacing = 6;
// The contrast refresh() asks design::legibleMark() for when it colours the backup outcome against
// the paper colour.
constexpr qreal outcomeTextContrast = 4.5;

// A picker's own label, before it on its row.
QLabel *rowLabel(const QString &text, QWidget *parent)
{
    return design::makeLabel(text, textFont(TextStyle::body), QColor(), parent);
}

// A caption after its symbol; the text wraps beside the symbol.
QHBoxLayout *symbolCaption(const QString &symbol, const QString &text, QWidget *parent)
{
    QHBoxLayout *line = design::row(symbolSpacing);
    const QFont font = textFont(TextStyle::caption);
    // The symbol is sized from the caption font, so it follows the text size: a line height of 16
    // gives 15.2, rounded to 15.
    auto *mark = new design::SymbolView(symbol, qRound(QFontMetrics(font).height() * 0.95), parent);
    mark->setColor(secondaryText());
    line->addWidget(mark, 0, Qt::AlignTop);
    // The stretch of 1 gives the caption the width left by the symbol, and the top alignment above
    // keeps the symbol at the first line when the text wraps.
    line->addWidget(design::caption(text, parent), 1);
    return line;
}

// The titles keep the order of the choices, so an index reported by a picker filled from this list
// is also the index of the value in the choices.
template <typename Value>
QStringList titles(const QList<Model::Choice<Value>> &choices)
{
    QStringList list;
    for (const Model::Choice<Value> &choice : choices)
        list << choice.title;
    return list;
}

} // namespace

// The view keeps a reference to the state, not a copy, so the state has to outlive it. The cards
// are added in the order they appear from top to bottom.
SettingsView::SettingsView(AppState &state, QWidget *parent)
    : design::OndrelPage(parent)
    , m_state(state)
{
    setHeader(Model::title, Model::subtitle);
    column()->addWidget(makeGeneralCard());
    column()->addWidget(makeStreamingCard());
    column()->addWidget(makeMaintenanceCard());
    column()->addWidget(makeDataSafetyCard());
    column()->addWidget(makeUpdatesCard());
    column()->addWidget(makeAppearanceCard());

    // The observer's callback captures this view, and the view is passed as its parent so that the
    // two end together.
    new StateObserver(state, [this] { refresh(); }, this);
    // The cards are built with empty labels and unset controls, so this first pass gives them
    // their values. It has to stay below the last card, since it touches widgets from all six.
    refresh();
}

// A toggle that writes through its operation and then shows what the property holds, which
// may differ from what was asked (launch at login follows the system).
ToggleRow *SettingsView::addToggle(QLayout *lines, const QString &label, void (AppState::*write)(bool))
{
    // The parent is taken from the layout, so the layout must already be installed on the card's
    // content widget; QLayout::parentWidget() returns null for one that is not.
    auto *toggle = new ToggleRow(label, lines->parentWidget());
    connect(toggle, &ToggleRow::clicked, this, [this, write](bool checked) {
        (m_state.*write)(checked);
        // Reading the state back here also corrects the toggle when the write left the property as
        // it was.
        refresh();
    });
    lines->addWidget(toggle);
    return toggle;
}

QWidget *SettingsView::makeGeneralCard()
{
    // The content widget starts without a parent. It is filled first and then handed to
    // design::card(), whose result the constructor puts in the page's column; the other cards
    // follow the same pattern.
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::generalTitle, content));
    m_launchAtLogin = addToggle(lines, Model::launchAtLoginLabel, &AppState::setLaunchAtLoginEnabled);
    m_startServer = addToggle(lines, Model::startServerLabel, &AppState::setStartServerAtLaunch);
    m_keepAwake = addToggle(lines, Model::keepAwakeLabel, &AppState::setKeepMacAwakeWhileServing);
    lines->addWidget(design::caption(Model::keepAwakeCaption, content));
    return design::card(content);
}

QWidget *SettingsView::makeStreamingCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::streamingTitle, content));

    m_quality = new SegmentedPicker(titles(Model::qualityChoices()), content);
    m_quality->setAccessibleName(Model::qualityLabel);
    // The index is looked up in the same static list that supplied the titles, so picking the
    // third segment, index 2, writes "medium". QList::at() needs a valid index, so items must not
    // be added to the picker alone.
    connect(m_quality, &SegmentedPicker::picked, this, [this](int index) {
        m_state.setRemoteStreamingQuality(Model::qualityChoices().at(index).value);
        refresh();
    });
    lines->addWidget(new design::LabelledRow(rowLabel(Model::qualityLabel, content), m_quality, content));

    QHBoxLayout *bufferRow = design::row(rowSpacing);
    bufferRow->addWidget(rowLabel(Model::bufferLabel, content));
    // The stretch between label and menu pushes the fixed-width menu to the far end of the row.
    bufferRow->addStretch(1);
    m_buffer = new PopUpPicker(content);
    m_buffer->setItems(titles(Model::bufferChoices()));
    m_buffer->setAccessibleName(Model::bufferLabel);
    m_buffer->setFixedWidth(bufferPickerWidth);
    // The state receives seconds, not an index: picking index 3 writes 120.
    connect(m_buffer, &PopUpPicker::picked, this, [this](int index) {
        m_state.setStreamingStartupBufferSeconds(Model::bufferChoices().at(index).value);
        refresh();
    });
    bufferRow->addWidget(m_buffer);
    lines->addLayout(bufferRow);

    lines->addWidget(design::caption(Model::qualityCaption, content));
    lines->addWidget(design::caption(Model::bufferCaption, content));
    lines->addLayout(symbolCaption(Model::transcodeNoteSymbol, Model::transcodeNote, content));
    return design::card(content);
}

QWidget *SettingsView::makeMaintenanceCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::maintenanceTitle, content));
    m_scheduledRefresh = addToggle(lines, Model::scheduledRefreshLabel, &AppState::setScheduledLibraryRefresh);
    lines->addWidget(design::caption(Model::scheduledRefreshCaption, content));
    // The divider separates two unrelated settings that share the card, the daily refresh and the
    // maintenance mode, each followed by its own caption.
    lines->addWidget(new design::Divider(1.0, content));
    m_maintenance = addToggle(lines, Model::maintenanceModeLabel, &AppState::setMaintenanceMode);
    lines->addWidget(design::caption(Model::maintenanceModeCaption, content));
    return design::card(content);
}

QWidget *SettingsView::makeDataSafetyCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::dataSafetyTitle, content));
    // Created empty; refresh() supplies the text.
    m_backupStatus = design::caption(QString(), content);
    lines->addWidget(m_backupStatus);

    QHBoxLayout *buttons = design::row(buttonSpacing);
    m_export = new OndrelButton(Model::exportTitle, OndrelButtonKind::primary, content);
    m_restore = new OndrelButton(Model::restoreTitle, OndrelButtonKind::secondary, content);
    connect(m_export, &QPushButton::clicked, this, &SettingsView::exportBackup);
    connect(m_restore, &QPushButton::clicked, this, &SettingsView::restoreBackup);
    buttons->addWidget(m_export);
    buttons->addWidget(m_restore);
    buttons->addStretch(1);
    lines->addLayout(buttons);
    // The outcome line sits directly under the buttons and is hidden by refresh() while the state
    // holds no outcome.
    lines->addWidget(makeBackupOutcome(content));
    lines->addWidget(design::caption(Model::backupCaption, content));
    return design::card(content);
}

// What the last export or restore came to, beside the buttons that asked for it.
QWidget *SettingsView::makeBackupOutcome(QWidget *parent)
{
    // Symbol and text share one container, so refresh() can show or hide the whole line with a
    // single call. Both are created empty and are filled only when there is an outcome.
    m_backupOutcome = new QWidget(parent);
    QHBoxLayout *line = design::row(outcomeSpacing);
    m_backupOutcome->setLayout(line);
    const QFont font = textFont(TextStyle::callout);
    m_backupOutcomeSymbol = new design::SymbolView(QString(), QFontMetrics(font).height(), m_backupOutcome);
    line->addWidget(m_backupOutcomeSymbol, 0, Qt::AlignTop);
    m_backupOutcomeText = design::makeLabel(QString(), font, QColor(), m_backupOutcome);
    m_backupOutcomeText->setWordWrap(true);
    // Plain text keeps the message literal: by default QLabel guesses the format, and a message
    // containing markup-like characters could be rendered as rich text.
    m_backupOutcomeText->setTextFormat(Qt::PlainText);
    m_backupOutcomeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignoring the width hint lets the layout decide the width, so a long unbroken word such as a
    // file path cannot force the card wider. The stretch below then gives the label the rest of
    // the line.
    m_backupOutcomeText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_backupOutcomeText, 1);
    return m_backupOutcome;
}

QWidget *SettingsView::makeUpdatesCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::updatesTitle, content));
    QHBoxLayout *statusRow = design::row(rowSpacing);
    m_updateStatus = design::caption(QString(), content);
    m_checkUpdates = new OndrelButton(Model::checkUpdatesTitle, OndrelButtonKind::secondary, content);
    // The handler only starts the check and does not refresh the screen itself. The label changes
    // on the next refresh(), for instance when the observer reports a change of state.
    connect(m_checkUpdates, &QPushButton::clicked, this, [this] { m_state.checkForUpdates(); });
    statusRow->addWidget(m_updateStatus, 1);
    statusRow->addWidget(m_checkUpdates);
    lines->addLayout(statusRow);
    lines->addWidget(design::caption(Model::updatesCaption, content));
    return design::card(content);
}

QWidget *SettingsView::makeAppearanceCard()
{
    auto *content = new QWidget;
    QVBoxLayout *lines = design::cardColumn(content, cardSpacing);
    lines->addWidget(design::headline(Model::appearanceTitle, content));
    lines->addWidget(design::caption(Model::appearanceCaption, content));

    m_theme = new PopUpPicker(content);
    m_theme->setAccessibleName(Model::themeLabel);
    m_theme->setMinimumWidth(themePickerMinimumWidth);
    // The theme list can change while the application runs, so the index is resolved through
    // m_themeIds, the ids stored with the titles last shown, and not through the state's current
    // list. An index past its end writes nothing, and refresh() then puts the menu back on the
    // active theme.
    connect(m_theme, &PopUpPicker::picked, this, [this](int index) {
        if (index < m_themeIds.size())
            m_state.selectVeskTheme(m_themeIds.at(index));
        refresh();
    });
    lines->addWidget(new design::LabelledRow(rowLabel(Model::themeLabel, content), m_theme, content));

    QHBoxLayout *buttons = design::row(buttonSpacing);
    m_importTheme = new OndrelButton(Model::importThemeTitle, OndrelButtonKind::primary, content);
    m_useDefault = new OndrelButton(Model::useDefaultTitle, OndrelButtonKind::secondary, content);
    connect(m_importTheme, &QPushButton::clicked, this, &SettingsView::importTheme);
    // Passes the same empty id that the menu's first item carries, so the button and "Ondrel
    // Default" in the menu do the same thing.
    connect(m_useDefault, &QPushButton::clicked, this, [this] { m_state.selectVeskTheme(QString()); });
    buttons->addWidget(m_importTheme);
    buttons->addWidget(m_useDefault);
    buttons->addStretch(1);
    lines->addLayout(buttons);

    m_themeStatus = design::caption(QString(), content);
    lines->addWidget(m_themeStatus);

    // The divider gets a wrapper of its own only to carry extra margins: 2 above and 2 below,
    // added to the spacing of 10 asked for between the card's lines.
    auto *divider = new QWidget(content);
    auto *dividerLayout = new QVBoxLayout(divider);
    dividerLayout->setContentsMargins(0, dividerPadding, 0, dividerPadding);
    dividerLayout->addWidget(new design::Divider(1.0, divider));
    lines->addWidget(divider);

    m_webLibrary = new SegmentedPicker(titles(Model::webLibraryChoices()), content);
    m_webLibrary->setAccessibleName(Model::webLibraryLabel);
    // The choice list maps index 0 to false and index 1 to true, so the handler stays correct if
    // the segments are reordered there.
    connect(m_webLibrary, &SegmentedPicker::picked, this, [this](int index) {
        m_state.setWebFollowsVeskTheme(Model::webLibraryChoices().at(index).value);
        refresh();
    });
    lines->addWidget(new design::LabelledRow(rowLabel(Model::webLibraryLabel, content), m_webLibrary, content));
    m_webCaption = design::caption(QString(), content);
    lines->addWidget(m_webCaption);
    return design::card(content);
}

void SettingsView::exportBackup()
{
    // An empty result means that no file was chosen, and then nothing is written. The result of an
    // export is not handled here: it reaches the outcome line through the state's backupOutcome().
    const std::optional<QString> chosen = platform::FileDialogs::instance().chooseSaveFile(
        window(), AppState::backupExportPanelTitle(), QString(), QString(), AppState::backupProposedFileName());
    if (chosen)
        m_state.exportConfigurationBackup(*chosen);
}

void SettingsView::restoreBackup()
{
    // No extensions are passed here, unlike in importTheme(), which passes "json". Without a
    // chosen file the state is left alone.
    const std::optional<QString> chosen = platform::FileDialogs::instance().chooseFile(
        window(), AppState::backupRestorePanelTitle(), QString(), QString(), {});
    if (chosen)
        m_state.restoreConfigurationBackup(*chosen);
}

void SettingsView::importTheme()
{
    const std::optional<QString> chosen = platform::FileDialogs::instance().chooseFile(
        window(), AppState::themeImportPanelTitle(), AppState::themeImportPanelMessage(), QString(),
        {QStringLiteral("json")});
    // What came of the import is not checked here; a message the state publishes about it appears
    // in the status line under the theme buttons.
    if (chosen)
        m_state.importVeskTheme(*chosen);
}

void SettingsView::showEvent(QShowEvent *event)
{
    design::OndrelPage::showEvent(event);
    // The status has to be read before refresh(), or the toggle would show the login setting from
    // before the screen was opened. The direct call also means the toggle does not depend on the
    // observer to catch up.
    m_state.refreshLaunchAtLoginStatus();
    refresh();
}

// Redraws the whole screen from one model, whichever setting changed. It runs from the
// constructor, the observer, showEvent() and most handlers, so it must stay cheap to repeat and
// must not write to the state, which could set off another round.
void SettingsView::refresh()
{
    const Model model = Model::make(m_state);
    m_launchAtLogin->setChecked(model.launchAtLogin);
    m_startServer->setChecked(model.startServerAtLaunch);
    m_keepAwake->setChecked(model.keepAwakeWhileServing);
    // This index and the next are -1 when the stored value is none of the choices, so the picker
    // is told that nothing is chosen and no wrong choice is shown.
    m_quality->setCurrentIndex(model.qualityIndex);
    m_buffer->setCurrentIndex(model.bufferIndex);
    m_scheduledRefresh->setChecked(model.scheduledRefresh);
    m_maintenance->setChecked(model.maintenanceMode);
    m_backupStatus->setText(model.backupStatus);
    m_backupOutcome->setVisible(model.backupOutcome.has_value());
    if (model.backupOutcome) {
        // The palette is looked up on each pass and not kept, so the colour matches the palette
        // current at that moment.
        const OndrelPalette &palette = OndrelPalette::current();
        // Green or red text on paper, deepened just enough to read.
        const QColor color = design::legibleMark(model.backupOutcome->isError ? palette.semantic().red
                                                                              : palette.semantic().green,
                                                 palette.paper, outcomeTextContrast);
        m_backupOutcomeSymbol->setSymbol(model.backupOutcome->symbol);
        m_backupOutcomeSymbol->setColor(color);
        m_backupOutcomeText->setText(model.backupOutcome->text);
        design::setTextColor(m_backupOutcomeText, color);
    }
    m_updateStatus->setText(model.updateStatus);

    QStringList themeTitles;
    // Titles and ids are rebuilt in the same loop, which keeps m_themeIds.at(i) the id of menu
    // item i. Filling one without the other would make a pick select the wrong theme.
    m_themeIds.clear();
    for (const Model::Choice<QString> &item : model.themeItems) {
        themeTitles << item.title;
        m_themeIds << item.value;
    }
    m_theme->setItems(themeTitles);
    // The index counts in the new list, so the items have to be set first. With two imported
    // themes the menu has three items, and index 2 is the second import.
    m_theme->setCurrentIndex(model.themeIndex);
    m_useDefault->setVisible(model.showsUseDefault);
    m_themeStatus->setVisible(model.themeStatus.has_value());
    // Without a status the label is hidden and its text emptied as well, so no old line stays
    // behind in it.
    m_themeStatus->setText(model.themeStatus.value_or(QString()));
    m_webLibrary->setCurrentIndex(model.webLibraryIndex);
    m_webCaption->setText(model.webLibraryCaption);
}

} // namespace ondrel
