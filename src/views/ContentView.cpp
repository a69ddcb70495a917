/*
 * Shows the selected section's title and a status line, and opens the About dialog when the state
 * asks for it. A StateObserver calls redraw() after state changes, and redraw() reads everything
 * afresh from the state, which must outlive the view.
 */
#include "ContentView.h"

#include "StateObserver.h"
#include "models/AppState.h"

#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace ondrel {

ContentView::ContentView(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(26);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_status = new QLabel(this);
    m_status->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_title);
    layout->addWidget(m_status);
    layout->addStretch();

    // The observer is a child of the view, so its callback cannot outlive the captured pointer. It
    // reports changes only, hence the direct first redraw() below.
    new StateObserver(state, [this] { redraw(); }, this);
    redraw();
}

void ContentView::redraw()
{
    const Section section = m_state.selection().value_or(Section::overview);
    m_title->setText(section.rawValue());
    QString status = m_state.backendStatusText();
    // A progress of 0.5 reads as 50%; the fraction is cut off, so 0.999 still reads as 99%.
    if (m_state.isStartingUp())
        status = QStringLiteral("%1 (%2%)  •  %3")
                     .arg(m_state.startupPhase())
                     .arg(int(m_state.startupProgress() * 100))
                     .arg(status);
    m_status->setText(status);
    presentAboutIfAsked();
}

void ContentView::presentAboutIfAsked()
{
    // Redraws go on while the dialog is open; m_aboutShown keeps them from opening a second one.
    if (!m_state.showAbout() || m_aboutShown)
        return;
    m_aboutShown = true;
    auto *about = new QMessageBox(QMessageBox::Information, QStringLiteral("About Ondrel"),
                                  QStringLiteral("Ondrel"),
                                  QMessageBox::Ok, window());
    about->setInformativeText(QStringLiteral("Your personal movie library, anywhere."));
    about->setWindowModality(Qt::WindowModal);
    about->setAttribute(Qt::WA_DeleteOnClose);
    // Closing also resets the request in the state; left set, it would bring the dialog back at
    // the next redraw.
    connect(about, &QDialog::finished, this, [this] {
        m_aboutShown = false;
        m_state.setShowAbout(false);
    });
    about->open();
}

} // namespace ondrel
