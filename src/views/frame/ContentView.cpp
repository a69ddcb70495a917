/*
 * Keeps the main window's content in step with the state. State changes and light/dark switches
 * both lead to redraw, which picks the smallest sufficient step: rebuild for a new look,
 * showDetail for another section, or neither. Rebuilding activates the palette first, because
 * screens read their colours while they are constructed, and ends by announcing the new look. The
 * About sheet is handled after that on each redraw, and its closing is written back to the state.
 */
#include "ContentView.h"

#include "AboutView.h"
#include "SidebarView.h"
#include "design/OndrelLayout.h"
#include "design/OndrelPage.h"
#include "design/OndrelPalette.h"
#include "design/OndrelSurface.h"
#include "design/OndrelText.h"
#include "design/ScreenKit.h"
#include "design/SheetScrim.h"
#include "design/VeskWoodBackground.h"
#include "models/AppState.h"
#include "models/OndrelThemeStore.h"
#include "platform/ColorScheme.h"
#include "platform/Typography.h"
#include "views/diagnostics/DiagnosticsView.h"
#include "views/external/ExternalSourcesView.h"
#include "views/library/LibraryView.h"
#include "views/overview/OverviewView.h"
#include "views/remote/RemoteAccessView.h"
#include "views/settings/SettingsView.h"
#include "views/setup/SetupView.h"
#include "views/StateObserver.h"
#include "views/users/UsersView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrel {

using design::OndrelPalette;
using platform::FontDesign;
using platform::TextStyle;

namespace {

// The sidebar keeps its fixed width, while the detail panel takes whatever the window has left.
constexpr int framePadding = 18;
constexpr int panelSpacing = 16;
constexpr int sidebarWidth = 262;

// A screen that is not built yet: its title on a card, in the shared page layout.
class PlaceholderScreen : public design::OndrelPage {
public:
    PlaceholderScreen(const QString &title, QWidget *parent = nullptr)
        : design::OndrelPage(parent)
    {
        auto *content = new QWidget;
        m_lines = design::cardColumn(content, 8);
        QFont titleFont = platform::font(TextStyle::largeTitle, FontDesign::rounded);
        titleFont.setWeight(QFont::Bold);
        m_lines->addWidget(design::makeLabel(title, titleFont, QColor(), content));
        column()->addWidget(design::card(content));
    }

protected:
    QVBoxLayout *m_lines = nullptr;
};

// Removes a widget that may still be on the call stack (a button handler of the old content).
void discard(QWidget *widget)
{
    // Nothing exists to discard on the first build, and rebuild also clears m_detailScreen before
    // calling showDetail.
    if (!widget)
        return;
    // deleteLater waits for the event loop, so the old widget is hidden right away. Otherwise it
    // would share the layout with its replacement until then.
    widget->hide();
    widget->deleteLater();
}

} // namespace

ContentView::ContentView(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    // Comes before the first redraw, which already creates fonts for the new widgets.
    platform::loadApplicationFonts();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The observer and the colour scheme signal share one handler. It compares with what was last
    // built, so a notification that changes nothing relevant costs little.
    new StateObserver(state, [this] { redraw(); }, this);
    connect(&platform::ColorScheme::instance(), &platform::ColorScheme::changed, this, &ContentView::redraw);
    redraw();
}

QWidget *ContentView::detailView(AppState &state, std::optional<Section> selection)
{
    // No selection shows the Overview. The optional itself is still what showDetail remembers, so
    // none and an explicit overview count as different selections.
    const Section section = selection.value_or(Section::overview);
    switch (section) {
    case Section::overview:
        // Screens are created without a parent; the caller has to place them, as showDetail does
        // by adding them to a layout.
        return new OverviewView(state);
    case Section::external:
        return new ExternalSourcesView(state);
    case Section::library:
        return new LibraryView(state);
    case Section::setup:
        return new SetupView(state);
    case Section::settings:
        return new SettingsView(state);
    case Section::remoteAccess:
        return new RemoteAccessView(state);
    case Section::users:
        return new UsersView(state);
    case Section::diagnostics:
        return new DiagnosticsView(state);
    }
    // Reached only for a section that has no case above, since each case returns.
    return new PlaceholderScreen(section.rawValue());
}

void ContentView::redraw()
{
    const bool dark = platform::ColorScheme::instance().isDark();
    // A missing frame means the first build. rebuild also shows the selected section, so when the
    // theme and the selection change together one rebuild covers both.
    if (!m_frame || m_state.themeRenderRevision() != m_builtRevision || dark != m_builtDark)
        rebuild();
    else if (m_state.selection() != m_detailSelection)
        showDetail();
    // Comes last so that a sheet opened now is built with the palette just activated.
    presentAboutIfAsked();
}

