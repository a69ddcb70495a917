/*
 * Checks theme files from their JSON text to the settings they end up in. Small builders make a
 * valid theme, pack or library object and apply changes to it; the tests hand the resulting bytes
 * to the decoders in formats and to OndrelThemeStore, which imports, selects and reads back themes
 * through a SettingsStore. Decoders answer with an empty optional, while a refused import throws
 * an OndrelError whose code tells the reason. The tests share one temporary folder but get a new
 * store each, so none depends on what another stored.
 */
#include "formats/ThemeFiles.h"
#include "models/OndrelThemeStore.h"
#include "models/SettingsKeys.h"
#include "platform/OndrelError.h"
#include "platform/SettingsStore.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace ondrel;
using ondrel::formats::decodeThemeLibrary;
using ondrel::formats::decodeThemePack;
using ondrel::platform::SettingsStore;

namespace {

// A change that takes the key away.
const QJsonValue removed = QStringLiteral("<removed>");

// Order matters here: theme() hands out shades in turn, so wood gets 20 and ink, the tenth, gets
// b0. decodesEveryField expects these values.
const char *const pairKeys[] = {"wood", "grain", "paper",      "accent",    "secondary",
                                "grid", "line",  "strongLine", "highlight", "ink"};

// A valid theme object; `changes` replaces or adds keys ("wood.dark" reaches into a pair).
QJsonObject theme(const QString &id, const QString &name = QStringLiteral("Moss"),
                  const QJsonObject &changes = {})
{
    QJsonObject object{{"id", id}, {"name", name}, {"base", "#101010"}};
    // The shade becomes the first two hex digits of a colour. It runs from 0x20 to 0xb0 in steps
    // of 0x10; past 0xf0 it would need a third digit and the colours would no longer be valid.
    int shade = 0x20;
    for (const char *key : pairKeys) {
        const QString hex = QString::number(shade, 16);
        object.insert(QLatin1StringView(key),
                      QJsonObject{{"light", u'#' + hex + QStringLiteral("a0b0")}, {"dark", u'#' + hex + QStringLiteral("102a")}});
        shade += 0x10;
    }
    // Null cannot stand for removal, since a key that is present with a null value is a case of
    // its own in the tables below; hence the separate marker value.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QStringList path = it.key().split(u'.');
        if (path.size() == 2) {
            // toObject() returns a copy, so the changed pair has to be inserted again below. A
            // member the pair lacks, such as "wood.shade", is added.
            QJsonObject pair = object.value(path[0]).toObject();
            if (it.value() == removed)
                pair.remove(path[1]);
            else
                pair.insert(path[1], it.value());
            object.insert(path[0], pair);
        } else if (it.value() == removed) {
            object.remove(it.key());
        } else {
            object.insert(it.key(), it.value());
        }
    }
    return object;
}

QJsonObject pack(const QJsonArray &themes, const QJsonObject &changes = {})
{
    QJsonObject object{{"kind", "vesk-theme-pack"}, {"version", 1},       {"id", "pack"},
                       {"name", "Pack"},            {"subtitle", "Greens"}, {"themes", themes}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value() == removed)
            object.remove(it.key());
        else
            object.insert(it.key(), it.value());
    }
    return object;
}

// Without the id, name and subtitle of a pack this object does not decode as one, which lets the
// table below tell the two forms apart.
QJsonObject library(const QJsonArray &themes)
{
    return QJsonObject{{"version", 3}, {"themes", themes}};
}

QByteArray bytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

} // namespace

class TestThemeFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;

