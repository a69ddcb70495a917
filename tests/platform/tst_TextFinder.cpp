/*
 * These tests compare TextFinder with QStringView::indexOf, which serves as the reference, so no
 * expected position is written down. One test takes chosen texts with a known difficulty, the
 * other goes through many short random texts with every start position.
 */
#include "platform/TextFinder.h"

#include <QRandomGenerator>
#include <QTest>

using ondrel::platform::TextFinder;

// The finder must give exactly what QStringView::indexOf gives, wherever the needle falls among
// the units tested together.
class TestTextFinder : public QObject {
    Q_OBJECT

private slots:
    void findsWhatIndexOfFinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("from");
        const QString long40 = QStringLiteral("the quick brown fox jumps over the lazy dog");
        QTest::newRow("empty needle") << long40 << QString() << 3;
        QTest::newRow("one unit") << long40 << QStringLiteral("q") << 0;
        QTest::newRow("at the start") << long40 << QStringLiteral("the") << 0;
        // Starting at 1 skips the match at 0, so the next one, at 31, has to be found.
        QTest::newRow("after a start") << long40 << QStringLiteral("the") << 1;
        QTest::newRow("at the very end") << long40 << QStringLiteral("dog") << 0;
        QTest::newRow("whole text") << long40 << long40 << 0;
        QTest::newRow("longer than the text") << QStringLiteral("abc") << QStringLiteral("abcd") << 0;
        QTest::newRow("from past the end") << long40 << QStringLiteral("he") << 100;
        QTest::newRow("negative from") << long40 << QStringLiteral("he") << -5;
        // The first and last units of the needle also match at 0 and 5, but only the middle at 10
        // agrees.
        QTest::newRow("first and last match, middle not") << QStringLiteral("axxb ayyb azzb") << QStringLiteral("azzb") << 0;
        // The first unit matches at each position before the hit, which comes at 37, close to the
        // end.
        QTest::newRow("two units, repeated") << QString(37, u'a') + QStringLiteral("ab") << QStringLiteral("ab") << 0;
        QTest::newRow("absent") << long40.repeated(5) << QStringLiteral("zzzz") << 0;
        QTest::newRow("beyond the Basic Latin") << QStringLiteral("zürich straße 東京 amélie 😀 end")
                                               << QStringLiteral("東京 am") << 0;
        // Positions count UTF-16 units, and the emoji takes two: the one at 1 is followed by y, so
        // the hit is at 4.
        QTest::newRow("surrogate pair") << QStringLiteral("x😀y😀z") << QStringLiteral("😀z") << 0;
        // The letters share the high byte 0x01 and differ only in the low one, so both bytes of a
        // unit must be compared.
        QTest::newRow("high bytes alike") << QStringLiteral("\u0161\u0160\u0161a") << QStringLiteral("\u0160\u0161") << 0;
    }

    void findsWhatIndexOfFinds()
    {
        QFETCH(QString, text);
        QFETCH(QString, needle);
        QFETCH(int, from);
        // indexOf counts a negative start from the end, whereas the finder is expected to begin at
        // 0, hence the clamp for the reference.
        QCOMPARE(TextFinder(needle).indexIn(text, from), QStringView(text).indexOf(needle, std::max(from, 0)));
    }

    // Every position of a hit within and across the blocks the finder tests at once, and every
    // needle length up to past one block, over a small alphabet so that near misses abound.
    void agreesAtEveryOffset()
    {
        // The fixed seed gives the same texts in every run, so a failure can be repeated.
        QRandomGenerator random(7);
        for (int textLength = 0; textLength < 40; ++textLength) {
            QString text;
            for (int i = 0; i < textLength; ++i)
                text.append(QChar(u'a' + random.bounded(3)));
            for (int needleLength = 2; needleLength <= 12; ++needleLength) {
                for (int start = 0; start + needleLength <= textLength; ++start) {
                    // The needle is cut from the text, so it occurs at least once; starts beyond
                    // its last occurrence cover the case without a hit.
                    const QString needle = text.mid(start, needleLength);
                    TextFinder finder(needle);
                    for (int from = 0; from <= textLength; ++from) {
                        QCOMPARE(finder.indexIn(text, from), QStringView(text).indexOf(needle, from));
                    }
                }
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestTextFinder)
#include "tst_TextFinder.moc"
