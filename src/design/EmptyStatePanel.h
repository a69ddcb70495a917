#pragma once

#include <QWidget>

class QLabel;

namespace ondrel::design {

class SymbolView;

// What a card shows when it has nothing to list: a large symbol, a title and a description,
// centred in the full width, at least a given height.
class EmptyStatePanel : public QWidget {
    Q_OBJECT
public:
    EmptyStatePanel(const QString &symbol, const QString &title, const QString &description, int minimumHeight,
                    QWidget *parent = nullptr);

    void setContent(const QString &symbol, const QString &title, const QString &description);
    QString symbol() const;
    QString title() const;
    QString description() const;

private:
    SymbolView *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
};

} // namespace ondrel::design
