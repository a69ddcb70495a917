#pragma once

#include "AboutView.h"
#include "models/AppStateTypes.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace ondrel {

class AppState;
class SidebarView;

namespace design {
class OndrelPanel;
}

// The whole content of the main window: the textured background, the sidebar panel and the
// detail panel with the selected section's screen. Built anew, with every screen in it, when the
// theme revision or light/dark changes. Presents the About sheet while showAbout is set.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(AppState &state, QWidget *parent = nullptr);

    // The screen of a section (none: the Overview).
    static QWidget *detailView(AppState &state, std::optional<Section> selection);

    // What is built now, for tests.
    QWidget *frame() const { return m_frame; }
    SidebarView *sidebar() const { return m_sidebar; }
    design::OndrelPanel *sidebarPanel() const { return m_sidebarPanel; }
    design::OndrelPanel *detailPanel() const { return m_detailPanel; }
    QWidget *detailScreen() const { return m_detailScreen; }
    AboutView *aboutSheet() const { return m_about; }

signals:
    // The content was built anew in another palette (theme or light/dark): whatever lies outside
    // it on the window, like the menu bar, takes OndrelPalette::current() now.
    void lookChanged();

private:
    void redraw();
    void rebuild();
    void showDetail();
    void presentAboutIfAsked();

    AppState &m_state;
    QWidget *m_frame = nullptr;
    SidebarView *m_sidebar = nullptr;
    design::OndrelPanel *m_sidebarPanel = nullptr;
    design::OndrelPanel *m_detailPanel = nullptr;
    QWidget *m_detailHolder = nullptr;
    QWidget *m_detailScreen = nullptr;
    std::optional<Section> m_detailSelection;
    int m_builtRevision = -1;
    bool m_builtDark = false;
    QPointer<AboutView> m_about;
};

} // namespace ondrel