private slots:
    // Runs before each test function and before each row of a table. The path is reused, so the
    // old settings file has to go before a store is built on it.
    void init()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("settings.json")));
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
    }

    // Destroys the store before the next init() deletes its file; Qt Test calls this after a
    // failed test as well.
    void cleanup() { m_settings.reset(); }

    void readsPacksAndLibraries_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readAsPack");    // decodes as the pack form (any kind)
        QTest::addColumn<bool>("readAsLibrary"); // decodes as the library form
        QTest::addColumn<int>("importedCount");  // -1: refused with code 1

        const QJsonArray two{theme("moss"), theme("dusk", "Dusk")};
        QTest::newRow("pack") << bytes(pack(two)) << true << true << 2;
        QTest::newRow("library") << bytes(library(two)) << false << true << 2;
        // Decoding as a pack looks at the shape and not at the kind, so readAsPack stays true for
        // a foreign kind.
        QTest::newRow("pack of another kind is read as a library")
            << bytes(pack(two, {{"kind", "other"}})) << true << true << 2;
        QTest::newRow("kind differing in case is not a pack")
            << bytes(pack(two, {{"kind", "Vesk-Theme-Pack"}})) << true << true << 2;
        // A pack that misses a pack key can still be imported, because version and themes are what
        // the library form needs and surplus keys are ignored.
        QTest::newRow("pack without subtitle is read as a library")
            << bytes(pack(two, {{"subtitle", removed}})) << false << true << 2;
        QTest::newRow("pack with a numeric name is read as a library")
            << bytes(pack(two, {{"name", 7}})) << false << true << 2;
        QTest::newRow("pack without version") << bytes(pack(two, {{"version", removed}})) << false << false << -1;
        QTest::newRow("version as text") << bytes(pack(two, {{"version", "1"}})) << false << false << -1;
        QTest::newRow("fractional version") << bytes(QJsonObject{{"version", 3.5}, {"themes", two}}) << false << false
                                            << -1;
        QTest::newRow("unknown keys are ignored")
            << bytes(library({theme("moss", "Moss", {{"extra", QJsonArray{1, 2}}, {"wood.shade", 4}})}))
            << false << true << 1;
        // An optional key may be absent, but a value of the wrong type makes the whole file
        // unreadable.
        QTest::newRow("revision as text")
            << bytes(pack({theme("moss", "Moss", {{"revision", "2"}})})) << false << false << -1;
        QTest::newRow("revision as integer") << bytes(pack({theme("moss", "Moss", {{"revision", 12}})})) << true
                                             << true << 1;
        // For the optional texture null reads the same as absent; for a required key such as name
        // it is refused, as a later row shows.
        QTest::newRow("null texture") << bytes(pack({theme("moss", "Moss", {{"backgroundTexture", QJsonValue()}})}))
                                      << true << true << 1;
        QTest::newRow("numeric texture")
            << bytes(pack({theme("moss", "Moss", {{"backgroundTexture", 3}})})) << false << false << -1;
        QTest::newRow("pair without dark") << bytes(library({theme("moss", "Moss", {{"ink.dark", removed}})}))
                                           << false << false << -1;
        QTest::newRow("colour as number") << bytes(library({theme("moss", "Moss", {{"ink.dark", 0x102030}})}))
                                          << false << false << -1;
        QTest::newRow("null name") << bytes(library({theme("moss", "Moss", {{"name", QJsonValue()}})})) << false
                                   << false << -1;
        QTest::newRow("top level array") << QJsonDocument(QJsonArray{theme("moss")}).toJson() << false << false << -1;
        QTest::newRow("not JSON") << QByteArray("kind: vesk-theme-pack") << false << false << -1;
        QTest::newRow("empty") << QByteArray() << false << false << -1;
        QTest::newRow("themes not an array") << bytes(QJsonObject{{"version", 1}, {"themes", theme("moss")}})
                                             << false << false << -1;
    }

    void readsPacksAndLibraries()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, readAsPack);
        QFETCH(bool, readAsLibrary);
        QFETCH(int, importedCount);
        QCOMPARE(decodeThemePack(file).has_value(), readAsPack);
        QCOMPARE(decodeThemeLibrary(file).has_value(), readAsLibrary);
        try {
            const QList<VeskThemeDefinition> themes = OndrelThemeStore::importThemeData(*m_settings, file);
            // A list size cannot be -1, so a row that expects a refusal also fails here if the
            // import goes through.
            QCOMPARE(themes.size(), importedCount);
        } catch (const OndrelError &error) {
            QVERIFY2(importedCount == -1, qPrintable(error.message()));
            QCOMPARE(error.code(), 1);
        }
    }

    void decodesEveryField()
    {
        // 9007199254740993 is 2^53 + 1, which a double cannot hold: it would come back as
        // 9007199254740992. The revision therefore has to be read as an integer.
        const QJsonObject object = theme("moss", "Moss", {{"revision", QJsonValue(qint64(9007199254740993))},
                                                          {"backgroundTexture", "Washi"}});
        const std::optional<formats::VeskThemeLibraryFile> file = decodeThemeLibrary(bytes(library({object})));
        QVERIFY(file);
        QCOMPARE(file->version, 3);
        const VeskThemeDefinition &read = file->themes.first();
        QCOMPARE(read.id, QStringLiteral("moss"));
        QCOMPARE(read.base, QStringLiteral("#101010"));
        QCOMPARE(read.backgroundTexture, std::optional<QString>(QStringLiteral("Washi")));
        QCOMPARE(read.revision, std::optional<qint64>(9007199254740993));
        QCOMPARE(read.wood.light, QStringLiteral("#20a0b0"));
        QCOMPARE(read.ink.dark, QStringLiteral("#b0102a"));
        QCOMPARE(read.strongLine.light, object.value("strongLine").toObject().value("light").toString());
    }

    void importFailuresCarryTheirCodeAndChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString unreadable = QStringLiteral("This is not a Kimbra Theme Pack or VeskThemes.json file.");
        QTest::newRow("unreadable") << QByteArray("{") << 1 << unreadable;
        // The theme is otherwise valid and unknown keys are ignored, so the size alone causes the
        // refusal. The padding is a full 1048576 characters, and the JSON around it takes the file
        // past that.
        QTest::newRow("larger than a megabyte")
            << bytes(library({theme("moss", "Moss", {{"padding", QString(1024 * 1024, u'x')}})})) << 1 << unreadable;
        QTest::newRow("no themes") << bytes(pack({})) << 2 << "The theme file contains no themes.";
        QTest::newRow("empty id") << bytes(library({theme("")})) << 3 << "A theme is missing its ID or name.";
        QTest::newRow("second theme has no name")
            << bytes(pack({theme("moss"), theme("dusk", "")})) << 3 << "A theme is missing its ID or name.";
        // Themes are checked past the first, and the message names the one concerned. One bad
        // colour refuses the whole file, so moss is not stored either.
        QTest::newRow("bad colour in the second theme")
            << bytes(pack({theme("moss"), theme("dusk", "Dusk", {{"grid.dark", "#12345"}})})) << 4
            << "Dusk contains an invalid colour value.";
        QTest::newRow("bad base") << bytes(pack({theme("moss", "Moss", {{"base", "red"}})})) << 4
                                  << "Moss contains an invalid colour value.";
    }

    void importFailuresCarryTheirCodeAndChangeNothing()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, code);
        QFETCH(QString, message);
        // A good import first puts a list and an active theme in place. A failing import that
        // stored its list or its selection before the last check would change one of them, which
        // the comparisons at the end would show.
        OndrelThemeStore::importThemeData(*m_settings, bytes(library({theme("before", "Before")})));
        const QVariant storedBefore = m_settings->object(keys::importedThemes);
        try {
            OndrelThemeStore::importThemeData(*m_settings, file);
            QFAIL("the import succeeded");
        } catch (const OndrelError &error) {
            QCOMPARE(error.domain(), QStringLiteral("OndrelThemes"));
            QCOMPARE(error.code(), code);
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(m_settings->object(keys::importedThemes), storedBefore);
        QCOMPARE(OndrelThemeStore::activeThemeID(*m_settings), std::optional<QString>(QStringLiteral("before")));
    }

    void colourTextsMustBeWholeHexColours_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("lower case") << "#abcdef" << true;
        QTest::newRow("upper case") << "#ABCDEF" << true;
        QTest::newRow("mixed") << "#aBc123" << true;
        // In many regular expression dialects $ also matches before a final line break, so a
        // pattern that ends in it would let this text through.
        QTest::newRow("trailing newline") << "#abcdef\n" << false;
        QTest::newRow("no hash") << "abcdef" << false;
        QTest::newRow("five digits") << "#abcde" << false;
        // QColor would take #abc and also eight digits with alpha; theme files may hold neither.
        QTest::newRow("three digits") << "#abc" << false;
        QTest::newRow("eight digits") << "#abcdefaa" << false;
        QTest::newRow("not hexadecimal") << "#abcdeg" << false;
        QTest::newRow("leading space") << " #abcdef" << false;
        QTest::newRow("two lines") << "#abcdef\n#abcdef" << false;
        QTest::newRow("empty") << "" << false;
    }

    void colourTextsMustBeWholeHexColours()
    {
        QFETCH(QString, colour);
        QFETCH(bool, accepted);
        // The last of the 21 colours checked.
        const QByteArray file = bytes(pack({theme("moss", "Moss", {{"ink.dark", colour}})}));
        try {
            OndrelThemeStore::importThemeData(*m_settings, file);
            QVERIFY(accepted);
        } catch (const OndrelError &error) {
            // The other 20 colours are valid, so a refusal comes from the one under test, and code
            // 4 rules out other reasons.
            QVERIFY(!accepted);
            QCOMPARE(error.code(), 4);
        }
    }

    void importReplacesTheListAndActivatesTheFirst()
    {
        OndrelThemeStore::importThemeData(*m_settings, bytes(pack({theme("a", "A"), theme("b", "B")})));
        // Fixes the starting point at "a". The next import must move the selection to "b", an id
        // the old list also held, and the single entry named B2 then proves that the list was
        // replaced and not merged.
        OndrelThemeStore::selectTheme(*m_settings, QStringLiteral("a"));
        const QList<VeskThemeDefinition> themes =
            OndrelThemeStore::importThemeData(*m_settings, bytes(library({theme("b", "B2")})));
        QCOMPARE(themes.size(), 1);
        QCOMPARE(OndrelThemeStore::importedThemes(*m_settings), themes);
        QCOMPARE(OndrelThemeStore::activeThemeID(*m_settings), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(OndrelThemeStore::activeTheme(*m_settings)->name, QStringLiteral("B2"));
    }

    void activeThemeIsFoundIgnoringCase_data()
    {
        QTest::addColumn<QString>("activeID"); // empty: removed
        QTest::addColumn<QString>("expectedName"); // empty: no active theme
        QTest::newRow("same case") << "Dusk" << "First dusk";
        QTest::newRow("other case") << "dUSK" << "First dusk";
        QTest::newRow("another theme") << "moss" << "Moss";
        QTest::newRow("unknown id") << "night" << "";
        QTest::newRow("none") << "" << "";
    }

    void activeThemeIsFoundIgnoringCase()
    {
        QFETCH(QString, activeID);
        QFETCH(QString, expectedName);
        // Two ids differ only in case. The earlier one in the list wins, so "dUSK" finds First
        // dusk.
        OndrelThemeStore::importThemeData(
            *m_settings, bytes(library({theme("Dusk", "First dusk"), theme("moss"), theme("DUSK", "Second dusk")})));
        OndrelThemeStore::selectTheme(*m_settings, activeID);
        // An unknown id is stored all the same: "night" sets the key, and it is activeTheme that
        // finds nothing for it.
        QCOMPARE(m_settings->contains(keys::activeThemeID), !activeID.isEmpty());
        const std::optional<VeskThemeDefinition> active = OndrelThemeStore::activeTheme(*m_settings);
        QCOMPARE(active ? active->name : QString(), expectedName);
    }

    void selectingNoneRemovesTheKey()
    {
        OndrelThemeStore::importThemeData(*m_settings, bytes(pack({theme("moss")})));
        OndrelThemeStore::selectTheme(*m_settings, std::nullopt);
        QVERIFY(!m_settings->contains(keys::activeThemeID));
        QCOMPARE(OndrelThemeStore::activeThemeID(*m_settings), std::nullopt);
        // Writes past selectTheme: an empty id that is already in the settings must read as none
        // too.
        m_settings->set(keys::activeThemeID, QString());
        QCOMPARE(OndrelThemeStore::activeThemeID(*m_settings), std::nullopt);
    }

    void storedListRoundTrips()
    {
        const QByteArray file = bytes(library({
            theme("moss", "Moss", {{"revision", -4}, {"backgroundTexture", "linen"}, {"unknown", true}}),
            theme("dusk", "Dusk", {{"backgroundTexture", QJsonValue()}}),
        }));
        const QList<VeskThemeDefinition> themes = decodeThemeLibrary(file)->themes;
        const QByteArray stored = formats::encodeThemeList(themes);
        QCOMPARE(formats::decodeThemeList(stored), std::optional<QList<VeskThemeDefinition>>(themes));
        QVERIFY(!stored.contains('\n'));
        // Absent optionals and unknown keys are left out, never written as null.
        const QJsonArray array = QJsonDocument::fromJson(stored).array();
        QVERIFY(!array.at(0).toObject().contains("unknown"));
        QVERIFY(!array.at(1).toObject().contains("backgroundTexture"));
        QVERIFY(!array.at(1).toObject().contains("revision"));
        // toInteger() gives 0 for a missing value, so -4 shows that the revision was really
        // written.
        QCOMPARE(array.at(0).toObject().value("revision").toInteger(), -4);

        OndrelThemeStore::importThemeData(*m_settings, file);
        QCOMPARE(OndrelThemeStore::importedThemes(*m_settings), themes);
        QCOMPARE(m_settings->data(keys::importedThemes), std::optional<QByteArray>(stored));
    }

    void unreadableStoredListsReadAsEmpty_data()
    {
        // The column is a QVariant because the stored type counts: the text row holds a valid
        // list, but as a QString instead of a QByteArray, and reads as empty.
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("pair without dark")
            << QVariant(QJsonDocument(QJsonArray{theme("moss", "Moss", {{"ink.dark", removed}})}).toJson());
        QTest::newRow("object instead of list") << QVariant(bytes(theme("moss")));
        QTest::newRow("text instead of data")
            << QVariant(QString::fromUtf8(QJsonDocument(QJsonArray{theme("moss")}).toJson()));
        QTest::newRow("broken bytes") << QVariant(QByteArray("[{"));
    }

    void unreadableStoredListsReadAsEmpty()
    {
        QFETCH(QVariant, stored);
        m_settings->set(keys::importedThemes, stored);
        // The id matches the theme written in three of the rows, so a missing active theme is due
        // to the list being read as empty, not to an unknown id.
        m_settings->set(keys::activeThemeID, QStringLiteral("moss"));
        QVERIFY(OndrelThemeStore::importedThemes(*m_settings).isEmpty());
        QCOMPARE(OndrelThemeStore::activeTheme(*m_settings), std::nullopt);
    }

    void hashAndEqualityCoverEveryField()
    {
        const VeskThemeDefinition base = decodeThemeLibrary(bytes(library({theme("moss")})))->themes.first();
        VeskThemeDefinition other = base;
        QCOMPARE(qHash(other), qHash(base));
        // An absent revision and a revision of 0 are different values, for the hash as well as for
        // equality.
        other.revision = 0;
        QVERIFY(other != base);
        QVERIFY(qHash(other) != qHash(base));
        other = base;
        // Assigning a QString fills the optional, so it now holds an empty text where base holds
        // nothing.
        other.backgroundTexture = QString();
        QVERIFY(other != base);
        other = base;
        other.ink.dark = QStringLiteral("#000000");
        QVERIFY(other != base);
    }
};

ONDREL_TEST_MAIN(TestThemeFiles)
#include "tst_ThemeFiles.moc"
