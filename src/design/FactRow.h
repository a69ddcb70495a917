#pragma once

#include <QWidget>

class QLabel;

namespace ondrel::design {

// A labelled fact ("Video codec" … "H.264"): the label in the caption font, semibold, secondary,
// in a column of fixed width; then the value, selectable and wrapped, filling the rest.
class FactRow : public QWidget {
    Q_OBJECT
public:
    FactRow(const QString &label, const QString &value, QWidget *parent = nullptr, int labelWidth = defaultLabelWidth);

    void setValue(const QString &value);
    QString label() const;
    QString value() const;
    QLabel *valueLabel() const { return m_value; }

    static constexpr int defaultLabelWidth = 92;
    static constexpr int spacing = 14;

private:
    QLabel *m_label = nullptr;
    QLabel *m_value = nullptr;
};

} // namespace ondrel::design
