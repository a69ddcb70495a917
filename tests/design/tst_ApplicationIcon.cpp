/*
 * Checks the application icon both as files and as the QIcon the program builds from them. The PNG
 * files are examined for size, transparent corners and a centred emblem, and the scalable drawing
 * is rendered and compared with the largest of them. The icon tests then lay the same files out as
 * a build tree, an installation and a desktop icon theme, and expect applicationIcon() to offer
 * the same sizes in each. The resources folder override is process-wide, so it is set before the
 * icon is requested and cleared right after.
 */
#include "app/ApplicationIcon.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>

using ondrel::platform::Paths;

namespace {

// The test rows, the theme index and the expected icon sizes all come from this list. It must stay
// in ascending order, because it is compared with sizes sorted by width.
const QList<int> iconSides = {16, 22, 24, 32, 48, 64, 128, 256, 512};
const QString builtTheme = QStringLiteral(ONDREL_TEST_RESOURCES "/icons/hicolor");

// The side fills both places marked %2, so a side of 48 gives <theme>/48x48/apps/ondrel.png.
QString pngIn(const QString &theme, int side)
{
    return QStringLiteral("%1/%2x%2/apps/ondrel.png").arg(theme).arg(side);
}

// Copies files with their relative paths; empty folders are left out, and a source without files
// counts as success. The source must not end in a slash, since the part cut off after it supplies
// the separator: /a/hicolor/16x16/apps/ondrel.png under /a/hicolor becomes /16x16/apps/ondrel.png.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = to + source.mid(from.size());
        // QFile::copy neither creates folders nor replaces an existing file, so the folder is made
        // first and the target tree has to be new.
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// A hicolor theme index naming the fixed-size folders, as the desktop's own theme has.
bool writeThemeIndex(const QString &theme)
{
    // The theme folder must already exist, because opening the index does not create it. The
    // scalable folder is not listed, so a theme lookup offers just the fixed sizes.
    QStringList folders;
    QString sections;
    for (int side : iconSides) {
        folders << QStringLiteral("%1x%1/apps").arg(side);
        sections += QStringLiteral("\n[%1x%1/apps]\nSize=%1\nType=Fixed\n").arg(side);
    }
    QFile index(theme + QStringLiteral("/index.theme"));
    const QString text = QStringLiteral("[Icon Theme]\nName=Hicolor\nDirectories=%1\n%2").arg(folders.join(u','), sections);
    return index.open(QIODevice::WriteOnly) && index.write(text.toUtf8()) > 0;
}

// The smallest rectangle holding every pixel at least `alpha` opaque.
QRect inkBounds(const QImage &image, int alpha)
{
    // Starts as a null rectangle, which a union ignores, and stays null if no pixel qualifies.
    // Pixels at (2, 3) and (5, 4) give a rectangle at (2, 3), 4 wide and 2 high.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= alpha)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace

class TestApplicationIcon : public QObject {
    Q_OBJECT

private slots:
    void renderedIconFilesShowTheEmblem_data()
    {
        QTest::addColumn<int>("side");
        for (int side : iconSides)
            QTest::addRow("%dx%d", side, side) << side;
    }

    void renderedIconFilesShowTheEmblem()
    {
        QFETCH(int, side);
        const QImage image(pngIn(builtTheme, side));
        QVERIFY2(!image.isNull(), qPrintable(pngIn(builtTheme, side)));
        QCOMPARE(image.size(), QSize(side, side));
        QVERIFY(image.hasAlphaChannel());
        for (const QPoint corner : {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        // Solid strokes, and together they fill most of the square around its centre.
        QVERIFY(!inkBounds(image, 255).isEmpty());
        // A threshold of 1 takes in the faint antialiased edges as well. The longer side must
        // reach four fifths of the square in whole numbers: 12 pixels for 16, and 17 for 22.
        const QRect ink = inkBounds(image, 1);
        QVERIFY2(std::max(ink.width(), ink.height()) >= side * 4 / 5,
                 qPrintable(QStringLiteral("ink %1x%2").arg(ink.width()).arg(ink.height())));
        // The conversion to QRectF matters: a full 16-pixel square has its centre at 8.0, where
        // QRect's own centre would be rounded to 7.
        const QPointF inkCentre = QRectF(ink).center();
        QVERIFY2(std::abs(inkCentre.x() - side / 2.0) <= 1 && std::abs(inkCentre.y() - side / 2.0) <= 1,
                 qPrintable(QStringLiteral("ink centred at %1, %2").arg(inkCentre.x()).arg(inkCentre.y())));
    }

    void scalableIconDrawsTheSamePicture()
    {
        QSvgRenderer svg(builtTheme + QStringLiteral("/scalable/apps/ondrel.svg"));
        QVERIFY(svg.isValid());
        QImage drawn(512, 512, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        svg.render(&painter);
        painter.end();
        // Both pictures use the premultiplied format, whose stored values pixel() returns. The
        // colour of a fully transparent pixel is then zero and cannot count as a difference.
        const QImage rendered = QImage(pngIn(builtTheme, 512)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        int largestDifference = 0;
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 512; ++x) {
                const QRgb a = drawn.pixel(x, y), b = rendered.pixel(x, y);
                // Keeps the worst single channel of the whole picture rather than a sum or an
                // average, so one misplaced spot is enough to fail.
                largestDifference = std::max({largestDifference, std::abs(qAlpha(a) - qAlpha(b)),
                                              std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                              std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // The file rounds coordinates to six digits: edges may shift by a fraction of a pixel.
        QVERIFY2(largestDifference <= 16, qPrintable(QString::number(largestDifference)));
    }

    void windowIconHasEverySize_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("build tree") << "build tree";
        QTest::newRow("installed beside share/ondrel") << "installed";
        QTest::newRow("desktop icon theme") << "icon theme";
    }

    void windowIconHasEverySize()
    {
        QFETCH(QString, layout);
        // Declared before the icon, so the files outlive it. A theme icon loads its pictures on
        // demand, as late as the pixmap() call at the end.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QIcon::setThemeSearchPaths({});
        bool fromTheme = false;
        if (layout == QLatin1String("build tree")) {
            Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        } else if (layout == QLatin1String("installed")) {
            const QString share = root.filePath(QStringLiteral("prefix/share"));
            QVERIFY(QDir().mkpath(share + QStringLiteral("/ondrel")));
            QVERIFY(copyTree(builtTheme, share + QStringLiteral("/icons/hicolor")));
            // In this layout the icons are not inside the resources folder but in share/icons,
            // next to it.
            Paths::setResourcesFolderOverride(share + QStringLiteral("/ondrel"));
        } else {
            // No icons beside the executable: the icon can only come from the theme.
            QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("resources"))));
            Paths::setResourcesFolderOverride(root.filePath(QStringLiteral("resources")));
            QVERIFY(copyTree(builtTheme, root.filePath(QStringLiteral("icons/hicolor"))));
            // Qt recognises a folder as an icon theme by its index.theme. The copy comes first
            // because it creates the folder that the index is written to.
            QVERIFY(writeThemeIndex(root.filePath(QStringLiteral("icons/hicolor"))));
            QIcon::setThemeSearchPaths({root.filePath(QStringLiteral("icons"))});
            QIcon::setThemeName(QStringLiteral("hicolor"));
            fromTheme = true;
        }

        const QIcon icon = ondrel::applicationIcon();
        // Cleared before the checks below, since a failing one returns at once and would leave the
        // override to the next row.
        Paths::setResourcesFolderOverride({});
        QVERIFY(!icon.isNull());
        // A QIcon has a name only when it came from a theme, so this shows which way the icon was
        // found.
        QCOMPARE(icon.name(), fromTheme ? QStringLiteral("ondrel") : QString());
        QList<QSize> sizes = icon.availableSizes();
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QList<QSize> expected;
        for (int side : iconSides)
            expected << QSize(side, side);
        QCOMPARE(sizes, expected);
        // The pixmap may use another pixel format than the file, so both are converted before they
        // are compared.
        QCOMPARE(icon.pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32),
                 QImage(pngIn(builtTheme, 48)).convertToFormat(QImage::Format_ARGB32));
    }
};

ONDREL_TEST_MAIN(TestApplicationIcon)
#include "tst_ApplicationIcon.moc"
