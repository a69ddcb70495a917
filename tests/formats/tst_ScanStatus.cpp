/*
 * Checks how the JSON of a library scan's status is read and worded. parseScanStatus turns bytes
 * into a ScanStatus or refuses them. From that status scanElapsedText makes the duration line, and
 * scanPhaseTexts gives the progress value, progress text and summary, any of which may be left out
 * to keep what is shown. Most tables start from raw JSON and go through parsed(), so they cover
 * the defaults and clamping of the parser along with the wording.
 */
#include "formats/ScanStatus.h"
#include "support/TestEnvironment.h"

#include <limits>

using namespace ondrel::formats;

namespace {

constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();

// QVERIFY can't be used here, as it returns without a value and this function has to return a
// status. qFail records the failure but carries on, so a bad fixture yields a default status and
// the test is still marked as failed.
ScanStatus parsed(const QByteArray &json)
{
    const std::optional<ScanStatus> status = parseScanStatus(json);
    if (!status)
        QTest::qFail("fixture is not a scan status", __FILE__, __LINE__);
    return status.value_or(ScanStatus());
}

// A table's way of writing "keeps what is shown": an invalid QVariant.
QVariant orKeep(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}
// An optional holding an empty string gives a valid QVariant with "" in it. That keeps "clear the
// text" apart from "leave the text alone".
QVariant orKeep(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

class TestScanStatus : public QObject {
    Q_OBJECT

private slots:
    void refusesWhatIsNotAnObject_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("scanning");
        // Well-formed JSON is not enough: the top level must be an object, even if an array holds
        // a proper status inside.
        QTest::newRow("array") << QByteArray(R"([{"scanning": true}])");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("cut short") << QByteArray("{\"scanning\": true, \"phase\": \"disc");
        QTest::newRow("bare NaN") << QByteArray(R"({"total": NaN})");
        // 1e400 is beyond the largest double, about 1.8e308. The whole document is refused,
        // whereas 1e300 can still be read and is clamped later.
        QTest::newRow("number past the double range") << QByteArray(R"({"total": 1e400})");
    }

    void refusesWhatIsNotAnObject()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!parseScanStatus(bytes));
    }

    void readsMembersWithTheirDefaults()
    {
        // An object without members is accepted and equals a default status. Only the bytes tested
        // above are refused.
        QCOMPARE(parsed("{}"), ScanStatus());
        QCOMPARE(ScanStatus().phase, QStringLiteral("idle"));

        const ScanStatus full = parsed(R"({"scanning": true, "phase": "processing", "discovered": 40,)"
            R"( "processed": 12, "total": 40, "added": 3, "updated": 2, "unchanged": 1, "removed": 4,)"
            R"( "currentFile": "/media/films/Heat.mkv", "startedAt": 1700000000.25, "completedAt": 1700000100.5,)"
            R"( "unavailableRoots": ["/mnt/usb", "/mnt/nas"], "lastError": "disk full", "extra": [1]})");
        QVERIFY(full.scanning);
        QCOMPARE(full.phase, QStringLiteral("processing"));
        QCOMPARE(full.discovered, 40);
        QCOMPARE(full.processed, 12);
        QCOMPARE(full.total, 40);
        QCOMPARE(full.added, 3);
        QCOMPARE(full.updated, 2);
        QCOMPARE(full.unchanged, 1);
        QCOMPARE(full.removed, 4);
        QCOMPARE(full.currentFile, QStringLiteral("/media/films/Heat.mkv"));
        // The value is an optional, so QCOMPARE uses plain equality and not its tolerance for
        // doubles. The fractions .25 and .5 are exact in binary, so this holds.
        QCOMPARE(full.startedAt, std::optional<double>(1700000000.25));
        QCOMPARE(full.completedAt, std::optional<double>(1700000100.5));
        // The inner parentheses are needed because the preprocessor would otherwise split the
        // macro's arguments at the comma in the braces.
        QCOMPARE(full.unavailableRoots, (QStringList{"/mnt/usb", "/mnt/nas"}));
        QCOMPARE(full.lastError, std::optional<QString>(QStringLiteral("disk full")));

        // One wrongly typed member doesn't spoil the reply. Each falls back to its own default, so
        // this status equals an untouched one, with both times and the error unset.
        const ScanStatus wrongTypes = parsed(R"({"scanning": "true", "phase": 3, "discovered": "12",)"
            R"( "currentFile": ["a"], "startedAt": "1700000000", "completedAt": null, "lastError": 5,)"
            R"( "unavailableRoots": "/mnt/usb"})");
        QCOMPARE(wrongTypes, ScanStatus());
    }

    void countsAreClampedWholeNumbers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << QByteArray("240") << 240;
        // Fractions are cut toward zero, not rounded: 3.9 gives 3 and -3.9 gives -3, where
        // rounding down would give -4.
        QTest::newRow("fraction dropped") << QByteArray("3.9") << 3;
        QTest::newRow("negative fraction toward zero") << QByteArray("-3.9") << -3;
        QTest::newRow("negative stays signed") << QByteArray("-5") << -5;
        QTest::newRow("largest int") << QByteArray("2147483647") << intMax;
        // 2147483648 is one more than an int can hold. Converting such a double directly is
        // undefined in C++, so the value has to be limited first; the rows with 1e300 and -1e300
        // test both ends.
        QTest::newRow("just past int") << QByteArray("2147483648") << intMax;
        QTest::newRow("absurdly large") << QByteArray("1e300") << intMax;
        QTest::newRow("absurdly small") << QByteArray("-1e300") << intMin;
        QTest::newRow("NaN as a string") << QByteArray(R"("NaN")") << 0;
        QTest::newRow("Infinity as a string") << QByteArray(R"("Infinity")") << 0;
        // Text is not converted, even when it looks like a number, so "12" counts as 0.
        QTest::newRow("number as a string") << QByteArray(R"("12")") << 0;
        QTest::newRow("Boolean") << QByteArray("true") << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
    }

    void countsAreClampedWholeNumbers()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        // Pointers to members let one table of values run over all these counts. A count added to
        // ScanStatus is tested only once it is listed here.
        const QList<QPair<const char *, int ScanStatus::*>> members = {
            {"discovered", &ScanStatus::discovered}, {"processed", &ScanStatus::processed},
            {"total", &ScanStatus::total},           {"added", &ScanStatus::added},
            {"updated", &ScanStatus::updated},       {"unchanged", &ScanStatus::unchanged},
            {"removed", &ScanStatus::removed},
        };
        for (const auto &[name, member] : members) {
            // The value is pasted in as raw JSON, for example {"discovered": 3.9}, so a row can
            // supply any type, quotes included.
            const ScanStatus status = parsed("{\"" + QByteArray(name) + "\": " + value + '}');
            QCOMPARE(status.*member, expected);
        }
    }

    void unavailableRoots_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two folders") << QByteArray(R"(["/mnt/usb", "/mnt/nas"])") << QStringList{"/mnt/usb", "/mnt/nas"};
        QTest::newRow("empty array") << QByteArray("[]") << QStringList();
        // The list is taken whole or not at all: the valid "/mnt/usb" is dropped along with the 7,
        // rather than giving a partial list.
        QTest::newRow("one non-string empties all") << QByteArray(R"(["/mnt/usb", 7])") << QStringList();
        QTest::newRow("null element") << QByteArray(R"([null])") << QStringList();
        QTest::newRow("a string, not an array") << QByteArray(R"("/mnt/usb")") << QStringList();
        QTest::newRow("object") << QByteArray(R"({"0": "/mnt/usb"})") << QStringList();
    }

    void unavailableRoots()
    {
        QFETCH(QByteArray, value);
        QFETCH(QStringList, expected);
        QCOMPARE(parsed("{\"unavailableRoots\": " + value + '}').unavailableRoots, expected);
    }

    void elapsedText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("now");
        QTest::addColumn<QString>("expected");
        // Without a usable start there is no duration, and the text is empty, not "Elapsed 0s".
        // QtTest stores a plain string literal in a row as a QString, which fits the column.
        QTest::newRow("no start") << QByteArray(R"({"completedAt": 100})") << 500.0 << "";
        QTest::newRow("start of the wrong type") << QByteArray(R"({"startedAt": "100"})") << 500.0 << "";
        // With completedAt present, now is ignored; the 0.0 would otherwise give a negative span.
        // 1060 - 1000 = 60 seconds, and the seconds are written even when they are 0.
        QTest::newRow("one minute") << QByteArray(R"({"startedAt": 1000, "completedAt": 1060})") << 0.0 << "Elapsed 1m 0s";
        QTest::newRow("59 seconds") << QByteArray(R"({"startedAt": 1000, "completedAt": 1059})") << 0.0 << "Elapsed 59s";
        // The difference is taken before the fraction is cut: 1126.5 - 1000.75 = 125.75, so 125
        // seconds or 2m 5s. Cutting both times first would give 126 and 2m 6s.
        QTest::newRow("fractions truncated") << QByteArray(R"({"startedAt": 1000.75, "completedAt": 1126.5})") << 0.0
                                             << "Elapsed 2m 5s";
        QTest::newRow("end before start") << QByteArray(R"({"startedAt": 1000, "completedAt": 900})") << 0.0
                                          << "Elapsed 0s";
        QTest::newRow("running, measured to now") << QByteArray(R"({"scanning": true, "startedAt": 1000})") << 1045.9
                                                  << "Elapsed 45s";
        // The missing completedAt alone selects now as the end; scanning is not set here. 10 -
        // 1000 is negative and is raised to 0.
        QTest::newRow("running, clock behind") << QByteArray(R"({"startedAt": 1000})") << 10.0 << "Elapsed 0s";
        // There is no hour unit: 7322 = 122 * 60 + 2.
        QTest::newRow("hours in minutes") << QByteArray(R"({"startedAt": 0, "completedAt": 7322})") << 0.0
                                          << "Elapsed 122m 2s";
        // The difference overflows a double to infinity and is pinned to the largest 64-bit
        // integer, 9223372036854775807, which is 153722867280912930 * 60 + 7. The next row goes to
        // minus infinity and ends at 0.
        QTest::newRow("absurd span is pinned") << QByteArray(R"({"startedAt": -1e308, "completedAt": 1e308})") << 0.0
                                               << "Elapsed 153722867280912930m 7s";
        QTest::newRow("absurd negative span") << QByteArray(R"({"startedAt": 1e308, "completedAt": -1e308})") << 0.0
                                              << "Elapsed 0s";
    }

    void elapsedText()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, now);
        QFETCH(QString, expected);
        QCOMPARE(scanElapsedText(parsed(json), now), expected);
    }

    void elapsedTextOfMeaninglessTimes()
    {
        ScanStatus status;
        // JSON can't carry NaN or infinity, so the status is filled in directly. NaN compares
        // false with everything, so a test for "below zero" alone would not catch it.
        status.startedAt = std::numeric_limits<double>::quiet_NaN();
        QCOMPARE(scanElapsedText(status, 100.0), QStringLiteral("Elapsed 0s"));
        status.startedAt = 0.0;
        QCOMPARE(scanElapsedText(status, std::numeric_limits<double>::infinity()),
                 QStringLiteral("Elapsed 153722867280912930m 7s"));
    }

    void phaseTexts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("progress");
        QTest::addColumn<QVariant>("progressText");
        QTest::addColumn<QVariant>("summary");
        QTest::addColumn<bool>("serverLine");
        // Three outcomes are told apart: keep is an invalid QVariant and leaves the display alone,
        // empty is a valid one that clears it, and any other value replaces it.
        const QVariant keep;
        const QVariant empty = QString();

        QTest::newRow("discovering, none yet")
            << QByteArray(R"({"scanning": true, "phase": "discovering", "discovered": 0})") << QVariant(0.0)
            << QVariant("Discovering movies…") << empty << true;
        // A count below zero is treated like none found, so no "-5 found" appears.
        QTest::newRow("discovering, negative count")
            << QByteArray(R"({"scanning": true, "phase": "discovering", "discovered": -5})") << QVariant(0.0)
            << QVariant("Discovering movies…") << empty << true;
        QTest::newRow("discovering, some found")
            << QByteArray(R"({"scanning": true, "phase": "discovering", "discovered": 17})") << QVariant(0.0)
            << QVariant("Discovering movies… 17 found") << empty << true;
        // A total of 0 must not be divided by. Progress stays at 0 and the counts are left out of
        // the text, although 5 are processed.
        QTest::newRow("processing without a total")
            << QByteArray(R"({"scanning": true, "phase": "processing", "processed": 5, "total": 0})") << QVariant(0.0)
            << QVariant("Building library…") << empty << true;
        QTest::newRow("processing")
            << QByteArray(R"({"scanning": true, "phase": "processing", "processed": 12, "total": 40})") << QVariant(0.3)
            << QVariant("Building library… 12 of 40") << empty << true;
        // The ratio 50 / 40 = 1.25 is limited to 1.0, but the text shows the counts as received.
        // The next row does the same at the lower end, where -5 / 40 becomes 0.0.
        QTest::newRow("processed past the total")
            << QByteArray(R"({"scanning": true, "phase": "processing", "processed": 50, "total": 40})") << QVariant(1.0)
            << QVariant("Building library… 50 of 40") << empty << true;
        QTest::newRow("processed negative")
            << QByteArray(R"({"scanning": true, "phase": "processing", "processed": -5, "total": 40})") << QVariant(0.0)
            << QVariant("Building library… -5 of 40") << empty << true;
        // Both counts were already limited to the largest int while parsing, so the ratio is 1.0
        // and the text shows the limited numbers.
        QTest::newRow("absurd counts")
            << QByteArray(R"({"scanning": true, "phase": "processing", "processed": 1e300, "total": 1e300})")
            << QVariant(1.0) << QVariant("Building library… 2147483647 of 2147483647") << empty << true;
        // scanning takes precedence over the phase: while it is true, "complete" gives the general
        // text and not a summary. An unknown or missing phase is handled likewise in the two rows
        // below.
        QTest::newRow("end phase while scanning")
            << QByteArray(R"({"scanning": true, "phase": "complete", "total": 3})") << QVariant(0.0)
            << QVariant("Scanning library…") << empty << true;
        QTest::newRow("phase compared exactly")
            << QByteArray(R"({"scanning": true, "phase": "Processing", "total": 3})") << QVariant(0.0)
            << QVariant("Scanning library…") << empty << true;
        QTest::newRow("scanning without a phase")
            << QByteArray(R"({"scanning": true})") << QVariant(0.0) << QVariant("Scanning library…") << empty << true;

        QTest::newRow("complete, one movie")
            << QByteArray(R"({"phase": "complete", "total": 1})") << QVariant(1.0) << QVariant("Scan complete • 1 movie")
            << QVariant("1 scanned • 0 unchanged") << false;
        // Progress for a finished scan is 1.0 only with a total above 0. The scanned and unchanged
        // parts appear even at 0, unlike the parts that follow them in a longer summary.
        QTest::newRow("complete, nothing found")
            << QByteArray(R"({"phase": "complete", "total": 0})") << QVariant(0.0) << QVariant("Scan complete • 0 movies")
            << QVariant("0 scanned • 0 unchanged") << false;
        // Fixes the order of the parts and the singular "1 folder". The numbers are shown as
        // given: 236, 3 and 2 make 241, and they are not reconciled with the total of 240.
        QTest::newRow("complete, every part")
            << QByteArray(R"({"phase": "complete", "total": 240, "unchanged": 236, "added": 3, "updated": 2,)"
                R"( "removed": 1, "unavailableRoots": ["/mnt/usb"]})")
            << QVariant(1.0) << QVariant("Scan complete • 240 movies")
            << QVariant("240 scanned • 236 unchanged • 3 added • 2 updated • 1 removed • 1 folder unavailable") << false;
        QTest::newRow("complete, two folders unavailable")
            << QByteArray(R"({"phase": "complete", "total": 2, "unchanged": 2, "unavailableRoots": ["/a", "/b"]})")
            << QVariant(1.0) << QVariant("Scan complete • 2 movies")
            << QVariant("2 scanned • 2 unchanged • 2 folders unavailable") << false;
        // Added and removed appear only when above 0, so -5 and 0 are both left out. Unchanged is
        // written in any case, even as -1.
        QTest::newRow("complete, negative counts left out")
            << QByteArray(R"({"phase": "complete", "total": 4, "unchanged": -1, "added": -5, "removed": 0})")
            << QVariant(1.0) << QVariant("Scan complete • 4 movies") << QVariant("4 scanned • -1 unchanged") << false;
        QTest::newRow("complete, absurd total")
            << QByteArray(R"({"phase": "complete", "total": -1e300})") << QVariant(0.0)
            << QVariant("Scan complete • -2147483648 movies") << QVariant("-2147483648 scanned • 0 unchanged") << false;
        // Progress is kept, so a bar would stay where the cancelled scan left it, while both texts
        // are replaced.
        QTest::newRow("cancelled") << QByteArray(R"({"phase": "cancelled", "total": 9})") << keep
                                   << QVariant("Scan cancelled") << QVariant("Existing library index kept unchanged.")
                                   << false;
        QTest::newRow("error with text") << QByteArray(R"({"phase": "error", "lastError": "disk full"})") << keep
                                         << QVariant("Scan error: disk full") << keep << false;
        // Presence decides, not content: an empty error still gives the "Scan error: " form. A
        // missing error, or one of the wrong type, which the parser reads as missing, gives "Scan
        // failed".
        QTest::newRow("error with empty text") << QByteArray(R"({"phase": "error", "lastError": ""})") << keep
                                               << QVariant("Scan error: ") << keep << false;
        QTest::newRow("error without text") << QByteArray(R"({"phase": "error"})") << keep << QVariant("Scan failed")
                                            << keep << false;
        QTest::newRow("error text of the wrong type") << QByteArray(R"({"phase": "error", "lastError": 3})") << keep
                                                      << QVariant("Scan failed") << keep << false;
        QTest::newRow("idle") << QByteArray(R"({"phase": "idle", "total": 5})") << keep << keep << keep << false;
        // A phase that isn't known behaves like idle and changes nothing on display, so a new
        // phase name from the server does no more than leave the old texts standing.
        QTest::newRow("unknown phase") << QByteArray(R"({"phase": "paused"})") << keep << keep << keep << false;
    }

    void phaseTexts()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, progress);
        QFETCH(QVariant, progressText);
        QFETCH(QVariant, summary);
        QFETCH(bool, serverLine);
        const ScanPhaseTexts texts = scanPhaseTexts(parsed(json));
        QCOMPARE(orKeep(texts.progress), progress);
        QCOMPARE(orKeep(texts.progressText), progressText);
        QCOMPARE(orKeep(texts.completionSummary), summary);
        // In this table the flag is true in exactly the rows where scanning is true; texts of a
        // finished, cancelled or failed scan don't carry it.
        QCOMPARE(texts.progressIsServerLine, serverLine);
    }
};

ONDREL_TEST_MAIN(TestScanStatus)
#include "tst_ScanStatus.moc"
