/*
 * Checks how a raw log buffer is cut down to its last 80 lines as text, and how several such tails
 * are merged into one message. Each test is a table of inputs and exact expected strings, so a
 * change to line counting, decoding or separators shows up as a failing named row.
 */
#include "formats/LogTail.h"
#include "support/TestEnvironment.h"

using ondrel::formats::joinedLogTails;
using ondrel::formats::logTail;

namespace {

// "line 1\n" … "line N\n".
QByteArray numberedLines(int first, int last)
{
    QByteArray text;
    // Both ends are inclusive, and every line gets a newline, so callers chop one byte for an
    // unterminated last line.
    for (int line = first; line <= last; ++line)
        text += "line " + QByteArray::number(line) + '\n';
    return text;
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, so the names must
// stay paired.
class TestLogTail : public QObject {
    Q_OBJECT

private slots:
    void keepsTheLastEightyLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("startsInsideLine");
        QTest::addColumn<QString>("tail");

        QTest::newRow("empty") << QByteArray() << false << QString();
        QTest::newRow("one line without newline") << QByteArray("ready") << false << "ready";
        // The empty piece after the last newline is one of the 80.
        QTest::newRow("100 lines ending with a newline")
            << numberedLines(1, 100) << false << QString::fromLatin1(numberedLines(22, 100));
        // Without the final newline there is no empty piece, so exactly 80 pieces remain and
        // nothing is dropped.
        QTest::newRow("80 lines without a last newline")
            << numberedLines(1, 80).chopped(1) << false << QString::fromLatin1(numberedLines(1, 80).chopped(1));
        QTest::newRow("blank lines stay") << QByteArray("\n\n") << false << "\n\n";
        // All 100 repeats come back, although counting each \n would have cut them to 80 pieces.
        QTest::newRow("CR LF does not end a line")
            << QByteArray("a\r\n").repeated(100) << false << QString::fromLatin1(QByteArray("a\r\n").repeated(100));
        QTest::newRow("stray byte becomes a replacement character")
            << QByteArray("ffmpeg \xff frame\nserver ready\n") << false
            << QStringLiteral("ffmpeg \uFFFD frame\nserver ready\n");
        QTest::newRow("partial first line left out")
            << QByteArray("tail of a cut line\nwhole line\n") << true << "whole line\n";
        // \xa9 is a UTF-8 continuation byte; it goes with the partial line, so no replacement
        // character appears.
        QTest::newRow("cut inside a character")
            << QByteArray("\xa9 cut\nnext\n") << true << "next\n";
        // With no newline to skip to, the cut line is kept rather than returning nothing.
        QTest::newRow("window of one cut line") << QByteArray("no line end") << true << "no line end";
    }

    void keepsTheLastEightyLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, startsInsideLine);
        QFETCH(QString, tail);
        QCOMPARE(logTail(bytes, startsInsideLine), tail);
    }

    void joinsTheTailsThatHaveText_data()
    {
        QTest::addColumn<QStringList>("tails");
        QTest::addColumn<QString>("text");
        QTest::newRow("both empty") << QStringList{"", ""} << "No recent log output.";
        QTest::newRow("gateway only") << QStringList{"", "caddy up"} << "caddy up";
        QTest::newRow("server only") << QStringList{"server up\n", ""} << "server up\n";
        QTest::newRow("both, server first") << QStringList{"server up", "caddy up"} << "server up\n\ncaddy up";
        // The tail's own newline plus the two-newline separator gives three.
        QTest::newRow("blank tail is not empty") << QStringList{"\n", "caddy up"} << "\n\n\ncaddy up";
    }

    void joinsTheTailsThatHaveText()
    {
        QFETCH(QStringList, tails);
        QFETCH(QString, text);
        QCOMPARE(joinedLogTails(tails), text);
    }
};

ONDREL_TEST_MAIN(TestLogTail)
#include "tst_LogTail.moc"
