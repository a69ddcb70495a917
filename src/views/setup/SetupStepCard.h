#pragma once

#include "SetupViewModel.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace ondrel {

class SetupBadge;

// The card of a setup step whose action lies on another screen: the marker, the title, what to
// do, and a link that goes there.
class SetupStepCard : public QWidget {
    Q_OBJECT
public:
    explicit SetupStepCard(int number, QWidget *parent = nullptr);

    void display(const SetupViewModel::LinkStep &step);

    SetupBadge *badge() const { return m_badge; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *detailLabel() const { return m_detail; }
    QPushButton *linkButton() const { return m_link; }

    static constexpr int minimumCardHeight = 116;

signals:
    void activated();

private:
    SetupBadge *m_badge = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_detail = nullptr;
    QPushButton *m_link = nullptr;
};

} // namespace ondrel
