/*
 * Formats one fixed moment, 14 March 2026 at 09:26:41 UTC, in four locales and compares the result
 * with fixed strings. One test covers the short form, which drops the seconds, the other the
 * longer form, which keeps them. Each takes its rows from the matching data function, and the zone
 * set before the first test applies to both.
 */
#include "platform/DateText.h"
#include "support/TestEnvironment.h"

using ondrel::platform::abbreviatedDateAndShortTime;
using ondrel::platform::abbreviatedDateAndTime;

// Dates on screen: abbreviated, without seconds, in the reader's language.
class TestDateText : public QObject {
    Q_OBJECT

private slots:
    // With the local zone at UTC, 09:26 stays 09:26 even if the moment is turned into local time
    // on its way to text.
    void initTestCase() { qputenv("TZ", "UTC"); }

    void readsAsPeopleWriteIt_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("C") << "C" << "14 Mar 2026 09:26";
        QTest::newRow("English (US)") << "en_US" << "Mar 14, 2026 9:26\u202fAM";
        QTest::newRow("English (UK)") << "en_GB" << "14 Mar 2026 09:26";
        QTest::newRow("German") << "de_DE" << "14. März 2026 09:26";
    }

    void readsAsPeopleWriteIt()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        const QDateTime moment(QDate(2026, 3, 14), QTime(9, 26, 41), Qt::UTC);
        QString shown = abbreviatedDateAndShortTime(moment, QLocale(locale));
        // Some Qt versions put an ordinary space before AM.
        shown.replace(u' ', u'\u202f');
        // Both sides get the same replacement, so the kind of space cannot decide the result,
        // while a missing or doubled one still fails.
        QString expected = text;
        expected.replace(u' ', u'\u202f');
        QCOMPARE(shown, expected);
        // Neither the date nor 09:26 contains "41", so finding it could only mean the seconds.
        QVERIFY2(!shown.contains(QStringLiteral("41")), "no seconds");
    }

    // The longer form keeps the seconds but, for a local time, no zone.
    void withSeconds_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("C") << "C" << "14 Mar 2026 09:26:41";
        QTest::newRow("English (US)") << "en_US" << "Mar 14, 2026 9:26:41\u202fAM";
        QTest::newRow("English (UK)") << "en_GB" << "14 Mar 2026 09:26:41";
        QTest::newRow("German") << "de_DE" << "14. März 2026 09:26:41";
    }

    void withSeconds()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        const QDateTime moment(QDate(2026, 3, 14), QTime(9, 26, 41), Qt::UTC);
        QString shown = abbreviatedDateAndTime(moment, QLocale(locale));
        shown.replace(u' ', u'\u202f');
        QString expected = text;
        expected.replace(u' ', u'\u202f');
        // The whole text must match, so a zone name after the seconds would fail here too.
        QCOMPARE(shown, expected);
    }
};

ONDREL_TEST_MAIN(TestDateText)
#include "tst_DateText.moc"
