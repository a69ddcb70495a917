#pragma once

#include <QWidget>

class QLabel;

namespace ondrel {

class AppState;

// The window's content: the selected section's screen. Until the screens exist it shows the
// section's title and the server line.
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(AppState &state, QWidget *parent = nullptr);

private:
    void redraw();
    void presentAboutIfAsked();

    AppState &m_state;
    QLabel *m_title = nullptr;
    QLabel *m_status = nullptr;
    bool m_aboutShown = false;
};

} // namespace ondrel
