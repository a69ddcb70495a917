/*
 * Checks the three functions that deal with the backend's JSON configuration. mergeBackendConfig
 * lays the application's settings over the bytes of an existing file,
 * externalFolderFromBackendConfig reads one value back, and keepDefinedBackendConfigKeys filters a
 * restored file down to the known keys. Each takes bytes and keeps no state between calls here, so
 * a test passes text in and parses what comes out. Unusable input counts as an empty file and does
 * not stop the merge or the filter.
 */
#include "formats/BackendConfig.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ondrel::formats;

namespace {

// The values differ from one another where they can, so that one written under the wrong key
// shows. Tests that need another value change their own copy.
BackendSettings sampleSettings()
{
    BackendSettings settings;
    settings.videoFolders = {QStringLiteral("/media/films"), QStringLiteral("/home/me/Movies")};
    settings.localAccessEnabled = false;
    // One setting feeds two keys, streamingLocalQuality and streamingRemoteQuality.
    settings.streamingQuality = QStringLiteral("medium");
    settings.transcodeStartupBufferSeconds = 45;
    settings.externalFolder = QStringLiteral("/media/external");
    settings.duckDNSDomain = QStringLiteral("home.duckdns.org");
    return settings;
}

// Gives an empty object for broken text and for an array too, so a test that must tell these from
// "{}" has to look at the parse error itself.
QJsonObject parse(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

class TestBackendConfig : public QObject {
    Q_OBJECT

private slots:
    void writesTheApplicationsKeys()
    {
        const QJsonObject config = parse(mergeBackendConfig({}, sampleSettings()));
        QCOMPARE(config.value("videoFolders").toArray(),
                 QJsonArray({QStringLiteral("/media/films"), QStringLiteral("/home/me/Movies")}));
        QCOMPARE(config.value("bindAddress").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(config.value("streamingLocalQuality").toString(), QStringLiteral("medium"));
        QCOMPARE(config.value("streamingRemoteQuality").toString(), QStringLiteral("medium"));
        // The number has to be written as a JSON number, not as text.
        QVERIFY(config.value("transcodeStartupBufferSeconds").isDouble());
        QCOMPARE(config.value("transcodeStartupBufferSeconds").toInteger(), 45);
        QCOMPARE(config.value("externalFolder").toString(), QStringLiteral("/media/external"));
        // toArray() gives an empty array for an absent key as well; the count of 8 below leaves
        // room for this key beside the seven others checked here.
        QCOMPARE(config.value("externalSources").toArray(), QJsonArray());
        QCOMPARE(config.value("duckDNSDomain").toString(), QStringLiteral("home.duckdns.org"));
        // No further key may slip into a file made from nothing.
        QCOMPARE(config.size(), 8);
    }

    void localNetworkAccessBindsAllInterfaces()
    {
        BackendSettings settings = sampleSettings();
        settings.localAccessEnabled = true;
        QCOMPARE(parse(mergeBackendConfig({}, settings)).value("bindAddress").toString(), QStringLiteral("0.0.0.0"));
    }

    void mergesIntoTheExistingFile_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QString>("duckDNSDomain");
        QTest::addColumn<int>("keyCount");
        // The 8 keys of the application plus sessionHours and theme make 10; videoFolders is one
        // of the 8 and is overwritten.
        QTest::newRow("unknown keys survive")
            << QByteArray(R"({"sessionHours": 12, "theme": {"a": [1, 2]}, "videoFolders": ["/old"]})")
            << "home.duckdns.org" << 10;
        // The domain is the one setting that yields to the file: a value already there wins over
        // home.duckdns.org.
        QTest::newRow("existing domain stays") << QByteArray(R"({"duckDNSDomain": "mine.duckdns.org"})")
                                               << "mine.duckdns.org" << 8;
        // Presence of the key decides, not its content: an empty domain is kept and not filled
        // from the settings.
        QTest::newRow("existing empty domain stays") << QByteArray(R"({"duckDNSDomain": ""})") << "" << 8;
        QTest::newRow("old external sources are dropped")
            << QByteArray(R"({"externalSources": [{"name": "nas"}]})") << "home.duckdns.org" << 8;
        QTest::newRow("array is replaced") << QByteArray("[1, 2, 3]") << "home.duckdns.org" << 8;
        // Text cut off in the middle gives no old keys at all, so the result holds the 8 written
        // ones.
        QTest::newRow("broken text is replaced") << QByteArray("{\"videoFolders\": [") << "home.duckdns.org" << 8;
        QTest::newRow("empty file") << QByteArray() << "home.duckdns.org" << 8;
    }

    void mergesIntoTheExistingFile()
    {
        QFETCH(QByteArray, existing);
        QFETCH(QString, duckDNSDomain);
        QFETCH(int, keyCount);
        const QJsonObject config = parse(mergeBackendConfig(existing, sampleSettings()));
        QCOMPARE(config.size(), keyCount);
        QCOMPARE(config.value("duckDNSDomain").toString(), duckDNSDomain);
        QCOMPARE(config.value("externalSources").toArray(), QJsonArray());
        // The settings hold two folders, so in the first row the old list of one has been
        // replaced, not extended.
        QCOMPARE(config.value("videoFolders").toArray().size(), 2);
        // Empty for the array, broken and empty rows, which makes the loop below check nothing for
        // them.
        const QJsonObject before = parse(existing);
        for (const QString &key : {QStringLiteral("sessionHours"), QStringLiteral("theme")}) {
            if (before.contains(key))
                QCOMPARE(config.value(key), before.value(key));
        }
    }

    void outputIsPrettyWithSortedKeys()
    {
        const QByteArray bytes = mergeBackendConfig(R"({"zeta": 1, "alpha": 2})", sampleSettings());
        // A line break, exactly four spaces and a quote: the indentation the key search below
        // relies on.
        QVERIFY(bytes.contains("\n    \""));
        QStringList keysInFileOrder;
        // Finds the top-level keys by indentation. Nested lines start with eight spaces, so their
        // fifth character is a space and not a quote. In the line for "alpha" the opening quote is
        // at 4, the name starts at 5 and the closing quote is at 10, so mid(5, 5) gives alpha.
        for (const QByteArray &line : bytes.split('\n')) {
            if (line.startsWith("    \""))
                keysInFileOrder << QString::fromUtf8(line.mid(5, line.indexOf('"', 5) - 5));
        }
        QStringList sorted = keysInFileOrder;
        sorted.sort();
        QCOMPARE(keysInFileOrder, sorted);
        // Guards against a search that finds nothing, which would count as sorted: 8 written keys
        // plus zeta and alpha.
        QCOMPARE(keysInFileOrder.size(), 10);
    }

    void readsTheExternalFolderBack_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected"); // empty: nothing adopted
        QTest::newRow("path") << QByteArray(R"({"externalFolder": "/media/ext"})") << "/media/ext";
        QTest::newRow("empty") << QByteArray(R"({"externalFolder": ""})") << "";
        QTest::newRow("number") << QByteArray(R"({"externalFolder": 7})") << "";
        QTest::newRow("absent") << QByteArray(R"({"videoFolders": []})") << "";
        QTest::newRow("array") << QByteArray(R"(["externalFolder"])") << "";
        QTest::newRow("broken") << QByteArray("{\"externalFolder\": \"/x") << "";
    }

    void readsTheExternalFolderBack()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        // value_or makes "no value" and an empty text look alike, so the rows expecting "" accept
        // either.
        QCOMPARE(externalFolderFromBackendConfig(content).value_or(QString()), expected);
    }

