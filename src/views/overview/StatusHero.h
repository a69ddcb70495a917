#pragma once

#include "OverviewViewModel.h"
#include "design/OndrelSurface.h"

class QLabel;

namespace ondrel {

// The round badge of the Overview's hero: a filled circle with the server's symbol on it.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit StatusBadge(QWidget *parent = nullptr);

    void setHero(const OverviewViewModel::Hero &hero);
    QString symbol() const { return m_symbol; }
    // The circle's and the symbol's colours in the current palette.
    QColor fillColor() const;
    QColor symbolColor() const;

    static constexpr int diameter = 64;
    static constexpr int symbolSize = 30;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_running = false;
    QString m_symbol;
};

// The top card of the Overview: whether the library service runs, at a glance.
class StatusHero : public design::OndrelCard {
    Q_OBJECT
public:
    explicit StatusHero(QWidget *parent = nullptr);

    void setHero(const OverviewViewModel::Hero &hero);

    StatusBadge *badge() const { return m_badge; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

private:
    StatusBadge *m_badge = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
};

} // namespace ondrel
