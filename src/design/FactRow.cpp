/*
 * Sets a label of fixed width beside a value that takes the rest of the row. Rows built with the
 * same label width line up their values when stacked. The two child labels hold the texts, and the
 * getters read from them.
 */
#include "FactRow.h"

#include "OndrelPalette.h"
#include "OndrelText.h"
#include "platform/Typography.h"

#include <QHBoxLayout>

namespace ondrel::design {

FactRow::FactRow(const QString &label, const QString &value, QWidget *parent, int labelWidth)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    QFont labelFont = platform::font(platform::TextStyle::caption, platform::FontDesign::rounded);
    labelFont.setWeight(QFont::DemiBold);
    m_label = makeLabel(label, labelFont, OndrelPalette::current().text().secondary, this);
    m_label->setFixedWidth(labelWidth);
    m_label->setWordWrap(true);
    // Top alignment keeps label and value starting level when only one of them wraps.
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    row->addWidget(m_label, 0, Qt::AlignTop);
    m_value = new QLabel(value, this);
    // QLabel would otherwise detect markup by itself and render a value that looks like HTML.
    m_value->setTextFormat(Qt::PlainText);
    m_value->setWordWrap(true);
    m_value->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_value, 1, Qt::AlignTop);
}

void FactRow::setValue(const QString &value)
{
    m_value->setText(value);
}

QString FactRow::label() const
{
    return m_label->text();
}

QString FactRow::value() const
{
    return m_value->text();
}

} // namespace ondrel::design
