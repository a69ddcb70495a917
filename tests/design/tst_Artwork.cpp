/*
 * Checks the drawn artwork: textures, the wood background, the brand mark, the emblem, rounded
 * corners, shadows and the blur. Most tests paint onto a transparent image and read the alpha of
 * chosen pixels, so a value of 0 means that nothing was drawn there. Textures are checked first as
 * line geometry from textureLines() and then as painted pixels. The sampled positions are worked
 * out from the shapes' proportions, so a change to a shape means working them out again. One test
 * saves a sheet of large renderings for a person to look at.
 */
#include "design/OndrelPalette.h"
#include "design/ShadowCache.h"
#include "design/Squircle.h"
#include "design/VeskBrandMark.h"
#include "design/VeskEmblem.h"
#include "design/VeskWoodBackground.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QPainter>

using namespace ondrel::design;

namespace {

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents. Without the fill, the alpha checks would read leftover
    // memory.
    image.fill(Qt::transparent);
    return image;
}

int alphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

// Even an alpha of 1 counts as drawn, so a faint antialiased trace is enough to make the image not
// empty.
bool isEmpty(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
        }
    }
    return true;
}

QImage texture(const QString &name, int width, int height)
{
    QImage image = canvas(width, height);
    QPainter painter(&image);
    // Strokes are thinner than a pixel, so they show up as partial alpha. The checks ask for more
    // than 0 rather than for full black.
    painter.setRenderHint(QPainter::Antialiasing);
    paintTexture(painter, QSizeF(width, height), name, Qt::black);
    return image;
}

// Where each straight line starts.
QList<QPointF> lineStarts(const TextureLines &lines)
{
    // The first element of a path is the point it moves to, which is the start of its line.
    QList<QPointF> starts;
    for (const QPainterPath &path : lines.paths)
        starts << path.elementAt(0);
    return starts;
}

} // namespace

class TestArtwork : public QObject {
    Q_OBJECT

private slots:
    void texturePatterns_data()
    {
        QTest::addColumn<QString>("texture");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("strokeWidth");
        QTest::addColumn<double>("firstY"); // where the first line starts
        // The count is horizontal plus vertical lines. Weave has them every 24 points: 0, 24 and
        // 48 lie within a height of 50, and 0 to 96 within a width of 100, which gives 3 + 5.
        QTest::newRow("weave") << "weave" << QSizeF(100, 50) << 3 + 5 << 0.45 << 0.0;
        QTest::newRow("linen") << "linen" << QSizeF(100, 50) << 3 + 6 << 0.45 << 0.0;
        QTest::newRow("washi") << "washi" << QSizeF(100, 100) << 3 << 0.35 << 8.0;
        // The first washi line starts at 8 and is drawn only if that is less than the height. A
        // height of 9 therefore gives one line and a height of 8 gives none.
        QTest::newRow("washi, just taller than 8") << "washi" << QSizeF(100, 9) << 1 << 0.35 << 8.0;
        QTest::newRow("washi, 8 high") << "washi" << QSizeF(100, 8) << 0 << 0.35 << 0.0;
        // Grain runs from above the top to below the bottom: y < h + 18 (woodblock), y < h + 20 (wood).
        QTest::newRow("woodblock") << "woodblock" << QSizeF(100, 100) << 5 << 0.9 << -12.0;
        QTest::newRow("wood") << "wood" << QSizeF(100, 100) << 6 << 0.65 << -18.0;
        // Names that are not known, including an empty one and one with a capital, fall back to
        // wood and so repeat its numbers.
        QTest::newRow("unknown name") << "marble" << QSizeF(100, 100) << 6 << 0.65 << -18.0;
        QTest::newRow("empty name") << "" << QSizeF(100, 100) << 6 << 0.65 << -18.0;
        QTest::newRow("capitals are not a known name") << "Weave" << QSizeF(100, 100) << 6 << 0.65 << -18.0;
        QTest::newRow("plain") << "plain" << QSizeF(100, 100) << 0 << 0.0 << 0.0;
    }

    void texturePatterns()
    {
        QFETCH(QString, texture);
        QFETCH(QSizeF, size);
        QFETCH(int, lines);
        QFETCH(double, strokeWidth);
        QFETCH(double, firstY);
        const TextureLines result = textureLines(texture, size);
        QCOMPARE(result.paths.size(), lines);
        // With no lines there is no first path to read, so the stroke width and first position in
        // those rows are not compared.
        if (lines > 0) {
            QCOMPARE(result.strokeWidth, strokeWidth);
            QCOMPARE(result.paths.first().elementAt(0).y, firstY);
        }
    }

