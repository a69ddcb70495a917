/*
 * Checks the contrast arithmetic and the correction of marks too faint for their background. Each
 * data function feeds its rows to the test of the same name, which reads them back with QFETCH by
 * column name. The ratio rows hold fixed reference numbers, while the mark rows only say which way
 * the colour must move. The corrected mark is then measured with contrastRatio, so a wrong ratio
 * would upset the mark tests too.
 */
#include "design/Contrast.h"
#include "support/TestEnvironment.h"

using namespace ondrel::design;

class TestContrast : public QObject {
    Q_OBJECT

private slots:
    // Reference values of the guidelines and of common checkers.
    void ratiosMatchTheGuidelines_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("equal") << QColor("#4c7069") << QColor("#4c7069") << 1.0;
        QTest::newRow("#767676 on white") << QColor("#767676") << QColor(Qt::white) << 4.54;
        QTest::newRow("#959595 on white") << QColor("#959595") << QColor(Qt::white) << 3.0;
        // Alpha 128 over white leaves a grey of about 127 with a luminance near 0.212, so the
        // ratio is 1.05 / 0.262, about 4.0. Taken as opaque, the colour would give 21.
        QTest::newRow("half black on white") << QColor(0, 0, 0, 128) << QColor(Qt::white) << 4.0;
    }

    void ratiosMatchTheGuidelines()
    {
        QFETCH(QColor, color);
        QFETCH(QColor, background);
        QFETCH(qreal, ratio);
        QVERIFY2(std::abs(contrastRatio(color, background) - ratio) < 0.02,
                 qPrintable(QString::number(contrastRatio(color, background))));
    }

    void legibleMarksReachTheMinimumKeepingTheirHue_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("lighter");
        QTest::newRow("deep green on dark paper") << QColor::fromRgbF(0.08f, 0.25f, 0.21f)
                                                  << QColor::fromRgbF(0.15f, 0.19f, 0.17f) << true;
        QTest::newRow("faint white on dark paper") << QColor(255, 255, 255, 63) << QColor::fromRgbF(0.15f, 0.19f, 0.17f)
                                                   << true;
        QTest::newRow("faint black on light paper") << QColor(0, 0, 0, 57) << QColor::fromRgbF(0.98f, 0.97f, 0.93f)
                                                    << false;
        QTest::newRow("pale blue on white") << QColor("#a8cbe8") << QColor(Qt::white) << false;
    }

    void legibleMarksReachTheMinimumKeepingTheirHue()
    {
        QFETCH(QColor, color);
        QFETCH(QColor, background);
        QFETCH(bool, lighter);
        // Hue and luminance are compared with the colour as it appears over the background, since
        // a translucent colour has no luminance of its own.
        const QColor shown = composite(color, background);
        const QColor mark = legibleMark(color, background);
        QCOMPARE(mark.alpha(), 255);
        QVERIFY2(contrastRatio(mark, background) >= minimumMarkContrast, qPrintable(mark.name()));
        // Only as far as needed: a step less would not reach it.
        QVERIFY(contrastRatio(mark, background) < minimumMarkContrast + 0.15);
        QCOMPARE(relativeLuminance(mark) > relativeLuminance(shown), lighter);
        // Near-grey colours have no steady hue, so it is compared only above a saturation of 0.05;
        // the faint white row stays below that, at about 0.04.
        if (shown.hslSaturationF() > 0.05f)
            QVERIFY2(std::abs(mark.hslHueF() - shown.hslHueF()) < 0.02f, qPrintable(mark.name()));
    }

    void legibleMarksStayAsTheyAre()
    {
        const QColor accent = QColor::fromRgbF(0.30f, 0.44f, 0.41f);
        // The accent already stands at about 5.1:1 on this paper, so it must come back unchanged.
        QCOMPARE(legibleMark(accent, QColor::fromRgbF(0.98f, 0.97f, 0.93f)).rgb(), accent.rgb());
        QCOMPARE(legibleMark(QColor(Qt::white), QColor(Qt::black)).rgb(), QColor(Qt::white).rgb());
    }
};

ONDREL_TEST_MAIN(TestContrast)
#include "tst_Contrast.moc"
