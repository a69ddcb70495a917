/*
 * These tests check which weight and which installed face the typography functions choose for
 * small text in the rounded design. The fonts are loaded once at the start, then one test asks for
 * explicit sizes and weights and the other goes through the named text styles. The rounded rows
 * describe one rule: below 12 pixels, a weight lighter than medium is raised to medium.
 */
#include "platform/Typography.h"
#include "support/TestEnvironment.h"

#include <QFontInfo>

using namespace ondrel::platform;

class TestTypography : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other tests and skips them if it fails, so a machine without
    // the font gives one clear message instead of many wrong weights.
    void initTestCase()
    {
        loadApplicationFonts();
        QVERIFY2(roundedFamily().contains(QStringLiteral("Quicksand")), "fonts-quicksand is not installed");
    }

    // Quicksand's regular face is too thin to read at caption sizes; small text takes its medium face.
    void smallRoundedTextUsesTheMediumFace_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("requested"); // QFont::Weight
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("expectedFamily");
        QTest::newRow("caption 10") << 10 << int(QFont::Normal) << int(QFont::Medium) << "Quicksand Medium";
        QTest::newRow("subheadline 11") << 11 << int(QFont::Normal) << int(QFont::Medium) << "Quicksand Medium";
        // The rule sets a minimum and does not add a step: light goes straight to medium, just as
        // normal does.
        QTest::newRow("light 9") << 9 << int(QFont::Light) << int(QFont::Medium) << "Quicksand Medium";
        // 12 is the first size left alone, so this row and the one for 11 mark the boundary.
        QTest::newRow("callout 12") << 12 << int(QFont::Normal) << int(QFont::Normal) << "Quicksand";
        QTest::newRow("body 13") << 13 << int(QFont::Normal) << int(QFont::Normal) << "Quicksand";
        // Above the small sizes a medium weight that was asked for is kept, and it resolves to the
        // same separate family.
        QTest::newRow("medium 13") << 13 << int(QFont::Medium) << int(QFont::Medium) << "Quicksand Medium";
        // Heavier weights are not lowered to medium, even at caption size.
        QTest::newRow("semibold caption") << 10 << int(QFont::DemiBold) << int(QFont::DemiBold) << "Quicksand";
        QTest::newRow("bold caption") << 10 << int(QFont::Bold) << int(QFont::Bold) << "Quicksand";
    }

    void smallRoundedTextUsesTheMediumFace()
    {
        QFETCH(int, pixelSize);
        QFETCH(int, requested);
        QFETCH(int, expected);
        QFETCH(QString, expectedFamily);
        const QFont font = systemFont(pixelSize, QFont::Weight(requested), FontDesign::rounded);
        QCOMPARE(font.weight(), QFont::Weight(expected));
        // What the text is drawn with, not only what was asked for.
        QCOMPARE(QFontInfo(font).family(), expectedFamily);
    }

    void textStylesFollowTheRule_data()
    {
        // The style is carried as an int and cast back in the test.
        QTest::addColumn<int>("style"); // TextStyle
        QTest::addColumn<int>("expected");
        QTest::newRow("caption") << int(TextStyle::caption) << int(QFont::Medium);
        QTest::newRow("caption2") << int(TextStyle::caption2) << int(QFont::Medium);
        QTest::newRow("footnote") << int(TextStyle::footnote) << int(QFont::Medium);
        QTest::newRow("subheadline") << int(TextStyle::subheadline) << int(QFont::Medium);
        QTest::newRow("callout") << int(TextStyle::callout) << int(QFont::Normal);
        QTest::newRow("headline") << int(TextStyle::headline) << int(QFont::DemiBold);
    }

    void textStylesFollowTheRule()
    {
        QFETCH(int, style);
        QFETCH(int, expected);
        // The rounded design is checked first; the same style in the standard design then shows
        // that the raise depends on the design and not on the size alone.
        QCOMPARE(font(TextStyle(style), FontDesign::rounded).weight(), QFont::Weight(expected));
        // The system sans is legible when small: its weight stays as asked.
        QCOMPARE(font(TextStyle(style), FontDesign::standard).weight(),
                 TextStyle(style) == TextStyle::headline ? QFont::DemiBold : QFont::Normal);
    }
};

ONDREL_TEST_MAIN(TestTypography)
#include "tst_Typography.moc"