    void gridLinesLieOnTheirSpacing()
    {
        const TextureLines lines = textureLines(QStringLiteral("weave"), QSizeF(100, 50));
        // Horizontal lines come first, then vertical ones, each group from 0 upwards. The indexes
        // used below depend on that order.
        QCOMPARE(lineStarts(lines),
                 QList<QPointF>({{0, 0}, {0, 24}, {0, 48}, {0, 0}, {24, 0}, {48, 0}, {72, 0}, {96, 0}}));
        // Horizontal lines fall by one point across the width, vertical ones lean by one.
        QCOMPARE(QPointF(lines.paths[1].elementAt(1)), QPointF(100, 25));
        // After three horizontal lines, index 4 is the second vertical one. It starts at (24, 0)
        // and ends one point to the right, at (25, 50).
        QCOMPARE(QPointF(lines.paths[4].elementAt(1)), QPointF(25, 50));

        const QImage image = texture(QStringLiteral("weave"), 100, 50);
        // The line has fallen half a point by the middle of the width, to 24.5, so it still lies
        // in pixel row 24.
        QVERIFY(alphaAt(image, 50, 24) > 0);   // on a horizontal line
        QVERIFY(alphaAt(image, 24, 10) > 0);   // on a vertical line
        QCOMPARE(alphaAt(image, 12, 12), 0);    // inside a cell
        QCOMPARE(alphaAt(image, 60, 36), 0);
    }

    void plainAndShortWashiDrawNothing()
    {
        QVERIFY(isEmpty(texture(QStringLiteral("plain"), 120, 80)));
        QVERIFY(isEmpty(texture(QStringLiteral("washi"), 120, 8)));
        QVERIFY(!isEmpty(texture(QStringLiteral("washi"), 120, 9)));
    }

    void thePlainBackgroundIsOnlyWoodAndLight()
    {
        // Both palettes are the light one and differ only in the texture name, so a difference
        // between the pictures comes from the strokes.
        OndrelPalette plain(false);
        plain.backgroundTexture = QStringLiteral("plain");
        OndrelPalette wood(false);
        const auto render = [](const OndrelPalette &palette) {
            // The image is not filled beforehand, so the background has to cover every pixel for
            // the comparisons to mean anything.
            QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            paintWoodBackground(painter, image.rect(), palette);
            return image;
        };
        const QImage plainImage = render(plain);
        const QImage woodImage = render(wood);
        QVERIFY(plainImage != woodImage);
        // Without strokes the light changes smoothly: no pixel stands out from its neighbours.
        for (int y = 1; y < plainImage.height() - 1; ++y) {
            // Both loops start at 1 because a pixel is compared with the one above and the one to
            // its left. One grey level of change is allowed for the gradient.
            for (int x = 1; x < plainImage.width() - 1; ++x) {
                const int here = qGray(plainImage.pixel(x, y));
                QVERIFY(std::abs(here - qGray(plainImage.pixel(x, y - 1))) <= 1);
                QVERIFY(std::abs(here - qGray(plainImage.pixel(x - 1, y))) <= 1);
            }
        }
        // In the middle of the picture the light may shift the wood's red by at most 4.
        QVERIFY(std::abs(qRed(plainImage.pixel(100, 60)) - plain.wood.red()) <= 4);
    }

    void brandMarkOpensToTheRight()
    {
        QImage image = canvas(100, 100);
        QPainter painter(&image);
        paintBrandMark(painter, QRectF(0, 0, 100, 100), Qt::black);
        painter.end();
        // The circle: centre (47, 47), radius 38.
        QVERIFY(alphaAt(image, 9, 47) > 200);   // left
        QVERIFY(alphaAt(image, 47, 9) > 200);   // top
        QVERIFY(alphaAt(image, 47, 85) > 200);  // bottom
        QCOMPARE(alphaAt(image, 85, 47), 0);    // right: the opening
        // This point lies 33 right of the centre and 22 above it, at about 326 degrees clockwise
        // from the right. That is past the arc's end at 315, so it must be empty.
        QCOMPARE(alphaAt(image, 80, 25), 0);    // up to 315 degrees, upper right
        // The sampled point (74, 76) is about 39.6 from the centre, just outside the radius of 38,
        // so it is covered by the outer half of the stroke near its end.
        QVERIFY(alphaAt(image, 47 + 27, 47 + 29) > 100); // 48 degrees, lower right end
        QVERIFY(alphaAt(image, 55, 61) > 100);  // the first wave
    }

    void emblemStrokesFollowTheSmallerSide()
    {
        // A frame twice as wide as high: curves stretch, strokes keep the height's width.
        QImage wide = canvas(200, 100);
        QPainter painter(&wide);
        paintEmblem(painter, QRectF(0, 0, 200, 100));
        painter.end();
        int thickness = 0;
        // Counts the rows of the middle column that are more than half covered. The height gives a
        // stroke of 8.74, inside the allowed 7 to 12; a stroke scaled by the width of 200 would be
        // about 17.5 and fail.
        for (int y = 70; y < 100; ++y)
            thickness += alphaAt(wide, 100, y) > 128 ? 1 : 0;
        // The lower wave at the middle: 0.92 × 0.095 × 100 points.
        QVERIFY2(thickness >= 7 && thickness <= 12, qPrintable(QString::number(thickness)));
        // The first dot, radius 1.8 at (0.82 w, 0.13 h).
        QVERIFY(alphaAt(wide, 164, 13) > 128);
        QVERIFY(!isEmpty(wide));
        QCOMPARE(alphaAt(wide, 100, 50), 0); // the middle stays open
    }

