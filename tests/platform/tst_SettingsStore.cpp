#include "platform/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>

using ondrel::platform::SettingsStore;

class TestSettingsStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString writeFile(const QByteArray &content)
    {
        static int counter = 0;
        const QString path = m_dir.filePath(QStringLiteral("store-%1.json").arg(++counter));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

private slots:
    void valuesKeepTheirTypeAcrossAWrite_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expectedType");
        QTest::newRow("true") << QVariant(true) << int(QMetaType::Bool);
        QTest::newRow("false") << QVariant(false) << int(QMetaType::Bool);
        QTest::newRow("integer") << QVariant(45) << int(QMetaType::LongLong);
        QTest::newRow("negative") << QVariant(-5) << int(QMetaType::LongLong);
        QTest::newRow("string") << QVariant(QStringLiteral("auto")) << int(QMetaType::QString);
        QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("/a"), QStringLiteral("/b c")})
                                     << int(QMetaType::QVariantList);
        QTest::newRow("date") << QVariant(QDateTime(QDate(2026, 12, 17), QTime(19, 0, 0, 250), Qt::UTC))
                              << int(QMetaType::QDateTime);
        QTest::newRow("bytes") << QVariant(QByteArray("[{\"id\":\"x\"}]\0\xff", 14)) << int(QMetaType::QByteArray);
    }

    void valuesKeepTheirTypeAcrossAWrite()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expectedType);
        const QString path = m_dir.filePath(QStringLiteral("roundtrip.json"));
        QFile::remove(path);
        {
            SettingsStore store(path);
            store.set("Key", value);
            store.sync();
            QVERIFY(!store.hasWriteError());
        }
        // A fresh reader in another process sees the file, not the cache: parse it directly.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QSettings::SettingsMap map;
        QVERIFY(SettingsStore::deserialize(file.readAll(), map));
        const QVariant read = map.value(QStringLiteral("Key"));
        QCOMPARE(read.typeId(), expectedType);
        if (expectedType == QMetaType::QVariantList)
            QCOMPARE(read.toStringList(), value.toStringList());
        else if (expectedType == QMetaType::LongLong)
            QCOMPARE(read.toLongLong(), value.toLongLong());
        else
            QCOMPARE(read, value);
    }

    void datesAndBytesAreTaggedInTheFile()
    {
        QSettings::SettingsMap map;
        map.insert(QStringLiteral("When"), QDateTime(QDate(2026, 12, 17), QTime(19, 0), Qt::UTC));
        map.insert(QStringLiteral("Blob"), QByteArray("hi"));
        const QJsonObject object = QJsonDocument::fromJson(SettingsStore::serialize(map)).object();
        QCOMPARE(object.value("When").toObject().value("$date").toString(), QStringLiteral("2026-12-17T19:00:00.000Z"));
        QCOMPARE(object.value("Blob").toObject().value("$data").toString(), QStringLiteral("aGk="));
    }

    void typedReads_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("boolValue");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<QVariant>("string");     // invalid: none
        QTest::addColumn<QVariant>("stringList"); // invalid: none
        QTest::addColumn<bool>("isDate");
        QTest::newRow("absent") << "Missing" << false << qint64(0) << QVariant() << QVariant() << false;
        QTest::newRow("boolean") << "Bool" << true << qint64(1) << QVariant() << QVariant() << false;
        QTest::newRow("boolean as text") << "BoolText" << true << qint64(0) << QVariant("true") << QVariant() << false;
        QTest::newRow("number") << "Number" << true << qint64(45) << QVariant("45") << QVariant() << false;
        QTest::newRow("negative") << "Negative" << true << qint64(-5) << QVariant("-5") << QVariant() << false;
        QTest::newRow("text") << "Text" << false << qint64(0) << QVariant("medium") << QVariant() << false;
        QTest::newRow("strings") << "Folders" << false << qint64(0) << QVariant()
                                 << QVariant(QStringList{"/movies", "/more"}) << false;
        QTest::newRow("mixed list") << "Mixed" << false << qint64(0) << QVariant() << QVariant() << false;
        QTest::newRow("date") << "Date" << false << qint64(0) << QVariant() << QVariant() << true;
        QTest::newRow("broken date") << "BadDate" << false << qint64(0) << QVariant() << QVariant() << false;
    }

    void typedReads()
    {
        QFETCH(QString, key);
        QFETCH(bool, boolValue);
        QFETCH(qint64, integer);
        QFETCH(QVariant, string);
        QFETCH(QVariant, stringList);
        QFETCH(bool, isDate);
        static const QString path = writeFile(R"({
            "Bool": true, "BoolText": "true", "Number": 45, "Negative": -5, "Text": "medium",
            "Folders": ["/movies", "/more"], "Mixed": ["/movies", 1],
            "Date": {"$date": "2026-12-17T19:00:00.000Z"}, "BadDate": {"$date": "soon"}
        })");
        SettingsStore store(path);
        QCOMPARE(store.boolValue(key), boolValue);
        QCOMPARE(store.integer(key), integer);
        QCOMPARE(store.string(key).has_value(), string.isValid());
        if (string.isValid())
            QCOMPARE(*store.string(key), string.toString());
        QCOMPARE(store.stringList(key).has_value(), stringList.isValid());
        if (stringList.isValid())
            QCOMPARE(*store.stringList(key), stringList.toStringList());
        QCOMPARE(store.date(key).has_value(), isDate);
        if (isDate)
            QCOMPARE(*store.date(key), QDateTime(QDate(2026, 12, 17), QTime(19, 0), Qt::UTC));
    }

    // A file edited by hand may hold any number; none is converted to an integer out of range.
    void numbersBeyondAnIntegerArePinned_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<qint64>("integer");
        QTest::addColumn<int>("storedType");
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        constexpr qint64 least = std::numeric_limits<qint64>::min();
        QTest::newRow("1e19") << QByteArray("1e19") << most << int(QMetaType::Double);
        QTest::newRow("-1e19") << QByteArray("-1e19") << least << int(QMetaType::Double);
        QTest::newRow("1e308") << QByteArray("1e308") << most << int(QMetaType::Double);
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << most << int(QMetaType::Double);
        QTest::newRow("largest integer") << QByteArray("9223372036854775807") << most << int(QMetaType::LongLong);
        QTest::newRow("smallest integer") << QByteArray("-9223372036854775808") << least << int(QMetaType::LongLong);
        QTest::newRow("whole in exponent form") << QByteArray("4.5e1") << qint64(45) << int(QMetaType::LongLong);
        QTest::newRow("fraction") << QByteArray("-4.75") << qint64(-4) << int(QMetaType::Double);
    }

    void numbersBeyondAnIntegerArePinned()
    {
        QFETCH(QByteArray, number);
        QFETCH(qint64, integer);
        QFETCH(int, storedType);
        SettingsStore store(writeFile("{\"OndrelStreamingStartupBufferSeconds\": " + number + "}"));
        QCOMPARE(store.object("OndrelStreamingStartupBufferSeconds").typeId(), storedType);
        QCOMPARE(store.integer("OndrelStreamingStartupBufferSeconds"), integer);
    }

    void brokenFileReadsAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{oops");
        QTest::newRow("array") << QByteArray("[1, 2]");
        QTest::newRow("empty") << QByteArray("");
    }

    void brokenFileReadsAsEmpty()
    {
        QFETCH(QByteArray, content);
        SettingsStore store(writeFile(content));
        QVERIFY(store.keys().isEmpty());
        QVERIFY(!store.contains("Anything"));
    }

    void removeDropsTheKeyFromTheFile()
    {
        const QString path = writeFile(R"({"Keep": 1, "Drop": "x"})");
        {
            SettingsStore store(path);
            store.remove("Drop");
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QSettings::SettingsMap map;
        QVERIFY(SettingsStore::deserialize(file.readAll(), map));
        QCOMPARE(map.keys(), QStringList{"Keep"});
    }
};

ONDREL_TEST_MAIN(TestSettingsStore)
#include "tst_SettingsStore.moc"
