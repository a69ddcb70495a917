#pragma once

#include "design/OndrelSurface.h"

class QLabel;

namespace ondrel {

namespace design {
class FittingLabel;
class SymbolView;
} // namespace design

// One of the Overview's three small cards: a symbol and a title over a one-line detail. The
// cards of a row share its width equally.
class OverviewCard : public design::OndrelCard {
    Q_OBJECT
public:
    OverviewCard(const QString &title, const QString &detail, const QString &systemImage, QWidget *parent = nullptr);

    void setDetail(const QString &detail);

    QString title() const;
    QString detail() const;
    QString systemImage() const;
    QLabel *titleLabel() const { return m_title; }
    design::FittingLabel *detailLabel() const { return m_detail; }

private:
    design::SymbolView *m_symbol = nullptr;
    QLabel *m_title = nullptr;
    design::FittingLabel *m_detail = nullptr;
};

} // namespace ondrel
