/*
 * Exercises a label that cuts its text, a progress bar, a message line and the file panels'
 * replaceable instance and filters. The widgets are asked through their getters and size hints,
 * and the message line is also rendered into an image to read the tint it paints. The active
 * palette and the FileDialogs instance are shared by the whole process, so a test that changes
 * either puts it back at its end.
 */
#include "design/Contrast.h"
#include "design/MessageLine.h"
#include "design/OndrelPalette.h"
#include "design/OndrelProgressBar.h"
#include "design/SymbolLabel.h"
#include "platform/FileDialogs.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <limits>

using namespace ondrel;
using design::OndrelPalette;

namespace {

// Answers every panel with a fixed path and remembers what it was asked.
struct AnsweringDialogs : platform::FileDialogs {
    QString askedTitle;
    // Only the folder panel is answered here; other calls go to the base class. The parent and the
    // last two strings are ignored, and the title is kept so that the test can see it was passed
    // on.
    std::optional<QString> chooseFolder(QWidget *, const QString &title, const QString &, const QString &) override
    {
        askedTitle = title;
        return QStringLiteral("/media/films");
    }
};

} // namespace

class TestDesignPieces : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so the widgets start from the built-in light look whatever
    // the system's appearance.
    void initTestCase() { OndrelPalette::activate(std::nullopt, false); }

    void symbolLabelCutsItsTextAsAsked_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("keepsStart");
        QTest::addColumn<bool>("keepsEnd");
        QTest::newRow("none") << int(Qt::ElideNone) << true << true;
        QTest::newRow("right") << int(Qt::ElideRight) << true << false;
        QTest::newRow("middle") << int(Qt::ElideMiddle) << true << true;
    }

    void symbolLabelCutsItsTextAsAsked()
    {
        QFETCH(int, mode);
        QFETCH(bool, keepsStart);
        QFETCH(bool, keepsEnd);
        const QString path = QStringLiteral("/media/owner/External Drive/Movies/Collections/Classics of the fifties");
        design::SymbolLabel label(QStringLiteral("folder.fill"), path);
        label.setElideMode(Qt::TextElideMode(mode));
        label.resize(180, label.sizeHint().height());
        const QString shown = label.shownText();
        // Both sides are booleans, so the comparison fails in either direction: for a cut text
        // where none is allowed and for a whole one where a cut is due.
        QCOMPARE(shown == path, mode == Qt::ElideNone);
        QCOMPARE(shown.startsWith(QStringLiteral("/media")), keepsStart);
        QCOMPARE(shown.endsWith(QStringLiteral("fifties")), keepsEnd);
        // Cut labels may shrink below their text; whole ones may not.
        QCOMPARE(label.minimumSizeHint().width() < label.sizeHint().width(), mode != Qt::ElideNone);
    }

    void progressBarKeepsItsFractionInRange_data()
    {
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("kept");
        QTest::newRow("inside") << 0.125 << 0.125;
        QTest::newRow("above one") << 1.25 << 1.0;
        QTest::newRow("below zero") << -0.5 << 0.0;
        // NaN compares false with every number, so a clamp made of plain comparisons could let it
        // through; it has to end at 0.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }

    void progressBarKeepsItsFractionInRange()
    {
        QFETCH(double, given);
        QFETCH(double, kept);
        design::OndrelProgressBar bar;
        // Starts out indeterminate so that setValue has a state to leave: giving a value, even an
        // unusable one, ends it.
        bar.setIndeterminate(true);
        bar.setValue(given);
        QCOMPARE(bar.value(), kept);
        QVERIFY(!bar.isIndeterminate());
    }

    void progressBarSweepsOnlyWhileShownAndIndeterminate()
    {
        QWidget window;
        auto *bar = new design::OndrelProgressBar(&window);
        bar->setIndeterminate(true);
        // No event loop runs between these steps, so the bar must start and stop its sweep
        // directly in its setters and in the show and hide events, which show() and hide() deliver
        // at once.
        QVERIFY(!bar->isAnimating());
        window.show();
        QVERIFY(bar->isAnimating());
        bar->setValue(0.5);
        QVERIFY(!bar->isAnimating());
        bar->setIndeterminate(true);
        QVERIFY(bar->isAnimating());
        window.hide();
        QVERIFY(!bar->isAnimating());
    }

    void messageLineTakesItsTone_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("tone");
        QTest::newRow("error light") << false << int(design::MessageLine::Tone::error);
        QTest::newRow("warning light") << false << int(design::MessageLine::Tone::warning);
        QTest::newRow("error dark") << true << int(design::MessageLine::Tone::error);
        QTest::newRow("warning dark") << true << int(design::MessageLine::Tone::warning);
    }

    void messageLineTakesItsTone()
    {
        QFETCH(bool, dark);
        QFETCH(int, tone);
        OndrelPalette::activate(std::nullopt, dark);
        design::MessageLine line(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("No access"),
                                 design::MessageLine::Tone(tone));
        const design::SemanticColors &colors = design::SemanticColors::forScheme(dark);
        const QColor expected = tone == int(design::MessageLine::Tone::error) ? colors.red : colors.orange;
        QCOMPARE(line.toneColor(), expected);
        // The text is drawn in the tone, on the tone at 8 %, deepened or lightened until it reads there.
        const QColor tint = design::composite(design::withOpacity(expected, 0.08), OndrelPalette::current().paper);
        auto *text = line.findChild<QLabel *>();
        QCOMPARE(text->palette().color(QPalette::WindowText), design::legibleText(expected, tint));
        QVERIFY(design::contrastRatio(text->palette().color(QPalette::WindowText), tint) >= 4.5);
        line.resize(300, 44);
        QImage picture(line.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        // DrawWindowBackground is left out, so the image stays transparent where the line paints
        // nothing, and the alpha read below is the tint's own.
        line.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        // A tint of 8 % has an alpha of about 20 out of 255. The accepted range of 1 to 39 leaves
        // room for rounding and still refuses both an unpainted and a solid ground.
        const QColor centre = picture.pixelColor(150, 2);
        QVERIFY2(centre.alpha() > 0 && centre.alpha() < 40, qPrintable(centre.name(QColor::HexArgb)));
        OndrelPalette::activate(std::nullopt, false);
    }

    void fileDialogsCanBeAnsweredByTests()
    {
        AnsweringDialogs answering;
        // The instance is only borrowed, being a local object, so it has to be taken back with
        // nullptr before this function returns, or a later call would reach a dead object.
        platform::FileDialogs::setInstance(&answering);
        const auto chosen = platform::FileDialogs::instance().chooseFolder(nullptr, QStringLiteral("Choose"), {}, {});
        QCOMPARE(chosen, std::optional<QString>(QStringLiteral("/media/films")));
        QCOMPARE(answering.askedTitle, QStringLiteral("Choose"));
        platform::FileDialogs::setInstance(nullptr);
        QVERIFY(&platform::FileDialogs::instance() != &answering);
    }

    void fileFiltersBecomeOneNameFilter_data()
    {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("patterns");
        QTest::newRow("mime types") << QStringList{"image/png", "image/jpeg"} << QStringList{"*.png", "*.jpg", "*.jpeg"};
        QTest::newRow("suffix") << QStringList{"json"} << QStringList{"*.json"};
        QTest::newRow("nothing") << QStringList{} << QStringList{};
    }

    void fileFiltersBecomeOneNameFilter()
    {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, patterns);
        const QString filter = platform::FileDialogs::nameFilter(filters);
        QCOMPARE(filter.isEmpty(), patterns.isEmpty());
        // Only the presence of each pattern is asked for, not the order or the text around it, so
        // a MIME type may bring further suffixes along.
        for (const QString &pattern : patterns)
            QVERIFY2(filter.contains(pattern), qPrintable(filter));
    }
};

ONDREL_TEST_MAIN(TestDesignPieces)
#include "tst_DesignPieces.moc"
