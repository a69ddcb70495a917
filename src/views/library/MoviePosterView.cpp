/*
 * Paints a movie's poster with rounded corners and a shadow, or a placeholder with a symbol and a
 * caption when there is no image. setImage() stores the image and asks for a new layout and a
 * repaint. sizeHint() and paintEvent() both rest on fittedSize(), so the room reserved and the
 * artwork drawn agree. The widget is larger than the artwork: a margin at the left, right and
 * bottom holds the shadow.
 */
#include "MoviePosterView.h"

#include "MovieDetailViewModel.h"
#include "design/OndrelPalette.h"
#include "design/ShadowCache.h"
#include "design/Squircle.h"
#include "platform/Symbols.h"
#include "platform/Typography.h"

#include <QPainter>

namespace ondrel {
namespace {

constexpr qreal shadowOpacity = 0.18;
constexpr qreal shadowBlur = 10;
constexpr QPointF shadowOffset(0, 5);
constexpr qreal placeholderFillOpacity = 0.045;
constexpr int placeholderSymbolSize = 34;
constexpr int placeholderSpacing = 10;

} // namespace

MoviePosterView::MoviePosterView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MoviePosterView"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MoviePosterView::setImage(const QImage &image)
{
    m_image = image;
    // The height hint depends on the image, and with a fixed size policy the layout follows only
    // the hint.
    updateGeometry();
    update();
}

int MoviePosterView::shadowMargin() const
{
    // The downward offset matters only below the artwork, but the same margin serves the sides
    // too, which keeps them equal.
    return int(design::shadowReach(shadowBlur) + shadowOffset.y());
}

QSizeF MoviePosterView::fittedSize() const
{
    if (m_image.isNull())
        return placeholderSize;
    // Enlarges small images as well as shrinking large ones; whichever limit is reached first,
    // width or height, sets the scale.
    return QSizeF(m_image.size()).scaled(areaWidth, maximumHeight, Qt::KeepAspectRatio);
}

QRectF MoviePosterView::artworkRect() const
{
    const QSizeF size = fittedSize();
    // Centred in the area's width; the margin around leaves the shadow room.
    return QRectF(QPointF(shadowMargin() + (areaWidth - size.width()) / 2, 0), size);
}

QSize MoviePosterView::sizeHint() const
{
    // The height is rounded up so that a fraction of a pixel is not cut off: 240.5 gives 241.
    return {areaWidth + 2 * shadowMargin(), int(std::ceil(fittedSize().height())) + shadowMargin()};
}

void MoviePosterView::paintEvent(QPaintEvent *)
{
    const design::OndrelPalette &palette = design::OndrelPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF artwork = artworkRect();
    const QPainterPath shape = design::continuousRoundedRect(artwork, cornerRadius);

    if (!m_image.isNull()) {
        // Drawn before the clip is set, since clipping to the poster's shape would cut away the
        // shadow around it. The opacity of 0.18 becomes an alpha of 46.
        design::paintShadow(painter, artwork, cornerRadius, QColor(0, 0, 0, qRound(255 * shadowOpacity)), shadowBlur,
                            shadowOffset);
        painter.save();
        painter.setClipPath(shape);
        painter.drawImage(artwork, m_image);
        painter.restore();
        return;
    }

    painter.fillPath(shape, design::withOpacity(palette.ink, placeholderFillOpacity));
    const QColor secondary = palette.text().secondary;
    const QFont caption = platform::font(platform::TextStyle::caption, platform::FontDesign::rounded);
    const int textHeight = QFontMetrics(caption).height();
    // Centres symbol, gap and caption as one block. With a text height of 16 the block is 34 + 10
    // + 16 = 60 high and starts 30 above the centre.
    const qreal top = artwork.center().y() - (placeholderSymbolSize + placeholderSpacing + textHeight) / 2.0;
    const QRectF symbol(artwork.center().x() - placeholderSymbolSize / 2.0, top, placeholderSymbolSize,
                        placeholderSymbolSize);
    platform::paintSymbol(painter, symbol, MovieDetailText::filmSymbol, secondary);
    painter.setFont(caption);
    painter.setPen(secondary);
    painter.drawText(QRectF(artwork.left(), symbol.bottom() + placeholderSpacing, artwork.width(), textHeight),
                     Qt::AlignCenter, MovieDetailText::noPoster);
}

} // namespace ondrel
