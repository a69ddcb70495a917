#pragma once

#include "RemoteAccessViewModel.h"

#include <QWidget>

class QLabel;

namespace ondrel {

namespace design {
class SymbolView;
}

// A fact of the connection on one line: its mark in a fixed frame, the title, and at the far
// end the value in the secondary colour, selectable.
class RemoteStatusRow : public QWidget {
    Q_OBJECT
public:
    explicit RemoteStatusRow(QWidget *parent = nullptr);
    void display(const RemoteAccessViewModel::StatusRow &row);

    design::SymbolView *symbol() const { return m_symbol; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *valueLabel() const { return m_value; }

    static constexpr int symbolFrameWidth = 22;

private:
    design::SymbolView *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_value = nullptr;
};

// A network fact on one line: the label, and at the far end the value, secondary and selectable.
class RemoteNetworkRow : public QWidget {
    Q_OBJECT
public:
    explicit RemoteNetworkRow(QWidget *parent = nullptr);
    void display(const RemoteAccessViewModel::NetworkRow &row);

    QLabel *label() const { return m_label; }
    QLabel *valueLabel() const { return m_value; }

private:
    QLabel *m_label = nullptr;
    QLabel *m_value = nullptr;
};

// The colour of a role in the current palette, deepened or lightened just enough to stand out
// on the card's paper.
QColor remoteAccessColor(RemoteAccessViewModel::ColorRole role, qreal minimumContrast);

} // namespace ondrel
