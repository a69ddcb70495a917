#include "formats/UpdateFeed.h"
#include "support/TestEnvironment.h"

using ondrel::formats::updateStatusForReply;

namespace {

const QString invalid = QStringLiteral("Update feed returned an invalid response.");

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
        QTest::newRow("older version is reported too")
            << QByteArray(R"({"version": "0.9"})") << QStringLiteral("1.2.3") << QStringLiteral("Ondrel 0.9 is available.");
        QTest::newRow("letter case differs") << QByteArray(R"({"version": "1.2.3-RC1"})") << QStringLiteral("1.2.3-rc1")
                                             << QStringLiteral("Ondrel 1.2.3-RC1 is available.");
        QTest::newRow("trailing .0 differs") << QByteArray(R"({"version": "1.2.0"})") << QStringLiteral("1.2")
                                             << QStringLiteral("Ondrel 1.2.0 is available.");
        QTest::newRow("spaces are part of the version")
            << QByteArray(R"({"version": " 1.2.3"})") << QStringLiteral("1.2.3") << QStringLiteral("Ondrel  1.2.3 is available.");
        QTest::newRow("empty version string") << QByteArray(R"({"version": ""})") << QStringLiteral("1.2.3")
                                              << QStringLiteral("Ondrel  is available.");
        QTest::newRow("other members ignored")
            << QByteArray(R"({"notes": "x", "version": "2.0", "url": 5})") << QStringLiteral("2.0")
            << QStringLiteral("Ondrel 2.0 is up to date.");
        QTest::newRow("non-ASCII version") << QByteArray(R"({"version": "2.0 \u00e9t\u00e9"})") << QStringLiteral("1.0")
                                           << QStringLiteral("Ondrel 2.0 été is available.");
        QTest::newRow("version a number") << QByteArray(R"({"version": 2})") << QStringLiteral("2") << invalid;
        QTest::newRow("version null") << QByteArray(R"({"version": null})") << QStringLiteral("1.0") << invalid;
        QTest::newRow("version a list") << QByteArray(R"({"version": ["1.0"]})") << QStringLiteral("1.0") << invalid;
        QTest::newRow("version missing") << QByteArray(R"({"latest": "1.0"})") << QStringLiteral("1.0") << invalid;
        QTest::newRow("an array") << QByteArray(R"([{"version": "1.0"}])") << QStringLiteral("1.0") << invalid;
        QTest::newRow("a bare string") << QByteArray(R"("1.0")") << QStringLiteral("1.0") << invalid;
        QTest::newRow("HTML page") << QByteArray("<html><body>502 Bad Gateway</body></html>")
                                   << QStringLiteral("1.0") << invalid;
        QTest::newRow("empty body") << QByteArray() << QStringLiteral("1.0") << invalid;
        QTest::newRow("JSON cut short") << QByteArray(R"({"version": "1.0")") << QStringLiteral("1.0") << invalid;
        QTest::newRow("object followed by text") << QByteArray(R"({"version": "1.0"} trailing)")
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
