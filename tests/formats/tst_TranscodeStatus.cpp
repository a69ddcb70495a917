/*
 * Checks the one-line text transcodeStatusText makes from the bytes of a status file. A whole
 * number of active streams above zero leads to a line about the first stream, or to a count when
 * the streams cannot be used; otherwise the last attempt is described, and failing that the text
 * is "Idle". Missing values get a default or are left out, and the parts are joined with " · ".
 */
#include "formats/TranscodeStatus.h"
#include "support/TestEnvironment.h"

using ondrel::formats::transcodeStatusText;

class TestTranscodeStatus : public QObject {
    Q_OBJECT

private slots:
    void describesWhatRunsOrLastRan_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        QTest::newRow("missing file") << QByteArray() << "Idle";
        QTest::newRow("not JSON") << QByteArray("active: 1") << "Idle";
        QTest::newRow("not an object") << QByteArray(R"([{"active": 1}])") << "Idle";
        QTest::newRow("empty object") << QByteArray("{}") << "Idle";

        // Title, quality and encoder have defaults; the bitrate has none and is left out.
        QTest::newRow("stream without keys") << QByteArray(R"({"active": 2, "streams": [{}]})")
                                             << "Movie · Reduced · VideoToolbox";
        QTest::newRow("stream with a bitrate") << QByteArray(R"({"active": 2, "streams": [{"bitrate": "4 Mbps"}]})")
                                               << "Movie · Reduced · 4 Mbps · VideoToolbox";
        // Quality gets a capital at the start of each word and lower case for the rest; title,
        // bitrate and encoder pass through as written.
        QTest::newRow("full stream, first one only")
            << QByteArray(R"({"active": 2, "streams": [{"title": "Heat", "quality": "hIGH quality", "bitrate": "8 Mbps",)"
                          R"( "encoder": "x264"}, {"title": "Alien"}]})")
            << "Heat · High Quality · 8 Mbps · x264";
        QTest::newRow("empty title kept") << QByteArray(R"({"active": 1, "streams": [{"title": ""}]})")
                                          << " · Reduced · VideoToolbox";
        QTest::newRow("count with top-level quality") << QByteArray(R"({"active": 1, "quality": "medium"})")
                                                      << "1 active · Medium";
        QTest::newRow("count without quality") << QByteArray(R"({"active": 3, "streams": []})") << "3 active · Reduced";
        // One entry that is not an object spoils the whole array, even after a usable first
        // stream, so the text falls back to the count and the top-level quality.
        QTest::newRow("streams holding a non-object")
            << QByteArray(R"({"active": 1, "streams": [{"title": "Heat"}, 5], "quality": "low"})") << "1 active · Low";
        QTest::newRow("active written as a whole double") << QByteArray(R"({"active": 1.0, "quality": "low"})")
                                                          << "1 active · Low";

        QTest::newRow("attempt with only an error")
            << QByteArray(R"({"active": 0, "lastAttempt": {"error": "x"}})") << "Last attempt · x";
        QTest::newRow("resolved quality wins")
            << QByteArray(R"({"active": 0, "lastAttempt": {"requestedQuality": "low", "resolvedQuality": "medium"}})")
            << "Last attempt · Medium";
        // The resolved quality is chosen because it is there, not because it has text. Being
        // empty, it is then left out, and "low" does not appear.
        QTest::newRow("empty resolved quality hides the requested one")
            << QByteArray(R"({"lastAttempt": {"requestedQuality": "low", "resolvedQuality": ""}})") << "Last attempt";
        QTest::newRow("requested quality when none resolved")
            << QByteArray(R"({"lastAttempt": {"requestedQuality": "low"}})") << "Last attempt · Low";
        QTest::newRow("every part of an attempt")
            << QByteArray(R"({"lastAttempt": {"phase": "Failed", "requestedQuality": "low", "encoder": "x264",)"
                          R"( "error": "exit 1", "detail": "no space"}})")
            << "Failed · Low · x264 · exit 1 · no space";
        // The first part stays even when empty, so the text opens with the separator; a later part
        // such as detail is dropped when empty.
        QTest::newRow("empty phase kept as first part")
            << QByteArray(R"({"lastAttempt": {"phase": "", "error": "x", "detail": ""}})") << " · x";
        QTest::newRow("empty attempt") << QByteArray(R"({"active": 0, "lastAttempt": {}})") << "Idle";
        QTest::newRow("attempt not an object") << QByteArray(R"({"lastAttempt": "Failed"})") << "Idle";
        // A "2" in quotes is not taken as a number, so the status counts as not active.
        QTest::newRow("active as a string uses the attempt")
            << QByteArray(R"({"active": "2", "quality": "low", "lastAttempt": {"phase": "Started"}})") << "Started";
        QTest::newRow("fractional active uses the attempt")
            << QByteArray(R"({"active": 1.5, "lastAttempt": {"phase": "Started"}})") << "Started";
    }

    void describesWhatRunsOrLastRan()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(transcodeStatusText(bytes), text);
    }
};

ONDREL_TEST_MAIN(TestTranscodeStatus)
#include "tst_TranscodeStatus.moc"
