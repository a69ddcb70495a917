#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace ondrel {

class AppState;

namespace design {
class SymbolView;
}

// What the Overview's setup card shows, derived from the state.
struct SetupStatusModel {
    QStringList outstandingItems;  // in the order of the steps, each only while it is missing
    bool complete = false;
    QString symbol;                // "checklist" or "checkmark.seal.fill"
    QString headline;
    QString detail;
    bool showsContinueButton = false;

    static SetupStatusModel make(const AppState &state);

    static inline const QString continueButtonTitle = QStringLiteral("Continue Setup");
};

// The Overview's card that lists what setup still misses and leads to the Setup screen.
class SetupStatusCard : public QWidget {
    Q_OBJECT
public:
    explicit SetupStatusCard(AppState &state, QWidget *parent = nullptr);

    QLabel *headlineLabel() const { return m_headline; }
    QLabel *detailLabel() const { return m_detail; }
    QPushButton *continueButton() const { return m_continue; }

private:
    void refresh();

    AppState &m_state;
    design::SymbolView *m_symbol = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_detail = nullptr;
    QPushButton *m_continue = nullptr;
};

} // namespace ondrel
