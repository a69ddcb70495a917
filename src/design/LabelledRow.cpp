/*
 * Places a label and a control by hand, without a QLayout: side by side when both preferred widths
 * and the gap fit, otherwise stacked. Height calculation and placement share the test in
 * fitsOnOneLine, so the height reserved for a width matches the arrangement made at that width.
 */
#include "LabelledRow.h"

namespace ondrel::design {
namespace {

// A widget's own size, within the bounds it was given.
QSize preferredSize(const QWidget *widget)
{
    // The maximum is applied last and wins; a fixed size therefore overrides the hint.
    return widget->sizeHint().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
}

} // namespace

LabelledRow::LabelledRow(QWidget *label, QWidget *control, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_control(control)
{
    // Reparenting makes the row the owner of both widgets: they are deleted with it.
    m_label->setParent(this);
    m_control->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool LabelledRow::fitsOnOneLine(int width) const
{
    // With widths of 80 and 200, a row of 292 still holds both; 291 stacks them.
    return preferredSize(m_label).width() + spacing + preferredSize(m_control).width() <= width;
}

QSize LabelledRow::sizeHint() const
{
    const QSize label = preferredSize(m_label);
    const QSize control = preferredSize(m_control);
    return {label.width() + spacing + control.width(), qMax(label.height(), control.height())};
}

QSize LabelledRow::minimumSizeHint() const
{
    const int width = qMax(m_label->minimumSizeHint().width(), m_control->minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

int LabelledRow::heightForWidth(int width) const
{
    const int label = preferredSize(m_label).height();
    const int control = preferredSize(m_control).height();
    // For heights of 16 and 28 this gives 28 on one line and 16 + 6 + 28 = 50 stacked.
    return fitsOnOneLine(width) ? qMax(label, control) : label + stackedSpacing + control;
}

void LabelledRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize label = preferredSize(m_label);
    const QSize control = preferredSize(m_control);
    if (fitsOnOneLine(width())) {
        const int line = qMax(label.height(), control.height());
        m_label->setGeometry(0, (line - label.height()) / 2, label.width(), label.height());
        m_control->setGeometry(label.width() + spacing, (line - control.height()) / 2, control.width(),
                               control.height());
        return;
    }
    m_label->setGeometry(0, 0, qMin(label.width(), width()), label.height());
    // Shrinks the control to the row's width but not below its minimum size hint, a width that
    // minimumSizeHint also asks of the layout.
    const int controlWidth = qBound(m_control->minimumSizeHint().width(), control.width(), width());
    m_control->setGeometry(0, label.height() + stackedSpacing, controlWidth, control.height());
}

} // namespace ondrel::design
