#pragma once

#include "RemoteAccessViewModel.h"
#include "design/OndrelPage.h"

#include <QList>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ondrel {

class AppState;
class RemoteNetworkRow;
class RemoteStatusRow;

namespace design {
class SymbolView;
}

// The screen of the Remote Access section: the private components, the facts of the connection
// and the network, the DuckDNS name and token, the HTTPS gateway, the router step, the address
// test and the owner's confirmation that a test from outside worked. It keeps only the two DuckDNS
// fields; everything else it shows comes from the state, and every button calls one operation.
class RemoteAccessView : public design::OndrelPage {
    Q_OBJECT
public:
    explicit RemoteAccessView(AppState &state, QWidget *parent = nullptr);

    const RemoteAccessViewModel &model() const { return m_model; }

    // What is built, for tests.
    design::SymbolView *componentsSymbol() const { return m_componentsSymbol; }
    QLabel *componentsStatusLabel() const { return m_componentsStatus; }
    QPushButton *prepareButton() const { return m_prepare; }
    const QList<RemoteStatusRow *> &statusRows() const { return m_statusRows; }
    const QList<RemoteNetworkRow *> &networkRows() const { return m_networkRows; }
    QLineEdit *domainField() const { return m_domain; }
    QLineEdit *tokenField() const { return m_token; }
    QPushButton *saveDuckDNSButton() const { return m_saveDuckDNS; }
    QPushButton *updateNowButton() const { return m_updateNow; }
    QLabel *caddyTitleLabel() const { return m_caddyTitle; }
    QLabel *caddyDetailLabel() const { return m_caddyDetail; }
    QPushButton *httpsButton() const { return m_https; }
    QLabel *automaticPreparationLabel() const { return m_automaticNote; }
    QLabel *routerInstructionLabel() const { return m_routerInstruction; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *confirmButton() const { return m_confirm; }
    QWidget *confirmationLine() const { return m_confirmation; }
    QLabel *confirmationLabel() const { return m_confirmationText; }
    QWidget *messageCard() const { return m_messageCard; }
    design::SymbolView *messageSymbol() const { return m_messageSymbol; }
    QLabel *messageLabel() const { return m_messageText; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *makeComponentsCard();
    QWidget *makeConnectionCard();
    QWidget *makeNetworkCard();
    QWidget *makeDuckDNSCard();
    QWidget *makeHTTPSCard();
    QWidget *makeRouterCard();
    QWidget *makeActionBar();
    QWidget *makeConfirmationLine();
    QWidget *makeMessageCard();
    void toggleHTTPS();
    // The domain field shows the saved name until the owner types one.
    void adoptSavedDomain();
    void refresh();

    AppState &m_state;
    RemoteAccessViewModel m_model;
    QString m_seenDomain;  // the saved DuckDNS name the field last followed

    design::SymbolView *m_componentsSymbol = nullptr;
    QLabel *m_componentsStatus = nullptr;
    QPushButton *m_prepare = nullptr;
    QList<RemoteStatusRow *> m_statusRows;
    QList<RemoteNetworkRow *> m_networkRows;
    QLineEdit *m_domain = nullptr;
    QLineEdit *m_token = nullptr;
    QPushButton *m_saveDuckDNS = nullptr;
    QPushButton *m_updateNow = nullptr;
    QLabel *m_caddyTitle = nullptr;
    QLabel *m_caddyDetail = nullptr;
    QPushButton *m_https = nullptr;
    QLabel *m_automaticNote = nullptr;
    QLabel *m_routerInstruction = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_test = nullptr;
    QPushButton *m_confirm = nullptr;
    QWidget *m_confirmation = nullptr;
    QLabel *m_confirmationText = nullptr;
    QWidget *m_messageCard = nullptr;
    design::SymbolView *m_messageSymbol = nullptr;
    QLabel *m_messageText = nullptr;
};

} // namespace ondrel
