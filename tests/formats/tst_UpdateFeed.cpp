/*
 * Checks the sentence updateStatusForReply gives for a feed reply and the running version. The
 * version in the reply must be short and plain; if its text equals the running one the answer is
 * up to date, otherwise it is announced as available. Replies that are too large or name an
 * unsuitable version give one fixed message, so the caller has a text to show in either case.
 */
#include "formats/UpdateFeed.h"
#include "support/TestEnvironment.h"

using ondrel::formats::updateStatusForReply;

namespace {

const QString invalid = QStringLiteral("Update feed returned an invalid response.");

// A reply naming `version`, written as it stands in the JSON text, with a "notes" member of
// `notes` bytes when there are any.
QByteArray feedReply(const QByteArray &version, qsizetype notes = 0)
{
    // The version goes in unescaped, so a quote or backslash in the argument would change the
    // JSON.
    QByteArray reply = "{\"version\": \"" + version + '"';
    if (notes > 0)
        reply += ", \"notes\": \"" + QByteArray(notes, 'x') + '"';
    return reply + '}';
}

} // namespace

class TestUpdateFeed : public QObject {
    Q_OBJECT

private slots:
    void readsTheFeedReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("expected");

        QTest::newRow("same version") << QByteArray(R"({"version": "1.2.3"})") << QStringLiteral("1.2.3")
                                      << QStringLiteral("Ondrel 1.2.3 is up to date.");
        QTest::newRow("newer version") << QByteArray(R"({"version": "1.3.0"})") << QStringLiteral("1.2.3")
                                       << QStringLiteral("Ondrel 1.3.0 is available.");
        // Versions are compared as text and not by order, so 0.9 is offered to a running 1.2.3.
        QTest::newRow("older version is reported too")
            << QByteArray(R"({"version": "0.9"})") << QStringLiteral("1.2.3") << QStringLiteral("Ondrel 0.9 is available.");
        QTest::newRow("letter case differs") << QByteArray(R"({"version": "1.2.3-RC1"})") << QStringLiteral("1.2.3-rc1")
                                             << QStringLiteral("Ondrel 1.2.3-RC1 is available.");
        QTest::newRow("trailing .0 differs") << QByteArray(R"({"version": "1.2.0"})") << QStringLiteral("1.2")
                                             << QStringLiteral("Ondrel 1.2.0 is available.");
        QTest::newRow("build and pre-release marks") << QByteArray(R"({"version": "2.0.0-beta_2+build.7"})")
                                                     << QStringLiteral("1.2.3")
                                                     << QStringLiteral("Ondrel 2.0.0-beta_2+build.7 is available.");
        // 64 characters is the longest version accepted; the row after it has 65.
        const QString longest(64, u'9');
        QTest::newRow("longest version shown") << feedReply(longest.toLatin1()) << QStringLiteral("1.0")
                                               << QStringLiteral("Ondrel ") + longest + QStringLiteral(" is available.");
        // What the feed names goes on screen: anything but a plain version is not shown.
        QTest::newRow("version a character too long") << feedReply(QByteArray(65, '9')) << QStringLiteral("1.0")
                                                      << invalid;
        QTest::newRow("version of 8 MB") << feedReply(QByteArray(8 << 20, '9')) << QStringLiteral("1.0") << invalid;
        QTest::newRow("a space in the version")
            << QByteArray(R"({"version": " 1.2.3"})") << QStringLiteral("1.2.3") << invalid;
        QTest::newRow("empty version string") << QByteArray(R"({"version": ""})") << QStringLiteral("1.2.3") << invalid;
        // The raw string keeps \n as a JSON escape. The parser turns it into a real line break,
        // which would start a second line on screen.
        QTest::newRow("line break in the version")
            << QByteArray(R"({"version": "2.0\nPlease reinstall"})") << QStringLiteral("1.0") << invalid;
        QTest::newRow("markup in the version") << QByteArray(R"({"version": "<b>2.0</b>"})") << QStringLiteral("1.0")
                                               << invalid;
        // U+202E makes the text after it run from right to left, which would garble the rest of
        // the sentence.
        QTest::newRow("direction override in the version")
            << QByteArray(R"({"version": "2.0\u202e"})") << QStringLiteral("1.0") << invalid;
        // With 2.0 as the running version, a comparison that stopped at the NUL would find the two
        // equal and report up to date.
        QTest::newRow("NUL in the version") << QByteArray(R"({"version": "2.0\u0000"})") << QStringLiteral("2.0")
                                            << invalid;
        // The reply is one small object: past a mebibyte it is not read, whatever it holds.
        const qsizetype unpadded = feedReply("2.0", 1).size() - 1;
        // unpadded is the length around the notes, 31 bytes. It is measured with one byte of
        // notes, since with none the member would be left out. So 1048576 - 31 = 1048545 bytes of
        // notes make a reply of exactly one mebibyte.
        QTest::newRow("reply at the size limit") << feedReply("2.0", (1 << 20) - unpadded) << QStringLiteral("1.0")
                                                 << QStringLiteral("Ondrel 2.0 is available.");
        QTest::newRow("reply a byte past the size limit") << feedReply("2.0", (1 << 20) - unpadded + 1)
                                                          << QStringLiteral("1.0") << invalid;
    }

    void readsTheFeedReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, running);
        QFETCH(QString, expected);
        QCOMPARE(updateStatusForReply(body, running), expected);
    }
};

ONDREL_TEST_MAIN(TestUpdateFeed)
#include "tst_UpdateFeed.moc"