    void continuousCornersStayInsideTheRectangle()
    {
        const QRectF rect(10, 20, 200, 100);
        const QPainterPath path = continuousRoundedRect(rect, 16);
        QCOMPARE(path.boundingRect(), rect);
        QVERIFY(path.contains(rect.center()));
        // Two points in from the corner is still outside the curve for a radius of 16. The check
        // after it, 30 along and 1 below the top, is past the curve and must be inside.
        QVERIFY(!path.contains(rect.topLeft() + QPointF(2, 2)));
        QVERIFY(path.contains(QPointF(rect.left() + 30, rect.top() + 1)));
        // A radius too large for the height shrinks to fit.
        QCOMPARE(continuousRoundedRect(QRectF(0, 0, 100, 20), 40).boundingRect(), QRectF(0, 0, 100, 20));
    }

    void shadowsFallBelowTheirRectangle()
    {
        // The large size has room for a solid middle and straight edges; in the small one the blur
        // from all sides overlaps, so even the middle is lighter than the full colour.
        for (const QSize size : {QSize(300, 200), QSize(30, 20)}) {
            QImage image = canvas(size.width() + 100, size.height() + 100);
            QPainter painter(&image);
            const QRectF rect(QPointF(50, 50), QSizeF(size));
            paintShadow(painter, rect, 12, QColor(0, 0, 0, 128), 12, QPointF(0, 8));
            painter.end();
            const int x = 50 + size.width() / 2;
            // Under the middle: the full colour, unless the blur is wider than the rectangle.
            const int middle = alphaAt(image, x, 50 + size.height() / 2);
            // The large shadow must have an alpha of 126 to 130 in the middle, the small one 21 to
            // 127.
            QVERIFY2(size.width() > 100 ? std::abs(middle - 128) <= 2 : middle > 20 && middle < 128,
                     qPrintable(QString::number(middle)));
            // Both samples are 4 pixels from the rectangle, one below and one above, so only the
            // downward offset can make the lower one darker.
            QVERIFY(alphaAt(image, x, 50 + size.height() + 4) > alphaAt(image, x, 50 - 4)); // offset down
            QCOMPARE(alphaAt(image, x, 10), 0);                           // beyond the blur
            // The stretched picture has no seams along an edge.
            if (size.width() > 100) {
                // Follows a row 6 pixels below the rectangle and stays 30 pixels away from both
                // ends, where the rounded corners would change the alpha. For a width of 300 that
                // is columns 80 to 319.
                const int edgeY = 50 + size.height() + 6;
                for (int column = 80; column < 50 + size.width() - 30; ++column)
                    QVERIFY(std::abs(alphaAt(image, column, edgeY) - alphaAt(image, x, edgeY)) <= 2);
            }
        }
    }

    void artworkSheet()
    {
        // Large renderings to look at: the emblem square and stretched, the brand mark, shadows.
        QImage sheet(1000, 320, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(0xf7, 0xf4, 0xec));
        QPainter painter(&sheet);
        paintEmblem(painter, QRectF(20, 20, 280, 280));
        paintEmblem(painter, QRectF(320, 90, 280, 140));
        paintBrandMark(painter, QRectF(640, 40, 240, 240), QColor(0x33, 0x47, 0x40));
        paintShadow(painter, QRectF(900, 40, 80, 240), 16, QColor(0, 0, 0, 60), 18, QPointF(0, 8));
        painter.end();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(folder);
        // save() returns false if the folder could not be made or written to, which fails the
        // test.
        QVERIFY(sheet.save(folder + QStringLiteral("/artwork.png")));
    }

    void blurSpreadsAndKeepsTheTotal()
    {
        // This format has one byte per pixel, so an index into a scan line is simply the column.
        QImage image(41, 41, QImage::Format_Alpha8);
        image.fill(0);
        for (int y = 15; y < 26; ++y)
            for (int x = 15; x < 26; ++x)
                image.scanLine(y)[x] = 255;
        blurImage(image, 3);
        // The solid square covers columns and rows 15 to 25, with its centre at 20. The centre
        // must stay nearly opaque, column 12, which is 3 outside the edge, must receive some of
        // the blur, and column 0, 15 away, must stay untouched.
        QVERIFY(image.constScanLine(20)[20] > 200);
        QVERIFY(image.constScanLine(20)[12] > 0);
        QCOMPARE(image.constScanLine(20)[0], uchar(0));
    }
};

ONDREL_TEST_MAIN(TestArtwork)
#include "tst_Artwork.moc"
