#pragma once

#include <QWidget>

namespace ondrel {

// The round marker of a setup step: a green circle with a white check mark once the step is
// done, else a faint circle with the step's number.
class SetupBadge : public QWidget {
    Q_OBJECT
public:
    explicit SetupBadge(int number, QWidget *parent = nullptr);

    void setComplete(bool complete);
    bool isComplete() const { return m_complete; }
    int number() const { return m_number; }

    QSize sizeHint() const override { return {diameter, diameter}; }

    static constexpr int diameter = 34;
    static constexpr int markPixelSize = 13;
    // The symbol font's glyphs fill about three quarters of their box: a larger box draws a
    // check as tall as the digits.
    static constexpr int checkGlyphSize = 18;
    static constexpr qreal incompleteFillOpacity = 0.14;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_number;
    bool m_complete = false;
};

} // namespace ondrel
