#pragma once

#include <QImage>
#include <QWidget>

namespace ondrel {

// The poster area of the detail sheet: the image fitted into 250 × 360 on rounded corners with
// a soft shadow, or, without one, a faint placeholder card with a film symbol and
// "No cached poster".
class MoviePosterView : public QWidget {
    Q_OBJECT
public:
    explicit MoviePosterView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    bool showsPlaceholder() const { return m_image.isNull(); }
    // Where the poster (or the placeholder) is drawn, in the widget.
    QRectF artworkRect() const;

    static constexpr int areaWidth = 250;
    static constexpr int maximumHeight = 360;
    static constexpr QSize placeholderSize{230, 330};
    static constexpr qreal cornerRadius = 14;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF fittedSize() const;
    int shadowMargin() const;

    QImage m_image;
};

} // namespace ondrel
