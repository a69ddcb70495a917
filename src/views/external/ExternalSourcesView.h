#pragma once

#include "design/OndrelPage.h"

class QLabel;
class QPushButton;

namespace ondrel {

class AppState;

namespace design {
class SymbolView;
}

// The screen of the External section: the separate video folder, chosen, changed or cleared
// here, with what it is for and the outcome of the last change.
class ExternalSourcesView : public design::OndrelPage {
    Q_OBJECT
public:
    explicit ExternalSourcesView(AppState &state, QWidget *parent = nullptr);

    // What is built, for tests.
    QWidget *emptyFolderState() const { return m_empty; }
    QWidget *folderRow() const { return m_folderRow; }
    QLabel *folderNameLabel() const { return m_folderName; }
    QLabel *folderPathLabel() const { return m_folderPath; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *clearButton() const { return m_clear; }
    QLabel *messageLabel() const { return m_message; }

private:
    QWidget *makeFolderCard();
    QWidget *makeEmptyFolderState(QWidget *parent);
    QWidget *makeFolderRow(QWidget *parent);
    QWidget *makeExplanationCard();
    void chooseFolder();
    void refresh();

    AppState &m_state;
    QWidget *m_empty = nullptr;
    QWidget *m_folderRow = nullptr;
    QLabel *m_folderName = nullptr;
    QLabel *m_folderPath = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_clear = nullptr;
    QLabel *m_message = nullptr;
};

} // namespace ondrel
