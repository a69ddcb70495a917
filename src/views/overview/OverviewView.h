#pragma once

#include "OverviewViewModel.h"
#include "design/OndrelPage.h"

class QLabel;
class QPushButton;

namespace ondrel {

class AppState;
class OverviewCard;
class SetupStatusCard;
class StartupProgressCard;
class StatusHero;

// The first screen of the window: whether the server runs, how big the library is, how it is
// reached at home and from outside, what setup still misses and, while the application starts,
// how far the start-up has come.
class OverviewView : public design::OndrelPage {
    Q_OBJECT
public:
    explicit OverviewView(AppState &state, QWidget *parent = nullptr);

    const OverviewViewModel &model() const { return m_model; }

    // What is built, for tests.
    StatusHero *hero() const { return m_hero; }
    QList<OverviewCard *> cards() const { return m_cards; }
    QWidget *localLibraryRow() const { return m_localRow; }
    QPushButton *openLocalLibraryButton() const { return m_openLocal; }
    QLabel *otherDevicesLabel() const { return m_otherDevices; }
    SetupStatusCard *setupCard() const { return m_setup; }
    StartupProgressCard *startupCard() const { return m_startup; }

private:
    QWidget *makeHeader();
    QWidget *makeCardRow();
    QWidget *makeLocalLibraryRow();
    void refresh();

    AppState &m_state;
    OverviewViewModel m_model;
    bool m_built = false;

    StatusHero *m_hero = nullptr;
    QList<OverviewCard *> m_cards;
    QWidget *m_localRow = nullptr;
    QPushButton *m_openLocal = nullptr;
    QLabel *m_otherDevices = nullptr;
    SetupStatusCard *m_setup = nullptr;
    StartupProgressCard *m_startup = nullptr;
};

} // namespace ondrel