    // A restored file keeps the keys the file defines, with their values, and nothing else.
    void restoreKeepsOnlyTheDefinedKeys_data()
    {
        QTest::addColumn<QByteArray>("restored");
        QTest::addColumn<QByteArray>("kept");

        // Of the four keys one is defined; the other three go, although their values are well
        // formed.
        QTest::newRow("the update address and the test switches")
            << QByteArray(R"({"duckDNSDomain": "home", "duckDNSUpdateURL": "http://203.0.113.9/collect", )"
                          R"("gatewayLoopbackTest": true, "skipNameLookup": true})")
            << QByteArray(R"({"duckDNSDomain": "home"})");
        // The eight keys the merge writes plus publicIPLookupURL. Several values have types the
        // merge would not write, such as 3 for a quality, to show that the filter goes by name
        // alone.
        const QByteArray everyKey = R"({"videoFolders": ["/m"], "bindAddress": "0.0.0.0", "streamingLocalQuality": "low", )"
                                    R"("streamingRemoteQuality": 3, "transcodeStartupBufferSeconds": "x", )"
                                    R"("externalFolder": "/e", "externalSources": [{"p": 1}], "duckDNSDomain": null, )"
                                    R"("publicIPLookupURL": "https://ip.example/"})";
        QTest::newRow("every defined key, of any type") << everyKey << everyKey;
        QTest::newRow("a key written by a newer backend") << QByteArray(R"({"futureSetting": 1})") << QByteArray("{}");
        // Names are compared with case, so these two count as unknown.
        QTest::newRow("keys differing in case") << QByteArray(R"({"DuckDNSDomain": "x", "bindaddress": "y"})")
                                                << QByteArray("{}");
        QTest::newRow("an array") << QByteArray(R"([{"duckDNSDomain": "home"}])") << QByteArray("{}");
        QTest::newRow("broken text") << QByteArray(R"({"duckDNSDomain": "home")") << QByteArray("{}");
        QTest::newRow("empty") << QByteArray() << QByteArray("{}");
    }

    void restoreKeepsOnlyTheDefinedKeys()
    {
        QFETCH(QByteArray, restored);
        QFETCH(QByteArray, kept);
        const QByteArray result = keepDefinedBackendConfigKeys(restored);
        // Checked apart from parse(), which would turn broken output into an empty object and so
        // match the rows that expect "{}".
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(result, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(document.isObject());
        QCOMPARE(document.object(), parse(kept));
        // Serializing the result again must give the same bytes, which pins the indented form.
        QCOMPARE(result, QJsonDocument(document.object()).toJson(QJsonDocument::Indented));
    }
};

ONDREL_TEST_MAIN(TestBackendConfig)
#include "tst_BackendConfig.moc"