void ContentView::rebuild()
{
    // Remembered so that the next redraw with the same revision and mode skips the rebuild.
    m_builtRevision = m_state.themeRenderRevision();
    m_builtDark = platform::ColorScheme::instance().isDark();
    // The theme is decoded once per build; every widget then draws with the kept palette.
    OndrelPalette::activate(OndrelThemeStore::activeTheme(m_state.userDefaults()), m_builtDark);
    const OndrelPalette &palette = OndrelPalette::current();

    // Takes the old sidebar, panels and detail screen along, as they are all children of the
    // frame. The members pointing to them are replaced below.
    discard(m_frame);
    auto *background = new design::VeskWoodBackground(this);
    m_frame = background;
    // Set on the root of the new content, from which the widgets below inherit palette and font.
    background->setPalette(palette.widgetPalette());
    background->setFont(platform::font(TextStyle::body, FontDesign::rounded));

    auto *row = new QHBoxLayout(background);
    row->setContentsMargins(framePadding, framePadding, framePadding, framePadding);
    row->setSpacing(panelSpacing);

    m_sidebarPanel = new design::OndrelPanel(20, 18, 8, background);
    m_sidebarPanel->setFixedWidth(sidebarWidth);
    auto *sidebarLayout = new QVBoxLayout(m_sidebarPanel);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    m_sidebar = new SidebarView(m_state, m_sidebarPanel);
    sidebarLayout->addWidget(m_sidebar);
    row->addWidget(m_sidebarPanel);

    m_detailPanel = new design::OndrelPanel(24, 20, 9, background);
    auto *detailLayout = new QVBoxLayout(m_detailPanel);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    // The screen is clipped to the panel's rounded shape, inside its outline.
    m_detailHolder = new design::RoundedClip(24, 1, m_detailPanel);
    auto *holderLayout = new QVBoxLayout(m_detailHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(m_detailHolder);
    row->addWidget(m_detailPanel, 1);

    // The old screen goes away with the old frame. Clearing the pointer keeps showDetail from
    // discarding it a second time.
    m_detailScreen = nullptr;
    showDetail();
    layout()->addWidget(background);
    // A child added to a window already on screen is not shown on the spot by itself.
    background->show();

    // A sheet lives on the window, not in the content, so it stays open and takes the new look.
    if (m_about)
        m_about->applyLook();
    // Sent once the new palette and widgets are in place. The very first one is sent from within
    // the constructor, before outside code can connect to this object.
    emit lookChanged();
}

void ContentView::showDetail()
{
    // A focused control that goes away hands the focus on as Tab would, ringing whatever comes
    // next; it returns to the sidebar rows instead, without a ring.
    QWidget *focused = QApplication::focusWidget();
    // isAncestorOf is true only for widgets inside the screen, so focus in the sidebar or
    // elsewhere is left alone.
    const bool focusWasOnScreen = focused && m_detailScreen && m_detailScreen->isAncestorOf(focused);
    if (focusWasOnScreen)
        focused->clearFocus();
    // redraw compares the state with this copy to decide whether another screen is due.
    m_detailSelection = m_state.selection();
    discard(m_detailScreen);
    m_detailScreen = detailView(m_state, m_detailSelection);
    // Adding the screen to the layout makes the holder its parent, which therefore owns it. The
    // old screen is hidden by now and takes no space.
    m_detailHolder->layout()->addWidget(m_detailScreen);
    if (focusWasOnScreen)
        m_sidebar->focusRows(Qt::OtherFocusReason);
}

void ContentView::presentAboutIfAsked()
{
    if (!m_state.showAbout()) {
        // A closed sheet can exist a little longer until its deferred deletion, so visibility is
        // checked to avoid finishing it twice.
        if (m_about && m_about->isVisible())
            m_about->done(QDialog::Rejected);
        return;
    }
    // At most one sheet exists at a time, and further redraws while it is open leave it alone.
    if (m_about)
        return;
    m_about = new AboutView(window());
    // The dialog deletes itself after closing. m_about is a QPointer and then turns null on its
    // own, which lets the next request create a new sheet.
    m_about->setAttribute(Qt::WA_DeleteOnClose);
    // Covers each way the dialog can finish, Done as well as Escape. If the flag stayed set, a
    // redraw after closing would open the sheet again.
    connect(m_about, &QDialog::finished, this, [this] { m_state.setShowAbout(false); });
    design::presentAsSheet(m_about, m_about->size());
    // open returns at once instead of running its own event loop, so redraws continue while the
    // sheet is up.
    m_about->open();
}

} // namespace ondrel
