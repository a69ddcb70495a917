#pragma once

#include <QDialog>

namespace ondrel {

// The About sheet: emblem, name, tagline and caption on a card over the textured background,
// with a Done button that Return presses. Window-modal over the main window.
class AboutView : public QDialog {
    Q_OBJECT
public:
    explicit AboutView(QWidget *parent = nullptr);

    // Takes the current palette again (after a theme or light/dark change while open).
    void applyLook();

private:
    void build();

    QWidget *m_content = nullptr;
};

} // namespace ondrel
