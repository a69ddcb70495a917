#pragma once

#include <QLayout>
#include <QList>

namespace ondrel::design {

// A row of widgets at their own sizes, leading-aligned, that continues on a further line when the
// width runs out (a row of buttons on a narrow window).
class WrappingRow : public QLayout {
    Q_OBJECT
public:
    explicit WrappingRow(int spacing, QWidget *parent = nullptr);
    ~WrappingRow() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // How many lines the items take at a width.
    int lineCount(int width) const;

private:
    // Places the items in rect (only measures when place is false); returns the height used.
    int arrange(const QRect &rect, bool place, int *lines = nullptr) const;

    QList<QLayoutItem *> m_items;
};

} // namespace ondrel::design
