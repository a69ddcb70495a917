/*
 * Checks how parseTechnicalDetails turns the text FFmpeg prints about a film into a codec, a
 * resolution and a quality label. One table holds outputs that name a video stream, with the three
 * texts expected; the other holds outputs that must give no result. Qt Test runs a _data function
 * first and then its namesake once per row, so column names and types must match the QFETCH calls.
 * Expected resolutions use the sign × where the input has the letter x.
 */
#include "formats/TechnicalInfo.h"
#include "support/TestEnvironment.h"

using namespace ondrel::formats;

namespace {

// What FFmpeg prints around the stream lines of a typical file.
QByteArray aroundStreams(const QByteArray &streamLines)
{
    // The text around the streams holds no "Video:" marker, so a result can come only from
    // streamLines. Those must end in their own line break, because the closing message is joined
    // straight on.
    return "Input #0, matroska,webm, from 'file:/media/films/Heat.mkv':\n"
           "  Metadata:\n"
           "    title           : Heat\n"
           "  Duration: 02:50:12.34, start: 0.000000, bitrate: 8000 kb/s\n"
           + streamLines
           + "At least one output file must be specified\n";
}

} // namespace

class TestTechnicalInfo : public QObject {
    Q_OBJECT

private slots:
    // Quality follows the height alone, by the highest step reached: 2160, 1440, 1080 or 720. So
    // 1920x800 is 720p, and below 720 the label is the height itself, as in 352p.
    void readsTheFirstVideoLine_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QString>("quality");

        QTest::newRow("h264 1080p")
            << aroundStreams("  Stream #0:0(eng): Video: h264 (High), yuv420p(progressive), 1920x1080 [SAR 1:1 DAR 16:9], "
                             "23.98 fps, 23.98 tbr, 1k tbn (default)\n")
            << "h264 (High)" << "1920×1080" << "1080p";
        QTest::newRow("hevc 2160p")
            << aroundStreams("  Stream #0:0: Video: hevc (Main 10), yuv420p10le(tv), 3840x2160, 24 fps\n")
            << "hevc (Main 10)" << "3840×2160" << "4K / 2160p";
        QTest::newRow("wide 1080p is 720p by height")
            << aroundStreams("  Stream #0:0: Video: h264, yuv420p, 1920x800, 24 fps\n") << "h264" << "1920×800" << "720p";
        QTest::newRow("small frame") << aroundStreams("  Stream #0:0: Video: mpeg4, yuv420p, 640x352, 25 fps\n")
                                     << "mpeg4" << "640×352" << "352p";
        QTest::newRow("1440p") << aroundStreams("    Stream #0:0: Video: av1 (Main), yuv420p, 2560x1440, 30 fps\n")
                               << "av1 (Main)" << "2560×1440" << "1440p";
        QTest::newRow("just under 1440") << QByteArray("Video: vp9, 2560x1439\n") << "vp9" << "2560×1439" << "1080p";
        QTest::newRow("tall 8K") << QByteArray("Video: hevc, 7680x4320\n") << "hevc" << "7680×4320" << "4K / 2160p";
        QTest::newRow("no frame size") << aroundStreams("  Stream #0:0: Video: vp9, yuv420p\n") << "vp9" << "Unknown"
                                       << "Unknown";
        QTest::newRow("zero height") << QByteArray("Video: rawvideo, 640x000\n") << "rawvideo" << "640×000" << "Unknown";
        QTest::newRow("leading zeros kept") << QByteArray("Video: h264, 01920x00720\n") << "h264" << "01920×00720"
                                            << "720p";
        // Five digits still match in the row above, six do not. The match may not start inside a
        // longer number either, or 23456x1080 would be found here.
        QTest::newRow("six digits do not match") << QByteArray("Video: h264, 123456x1080\n") << "h264" << "Unknown"
                                                 << "Unknown";
        QTest::newRow("two digits do not match") << QByteArray("Video: h264, 1920x99\n") << "h264" << "Unknown"
                                                 << "Unknown";
        QTest::newRow("codec tag is no frame size")
            << QByteArray("Video: h264 (avc1 / 0x31637661), yuv420p, 1280x720\n") << "h264 (avc1 / 0x31637661)"
            << "1280×720" << "720p";
        // The line still counts as a video line and gives its frame size, but the codec is read
        // only when a space follows the colon.
        QTest::newRow("no space after the colon")
            << QByteArray("Stream #0:0: Video:h264, 1280x720\n") << "Unknown" << "1280×720" << "720p";
        QTest::newRow("frame size before the marker")
            << QByteArray("1280x720 Video: x\n") << "x" << "1280×720" << "720p";
        // Empty pieces between commas are skipped, which leaves nothing to name a codec. In the
        // next row the first piece holds a tab and a space, so it counts as a piece and is trimmed
        // to an empty codec.
        QTest::newRow("only commas after the marker") << QByteArray("Video: ,,,\n") << "Unknown" << "Unknown"
                                                      << "Unknown";
        QTest::newRow("blank first piece") << QByteArray("Video: \t , 1280x720\n") << "" << "1280×720" << "720p";
        QTest::newRow("tabs trimmed") << QByteArray("Video: \th264\t, 1280x720\n") << "h264" << "1280×720" << "720p";
        QTest::newRow("first video line wins")
            << aroundStreams("  Stream #0:0: Video: h264, 1280x720\n  Stream #0:2: Video: mjpeg, 3840x2160\n") << "h264"
            << "1280×720" << "720p";
        // The first line with the marker is taken wherever the marker stands in it, so a tag
        // printed ahead of the streams decides the result.
        QTest::newRow("metadata line holding the marker")
            << QByteArray("    comment         : Video: remastered 1024x576 edition\n"
                          "  Stream #0:0: Video: h264, 1920x1080\n")
            << "remastered 1024x576 edition" << "1024×576" << "576p";
        QTest::newRow("carriage return kept in the line")
            << QByteArray("Video: h264, 1280x720\r\n") << "h264" << "1280×720" << "720p";
    }

    void readsTheFirstVideoLine()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, codec);
        QFETCH(QString, resolution);
        QFETCH(QString, quality);
        const std::optional<TechnicalDetails> details = parseTechnicalDetails(output);
        // QVERIFY leaves the function when it fails, so an empty optional is not dereferenced
        // below.
        QVERIFY(details);
        QCOMPARE(details->codec, codec);
        QCOMPARE(details->resolution, resolution);
        QCOMPARE(details->quality, quality);
    }

    void nothingWithoutAVideoLine_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("audio only") << aroundStreams("  Stream #0:0: Audio: flac, 44100 Hz, stereo, s16\n");
        QTest::newRow("missing file") << QByteArray("file:/nowhere.mkv: No such file or directory\n");
        QTest::newRow("marker in another case") << QByteArray("video: h264, 1920x1080\n");
        // The bytes ff and fe cannot occur in UTF-8. Output that does not decode gives no result
        // at all, though its video line is readable.
        QTest::newRow("not UTF-8") << QByteArray("Stream #0:0: Video: h264, 1920x1080 \xff\xfe\n");
        QTest::newRow("cut inside a character") << QByteArray("Video: h264, 1920x1080 \xc3");
    }

    void nothingWithoutAVideoLine()
    {
        QFETCH(QByteArray, output);
        QVERIFY(!parseTechnicalDetails(output));
    }
};

ONDREL_TEST_MAIN(TestTechnicalInfo)
#include "tst_TechnicalInfo.moc"
