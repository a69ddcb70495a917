/*
 * These tests run SettingsStore against real files in a temporary directory and then judge the
 * files it leaves behind. Most of them put some content at a path, open a store on it in an inner
 * scope, change a value and let the scope end, so that the store has closed before the file is
 * read. What was written is then parsed with the static deserialize(), without going through a
 * second store. The tests of damaged input also count the copies set aside in the folder, which is
 * why each of their rows works in a folder of its own.
 */
#include "platform/SettingsFile.h"
#include "platform/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

using ondrel::platform::SettingsStore;

class TestSettingsStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The counter is raised before use, so the calls give folder-1, folder-2 and so on. Tests that
    // count files set aside depend on this: a folder shared between rows would show the copies of
    // earlier rows too.
    QString freshFolder()
    {
        static int counter = 0;
        const QString path = m_dir.filePath(QStringLiteral("folder-%1").arg(++counter));
        QDir().mkpath(path);
        return path;
    }

    // QDir::System is needed for the pipe row, because AllEntries alone does not list FIFOs and
    // the copy would seem to be absent.
    static QStringList damagedCopies(const QString &folder)
    {
        return QDir(folder).entryList({QStringLiteral("Ondrel.damaged-*")}, QDir::AllEntries | QDir::System);
    }

    // The QFile is closed by its destructor on return, which flushes the content, so the caller
    // can open a store on the path at once.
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
    // The expected type is the one that comes back from the file, not the one that went in: an int
    // returns as LongLong, and a QStringList as a QVariantList.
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
        // The 250 milliseconds show that the date's text form keeps fractions of a second.
        QTest::newRow("date") << QVariant(QDateTime(QDate(2026, 12, 17), QTime(19, 0, 0, 250), Qt::UTC))
                              << int(QMetaType::QDateTime);
        // The length is given because the bytes hold a null, at which a plain C string would end:
        // 12 bytes of text, the null and 0xff make 14. The last byte is not valid UTF-8, so the
        // value cannot pass through as ordinary text.
        QTest::newRow("bytes") << QVariant(QByteArray("[{\"id\":\"x\"}]\0\xff", 14)) << int(QMetaType::QByteArray);
    }

    void valuesKeepTheirTypeAcrossAWrite()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expectedType);
        const QString path = m_dir.filePath(QStringLiteral("roundtrip.json"));
        // The rows share one path, so the previous row's file is removed and each store starts
        // without one.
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
        // The type is checked before the value, since a date that came back as mere text could
        // otherwise pass after a conversion.
        QCOMPARE(read.typeId(), expectedType);
        // Lists and integers come back in another type than they went in, so both sides are
        // converted to a common one before they are compared.
        if (expectedType == QMetaType::QVariantList)
            QCOMPARE(read.toStringList(), value.toStringList());
        else if (expectedType == QMetaType::LongLong)
            QCOMPARE(read.toLongLong(), value.toLongLong());
        else
            QCOMPARE(read, value);
    }

    // JSON has no type for dates or bytes, so each is written as an object with one tagged member.
    // The date is in UTC with milliseconds, and the two bytes of "hi" become "aGk=" in Base64.
    void datesAndBytesAreTaggedInTheFile()
    {
        QSettings::SettingsMap map;
        map.insert(QStringLiteral("When"), QDateTime(QDate(2026, 12, 17), QTime(19, 0), Qt::UTC));
        map.insert(QStringLiteral("Blob"), QByteArray("hi"));
        const QJsonObject object = QJsonDocument::fromJson(SettingsStore::serialize(map)).object();
        QCOMPARE(object.value("When").toObject().value("$date").toString(), QStringLiteral("2026-12-17T19:00:00.000Z"));
        QCOMPARE(object.value("Blob").toObject().value("$data").toString(), QStringLiteral("aGk="));
    }

    // Every typed reader is asked for every key, so a row states what a value gives when read as
    // each of the wrong types too: false, 0 or no value.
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
        // Text is read as a boolean but not as a number: "true" gives true, yet its integer is 0
        // and not 1.
        QTest::newRow("boolean as text") << "BoolText" << true << qint64(0) << QVariant("true") << QVariant() << false;
        // A number other than zero is true as a boolean, and also reads as text: 45 gives "45".
        QTest::newRow("number") << "Number" << true << qint64(45) << QVariant("45") << QVariant() << false;
        QTest::newRow("negative") << "Negative" << true << qint64(-5) << QVariant("-5") << QVariant() << false;
        QTest::newRow("text") << "Text" << false << qint64(0) << QVariant("medium") << QVariant() << false;
        QTest::newRow("strings") << "Folders" << false << qint64(0) << QVariant()
                                 << QVariant(QStringList{"/movies", "/more"}) << false;
        // One element that is not a string makes the whole list unreadable; the "/movies" before
        // it is not returned alone.
        QTest::newRow("mixed list") << "Mixed" << false << qint64(0) << QVariant() << QVariant() << false;
        QTest::newRow("date") << "Date" << false << qint64(0) << QVariant() << QVariant() << true;
        // The tag alone does not make a date: "soon" cannot be parsed, so date() gives no value.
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
        // The path is static, so the file is written for the first row only and the later rows
        // open it again. This works as long as the test does nothing but read.
        static const QString path = writeFile(R"({
            "Bool": true, "BoolText": "true", "Number": 45, "Negative": -5, "Text": "medium",
            "Folders": ["/movies", "/more"], "Mixed": ["/movies", 1],
            "Date": {"$date": "2026-12-17T19:00:00.000Z"}, "BadDate": {"$date": "soon"}
        })");
        SettingsStore store(path);
        QCOMPARE(store.boolValue(key), boolValue);
        QCOMPARE(store.integer(key), integer);
        QCOMPARE(store.string(key).has_value(), string.isValid());
        // A failed QCOMPARE returns from the test, so the optional is dereferenced only once it is
        // known to hold a value.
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
        // The largest qint64 is about 9.22e18, so 1e19 has to stay a double in the store, and
        // integer() gives the nearest limit instead.
        QTest::newRow("1e19") << QByteArray("1e19") << most << int(QMetaType::Double);
        QTest::newRow("-1e19") << QByteArray("-1e19") << least << int(QMetaType::Double);
        QTest::newRow("1e308") << QByteArray("1e308") << most << int(QMetaType::Double);
        // This is one more than the largest qint64. A double holds it exactly, so a range check
        // that compares with the limit converted to double must count equality as too large.
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << most << int(QMetaType::Double);
        // As a double this number would round up to 2^63. The LongLong type shows that its digits
        // were read as an integer.
        QTest::newRow("largest integer") << QByteArray("9223372036854775807") << most << int(QMetaType::LongLong);
        QTest::newRow("smallest integer") << QByteArray("-9223372036854775808") << least << int(QMetaType::LongLong);
        // The value decides the type, not the spelling: 4.5e1 is the whole number 45 and is stored
        // as an integer.
        QTest::newRow("whole in exponent form") << QByteArray("4.5e1") << qint64(45) << int(QMetaType::LongLong);
        // integer() cuts the fraction off towards zero, so -4.75 gives -4 and not -5, while the
        // stored value stays a double.
        QTest::newRow("fraction") << QByteArray("-4.75") << qint64(-4) << int(QMetaType::Double);
    }

    void numbersBeyondAnIntegerArePinned()
    {
        QFETCH(QByteArray, number);
        QFETCH(qint64, integer);
        QFETCH(int, storedType);
        SettingsStore store(writeFile("{\"OndrelStreamingStartupBufferSeconds\": " + number + "}"));
        // The type is checked on the stored value, which shows that the limits are applied when
        // integer() reads and not when the file is loaded.
        QCOMPARE(store.object("OndrelStreamingStartupBufferSeconds").typeId(), storedType);
        QCOMPARE(store.integer("OndrelStreamingStartupBufferSeconds"), integer);
    }

    // Damaged contents start an empty store, and the first write leaves them as they were in a
    // file beside it; an empty file is a store without values, not damage.
    void damagedFileIsKeptAsideByteForByte_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("not json") << QByteArray("{oops") << true;
        QTest::newRow("truncated") << QByteArray("{\"OndrelMovieFolders\": [\"/mine\"], \"OndrelKeepAwake\": fa") << true;
        // This row and the next are valid JSON, but their top level is not an object, so they hold
        // no keys and count as damage.
        QTest::newRow("array") << QByteArray(R"(["/mine"])") << true;
        QTest::newRow("string") << QByteArray(R"("OndrelMovieFolders")") << true;
        // The explicit length matters: the first byte is null, so without it the array would be
        // empty and the row would test a file that is not damaged. Three bytes, the seven of the
        // object and two more make 12.
        QTest::newRow("garbage") << QByteArray("\x00\xff\xfe{\"a\":1}\x80\n", 12) << true;
        // 0xc3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue one. The JSON around it
        // is well formed, so only the encoding is wrong.
        QTest::newRow("not utf-8 in a name") << QByteArray("{\"Ondrel\xc3\x28\": 1}") << true;
        // Each object is valid alone; what follows the first one makes the file damaged, rather
        // than being ignored.
        QTest::newRow("two objects") << QByteArray(R"({"a": 1}{"b": 2})") << true;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("white space") << QByteArray(" \n\t ") << false;
        QTest::newRow("object") << QByteArray(R"({"Keep": 1})") << false;
    }

    void damagedFileIsKeptAsideByteForByte()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, damaged);
        const QString folder = freshFolder();
        const QString path = folder + QStringLiteral("/Ondrel.json");
        ondrel::test::writeFile(path, content);
        {
            SettingsStore store(path);
            // The name is asked for before anything is set, so the damage has to be known as soon
            // as the store is open.
            QCOMPARE(store.damagedFileKeptAs().has_value(), damaged);
            if (damaged) {
                QVERIFY(store.keys().isEmpty());
                QCOMPARE(QFileInfo(*store.damagedFileKeptAs()).path(), folder);
                // The name carries a date of eight digits and a time of six, as in
                // Ondrel.damaged-20261217-190000.json. The folder is fresh, so no earlier copy can
                // force a different form.
                QVERIFY2(QRegularExpression(QStringLiteral("^Ondrel\\.damaged-\\d{8}-\\d{6}\\.json$"))
                             .match(QFileInfo(*store.damagedFileKeptAs()).fileName())
                             .hasMatch(),
                         qPrintable(*store.damagedFileKeptAs()));
            }
            store.set("Written", true);
            store.sync();
            QVERIFY(!store.hasWriteError());
        }
        const QStringList aside = damagedCopies(folder);
        // The count is checked before first() is called, which must not be used on an empty list.
        QCOMPARE(aside.size(), damaged ? 1 : 0);
        if (damaged)
            QCOMPARE(ondrel::test::readFile(folder + u'/' + aside.first()), content);
        QSettings::SettingsMap written;
        // The path itself must hold a valid object again after the write, whatever was there
        // before.
        QVERIFY(SettingsStore::deserialize(ondrel::test::readFile(path), written));
        // Values survive only from an undamaged file. The damaged flag is needed here: the
        // truncated row contains "OndrelKeepAwake", so a search for "Keep" alone would match it.
        QCOMPARE(written.contains(QStringLiteral("Keep")), !damaged && content.contains("Keep"));
        QVERIFY(written.value(QStringLiteral("Written")).toBool());
    }

    // What cannot be read as a file at all is kept aside as it is: a folder with its contents,
    // a pipe (which must not hold the store waiting for a writer), a file beyond the size limit.
    void unreadableThingIsKeptAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("too large") << "too large";
    }

    void unreadableThingIsKeptAside()
    {
        QFETCH(QString, kind);
        const QString folder = freshFolder();
        const QString path = folder + QStringLiteral("/Ondrel.json");
        if (kind == u"folder") {
            // Writing a file below the path makes Ondrel.json itself a folder, and the inner file
            // shows later whether its contents came along.
            ondrel::test::writeFile(path + QStringLiteral("/inside.txt"), "kept");
        } else if (kind == u"pipe") {
            // Nothing ever opens the pipe for writing, so a store that opened it for reading in
            // the usual way would block and the test would hang.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            ondrel::test::writeFile(path, "{}");
            // One byte over the limit is the smallest size that has to be refused. The leading
            // "{}" alone would be a valid store, so the size is what matters.
            QVERIFY(QFile::resize(path, ondrel::platform::settingsFileLimit + 1));
        }
        {
            SettingsStore store(path);
            QVERIFY(store.damagedFileKeptAs());
            QVERIFY(store.keys().isEmpty());
            store.set("Written", true);
            store.sync();
            QVERIFY(!store.hasWriteError());
        }
        const QStringList aside = damagedCopies(folder);
        QCOMPARE(aside.size(), 1);
        const QFileInfo kept(folder + u'/' + aside.first());
        // Each kind has its own proof that the thing itself was moved: the inner file is still
        // there, the entry is still neither file nor folder, or the full size is unchanged.
        if (kind == u"folder")
            QCOMPARE(ondrel::test::readFile(kept.filePath() + QStringLiteral("/inside.txt")), QByteArray("kept"));
        else if (kind == u"pipe")
            QVERIFY(!kept.isFile() && !kept.isDir() && kept.exists());
        else
            QCOMPARE(kept.size(), ondrel::platform::settingsFileLimit + 1);
        // With the old thing out of the way, the write must have put a regular file at the path.
        QVERIFY(QFileInfo(path).isFile());
    }

    // A file damaged again within the same second does not take the place of the first copy.
    void secondDamagedFileGetsItsOwnName()
    {
        const QString folder = freshFolder();
        const QString path = folder + QStringLiteral("/Ondrel.json");
        // Both rounds use one folder and path, and the store of the first is destroyed before the
        // second writes its content. Nothing is set in either round. The test also holds if the
        // clock moves on to the next second in between.
        for (const QByteArray &content : {QByteArray("first {"), QByteArray("second [")}) {
            ondrel::test::writeFile(path, content);
            SettingsStore store(path);
            QVERIFY(store.damagedFileKeptAs());
        }
        QStringList contents;
        for (const QString &name : damagedCopies(folder))
            contents << QString::fromLatin1(ondrel::test::readFile(folder + u'/' + name));
        // Sorting the contents keeps the check independent of how the second copy is named, since
        // the listing is ordered by name.
        contents.sort();
        QCOMPARE(contents, (QStringList{"first {", "second ["}));
    }

    void removeDropsTheKeyFromTheFile()
    {
        const QString path = writeFile(R"({"Keep": 1, "Drop": "x"})");
        {
            SettingsStore store(path);
            // There is no sync() here, so the end of the scope has to write the change: the
            // destructor must not lose a removal that is still pending.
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
