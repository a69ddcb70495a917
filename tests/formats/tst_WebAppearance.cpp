/*
 * Checks the web library's theme file, web-theme.json, from two sides. The first tests call
 * formats::webAppearanceFile directly and inspect the mode, the active id, the embedded theme and
 * the text layout. The later ones drive AppState through importing, selecting and switching the
 * follow setting, then compare, as each case needs, the user message, the stored settings, the
 * render revision and the file on disk. Window and web library match theme ids differently, and
 * several rows rest on that. Each test runs between init and cleanup, which redirect the data
 * folder to a temporary directory and undo it.
 */
#include "formats/ThemeFiles.h"
#include "formats/WebAppearance.h"
#include "models/AppState.h"
#include "models/OndrelThemeStore.h"
#include "models/SettingsKeys.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <csignal>
#include <sys/resource.h>

using ondrel::test::readFile;

using namespace ondrel;
using ondrel::platform::Paths;

namespace {

// Other tests rely on these exact values: the "invalid colour" row searches for the light colour,
// and fileContent compares the dark one and expects no backgroundTexture in the result.
QJsonObject themeObject(const QString &id, const QString &name)
{
    QJsonObject object{{"id", id}, {"name", name}, {"base", "#101010"}, {"revision", 3}};
    for (const char *key : {"wood", "grain", "paper", "accent", "secondary", "grid", "line", "strongLine", "highlight", "ink"})
        object.insert(QLatin1StringView(key), QJsonObject{{"light", "#d0c8b8"}, {"dark", "#202820"}});
    return object;
}

// Goes through the real decoder, so the definition is built as an import would build it. The
// result is dereferenced unchecked, which means themeObject must keep producing a theme that
// decodeThemeList accepts.
VeskThemeDefinition theme(const QString &id, const QString &name)
{
    const QByteArray list = QJsonDocument(QJsonArray{themeObject(id, name)}).toJson();
    return formats::decodeThemeList(list)->first();
}

QJsonObject parse(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Every object's keys, in file order, are sorted; nested objects are indented further.
bool keysSortedInText(const QByteArray &text)
{
    QHash<int, QString> lastKeyAtIndent;
    for (const QByteArray &line : text.split('\n')) {
        // Counts the whitespace at both ends of the line, which equals the indent as long as no
        // line ends in whitespace.
        const int indent = int(line.size() - line.trimmed().size());
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('}')) {
            // A closing brace at indent 8 ends an object whose keys stood at 12. Forgetting the
            // last key there lets the next colour start again with "dark" after the previous one
            // ended with "light".
            lastKeyAtIndent.remove(indent + 4);
            continue;
        }
        if (!trimmed.startsWith('"'))
            continue;
        // Takes the text between the opening quote and the quote before the colon. For "mode":
        // that second quote is at index 5, so four characters from index 1 give mode.
        const QString key = QString::fromUtf8(trimmed.mid(1, trimmed.indexOf("\":") - 1));
        if (lastKeyAtIndent.contains(indent) && lastKeyAtIndent.value(indent) > key)
            return false;
        lastKeyAtIndent.insert(indent, key);
    }
    return true;
}

} // namespace

class TestWebAppearance : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;

    QString webFile() const { return AppState::backendFolderURL(QStringLiteral("Backend")) + "/web-theme.json"; }

    // The counter runs on through the whole test program, so two calls never share a file name,
    // even within one test.
    QString writeThemeFile(const QByteArray &content)
    {
        static int counter = 0;
        const QString path = m_root->filePath(QStringLiteral("theme-%1.json").arg(++counter));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    QString packFile(const QJsonArray &themes)
    {
        return writeThemeFile(QJsonDocument(QJsonObject{{"kind", "vesk-theme-pack"},
                                                        {"version", 1},
                                                        {"id", "p"},
                                                        {"name", "P"},
                                                        {"subtitle", "S"},
                                                        {"themes", themes}})
                                  .toJson());
    }

private slots:
    // Replacing m_root deletes the previous test's folder. The override is set before the settings
    // store is opened, and the three theme keys are then removed so that no imported theme,
    // selection or follow setting carries over from an earlier test or data row.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        platform::SettingsStore settings;
        for (QLatin1StringView key : {keys::importedThemes, keys::activeThemeID, keys::webFollowsVeskTheme})
            settings.remove(key);
        settings.sync();
    }

    // Qt Test also runs this after a failed test, so the redirection does not outlive the folder
    // it points to.
    void cleanup() { Paths::setDataFolderOverride({}); }

    void fileContent_data()
    {
        QTest::addColumn<bool>("follows");
        QTest::addColumn<QString>("activeID");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("themeName"); // empty: no "theme" key

        QTest::newRow("following off") << false << "dusk" << "default" << "";
        QTest::newRow("following on") << true << "dusk" << "vesk" << "Dusk";
        // The id must match exactly here. The file still records DUSK as the active id but embeds
        // no theme.
        QTest::newRow("following on, id in other case") << true << "DUSK" << "vesk" << "";
        QTest::newRow("following on, no active theme") << true << "" << "vesk" << "";
        QTest::newRow("following on, unknown id") << true << "night" << "vesk" << "";
        // The list in fileContent holds two themes with the id moss, and the earlier one, named
        // Moss, has to win over Moss 2.
        QTest::newRow("following on, first of a repeated id") << true << "moss" << "vesk" << "Moss";
    }

    void fileContent()
    {
        QFETCH(bool, follows);
        QFETCH(QString, activeID);
        QFETCH(QString, mode);
        QFETCH(QString, themeName);
        const QList<VeskThemeDefinition> themes{theme("moss", "Moss"), theme("dusk", "Dusk"), theme("moss", "Moss 2")};
        const QByteArray bytes = formats::webAppearanceFile(follows, activeID, themes);
        const QJsonObject file = parse(bytes);
        QCOMPARE(file.value("mode").toString(), mode);
        QCOMPARE(file.value("activeThemeID").toString(), activeID);
        // toString() also gives an empty text for a missing or null value, so the comparison above
        // would pass without the key when no theme is active. This check demands a real string.
        QVERIFY(file.value("activeThemeID").isString());
        QCOMPARE(file.contains("theme"), !themeName.isEmpty());
        // Counting the keys rules out extra ones: two are mode and activeThemeID, and the third is
        // theme.
        QCOMPARE(file.size(), themeName.isEmpty() ? 2 : 3);
        if (!themeName.isEmpty()) {
            const QJsonObject embedded = file.value("theme").toObject();
            QCOMPARE(embedded.value("name").toString(), themeName);
            QCOMPARE(embedded.value("revision").toInteger(), 3);
            QVERIFY(!embedded.contains("backgroundTexture"));
            QCOMPARE(embedded.value("ink").toObject().value("dark").toString(), QStringLiteral("#202820"));
        }
        // The key order check below reads line by line and would accept compact JSON, where the
        // single line starts with a brace and is skipped. Requiring a four-space indent first
        // gives that check something to read.
        QVERIFY(bytes.contains("\n    \""));
        QVERIFY(keysSortedInText(bytes));
    }

    void themeTextsStayJSONStrings()
    {
        // Pasted into the file unescaped, this id would close its own string and add a second mode
        // with the value default. The name adds a line break and quotes, and the texture a
        // backslash.
        VeskThemeDefinition hostile = theme(QStringLiteral("x\"}, \"mode\": \"default"), QStringLiteral("A\n\"B\"</style>"));
        hostile.backgroundTexture = QStringLiteral("\\\"; rm -rf /");
        const QByteArray bytes = formats::webAppearanceFile(true, hostile.id, {hostile});
        const QJsonObject file = parse(bytes);
        QCOMPARE(file.value("mode").toString(), QStringLiteral("vesk"));
        QCOMPARE(file.value("activeThemeID").toString(), hostile.id);
        const QJsonObject embedded = file.value("theme").toObject();
        QCOMPARE(embedded.value("name").toString(), hostile.name);
        QCOMPARE(embedded.value("backgroundTexture").toString(), *hostile.backgroundTexture);
        // Exactly three keys means that no part of the texts became a key of its own.
        QCOMPARE(file.keys(), QStringList({"activeThemeID", "mode", "theme"}));
    }

    void importingAPackWhileFollowing()
    {
        AppState state(nullptr, AppState::Startup::manual);
        state.setWebFollowsVeskTheme(true);
        // Read after the follow switch, so that the comparison below measures the import alone:
        // three themes arrive, yet the revision rises by one.
        const int revision = state.themeRenderRevision();
        state.importVeskTheme(
            packFile({themeObject("moss", "Moss"), themeObject("dusk", "Dusk"), themeObject("fern", "Fern")}));
        QCOMPARE(state.themeImportMessage(),
                 std::optional<QString>("Imported 3 Kimbra themes. App and Web Library are using the selected theme."));
        QCOMPARE(state.importedVeskThemes().size(), 3);
        // The first theme of the pack becomes the active one without a separate selection.
        QCOMPARE(state.activeVeskThemeID(), QStringLiteral("moss"));
        QCOMPARE(state.themeRenderRevision(), revision + 1);
        const QJsonObject file = parse(readFile(webFile()));
        QCOMPARE(file.value("theme").toObject().value("id").toString(), QStringLiteral("moss"));
        QCOMPARE(OndrelThemeStore::activeTheme(state.userDefaults())->name, QStringLiteral("Moss"));
    }

    void importMessages_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file chosen
        QTest::addColumn<QString>("message");    // empty: none
        QTest::addColumn<bool>("imported");
        // Holds just version and themes, without the kind, id, name and subtitle that packFile
        // writes, so the first row also shows that this shorter form is accepted.
        const QByteArray one = QJsonDocument(QJsonObject{{"version", 1}, {"themes", QJsonArray{themeObject("moss", "Moss")}}}).toJson();
        QTest::newRow("one theme, not following")
            << one
            << "Imported Moss from Kimbra. App theme applied. Web Library remains Original Dark until you choose "
               "Follow Vesk Theme."
            << true;
        QTest::newRow("not JSON") << QByteArray("not a theme")
                                  << "Theme import failed: This is not a Kimbra Theme Pack or VeskThemes.json file."
                                  << false;
        // The 1,048,576 spaces go in right after the opening brace, where JSON allows them. The
        // content stays valid, so its size alone causes the failure.
        QTest::newRow("larger than a megabyte")
            << QByteArray(one).insert(1, QByteArray(1024 * 1024, ' '))
            << "Theme import failed: This is not a Kimbra Theme Pack or VeskThemes.json file." << false;
        // replace() changes every occurrence, so each light colour is left with five hex digits.
        // The message names the theme and not the colour key.
        QTest::newRow("invalid colour") << QByteArray(one).replace("#d0c8b8", "#d0c8b")
                                        << "Theme import failed: Moss contains an invalid colour value." << false;
        // Empty content makes importMessages pass an empty path, which must leave the message, the
        // settings and the file untouched.
        QTest::newRow("cancelled") << QByteArray() << "" << false;
    }

    void importMessages()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QFETCH(bool, imported);
        AppState state(nullptr, AppState::Startup::manual);
        state.importVeskTheme(content.isEmpty() ? QString() : writeThemeFile(content));
        QCOMPARE(state.themeImportMessage().value_or(QString()), message);
        QCOMPARE(state.importedVeskThemes().size(), imported ? 1 : 0);
        // A fresh state starts at revision 0, so one successful import gives 1 and a failed one
        // leaves 0.
        QCOMPARE(state.themeRenderRevision(), imported ? 1 : 0);
        QCOMPARE(QFileInfo::exists(webFile()), imported);
        QCOMPARE(state.userDefaults().contains(keys::importedThemes), imported);
    }

    void aMissingFileIsReported()
    {
        AppState state(nullptr, AppState::Startup::manual);
        state.importVeskTheme(m_root->filePath(QStringLiteral("gone.json")));
        // The message shows the file name without its folder. Its quotes and apostrophe are
        // typographic, so plain ones would not compare equal.
        QCOMPARE(state.themeImportMessage(),
                 std::optional<QString>(QStringLiteral("Theme import failed: The file “gone.json” couldn’t be opened.")));
    }

    void selecting_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("paletteTheme"); // the theme the window now uses; empty: built-in
        QTest::newRow("known id") << "dusk" << "Theme changed to Dusk." << "Dusk";
        // The window finds Dusk despite the different case, while the message repeats the id as it
        // was given instead of the theme's name.
        QTest::newRow("id in other case") << "DUSK" << "Theme changed to DUSK." << "Dusk";
        // An unknown id is still kept as the active one; the window just falls back to the
        // built-in look.
        QTest::newRow("unknown id") << "night" << "Theme changed to night." << "";
        QTest::newRow("built-in look") << "" << "Using the Ondrel default theme." << "";
    }

    void selecting()
    {
        QFETCH(QString, id);
        QFETCH(QString, message);
        QFETCH(QString, paletteTheme);
        AppState state(nullptr, AppState::Startup::manual);
        state.importVeskTheme(packFile({themeObject("moss", "Moss"), themeObject("dusk", "Dusk")}));
        state.setWebFollowsVeskTheme(true);
        // Taken after the import and the follow switch, so that the selection is the single step
        // measured. The import has already made moss active, which makes every row a real change.
        const int revision = state.themeRenderRevision();
        state.selectVeskTheme(id);
        QCOMPARE(state.themeImportMessage(), std::optional<QString>(message));
        QCOMPARE(state.activeVeskThemeID(), id);
        QCOMPARE(state.themeRenderRevision(), revision + 1);
        QCOMPARE(state.importedVeskThemes().size(), 2);
        // Choosing the built-in look removes the key and does not store an empty text.
        QCOMPARE(state.userDefaults().contains(keys::activeThemeID), !id.isEmpty());
        const std::optional<VeskThemeDefinition> active = OndrelThemeStore::activeTheme(state.userDefaults());
        QCOMPARE(active ? active->name : QString(), paletteTheme);
        // The web library gets the theme only on an exact id.
        const QJsonObject file = parse(readFile(webFile()));
        QCOMPARE(file.value("activeThemeID").toString(), id);
        QCOMPARE(file.contains("theme"), id == QStringLiteral("dusk"));
    }

    void following_data()
    {
        QTest::addColumn<bool>("follows");
        QTest::addColumn<QString>("activeID");
        QTest::addColumn<QString>("message");
        QTest::newRow("off") << false << "moss" << "Web Library is using its original dark theme.";
        QTest::newRow("on without a theme") << true << ""
                                            << "Web Library will use the Ondrel default until a Vesk theme is selected.";
        QTest::newRow("on with a theme") << true << "moss" << "Web Library now follows the selected Vesk theme.";
    }

    void following()
    {
        QFETCH(bool, follows);
        QFETCH(QString, activeID);
        QFETCH(QString, message);
        AppState state(nullptr, AppState::Startup::manual);
        state.importVeskTheme(packFile({themeObject("moss", "Moss")}));
        // The import has made moss active, so the row without a theme needs this call with an
        // empty id to clear the selection.
        state.selectVeskTheme(activeID);
        const int revision = state.themeRenderRevision();
        state.setWebFollowsVeskTheme(follows);
        QCOMPARE(state.themeImportMessage(), std::optional<QString>(message));
        QCOMPARE(state.webFollowsVeskTheme(), follows);
        // Switching off stores an explicit false; the key is not removed.
        QCOMPARE(state.userDefaults().object(keys::webFollowsVeskTheme), QVariant(follows));
        // Following concerns the web library alone, so the app's own render revision must not
        // move.
        QCOMPARE(state.themeRenderRevision(), revision);
        const QJsonObject file = parse(readFile(webFile()));
        QCOMPARE(file.value("mode").toString(), follows ? QStringLiteral("vesk") : QStringLiteral("default"));
        QCOMPARE(file.contains("theme"), follows && !activeID.isEmpty());
    }

    void aFailedWriteKeepsTheOldFile()
    {
        AppState state(nullptr, AppState::Startup::manual);
        state.importVeskTheme(packFile({themeObject("moss", "Moss")}));
        AppStateTestAccess::writeWebAppearanceConfig(state);
        const QByteArray before = readFile(webFile());
        QVERIFY(!before.isEmpty());

        // Files may not grow past a few bytes while the switch writes (this works for root too).
        std::signal(SIGXFSZ, SIG_IGN);
        // With the signal ignored, a write past the limit fails with an error instead of ending
        // the process.
        rlimit original{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
        rlimit tiny = original;
        // Just the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without special rights.
        tiny.rlim_cur = 8;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        state.setWebFollowsVeskTheme(true);
        // Restored before any check, because a failing QCOMPARE or QVERIFY returns at once and
        // would leave the limit in force for everything that runs afterwards.
        setrlimit(RLIMIT_FSIZE, &original);

        QVERIFY2(state.themeImportMessage()->startsWith(QStringLiteral("Could not update Web Library appearance: ")),
                 qPrintable(*state.themeImportMessage()));
        // The setting keeps its new value although the file could not be written.
        QVERIFY(state.webFollowsVeskTheme());
        QCOMPARE(readFile(webFile()), before);
        // The failed write must leave no extra file listed beside the old one.
        QCOMPARE(QDir(QFileInfo(webFile()).path()).entryList(QDir::Files), QStringList({"web-theme.json"}));

        // The selection ignores the failure silently and still takes effect.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        state.selectVeskTheme(QString());
        setrlimit(RLIMIT_FSIZE, &original);
        QCOMPARE(state.themeImportMessage(), std::optional<QString>("Using the Ondrel default theme."));
        // After two failed writes the file still says what it said with following off, although
        // the state has moved on.
        QCOMPARE(readFile(webFile()), before);
    }
};

ONDREL_TEST_MAIN(TestWebAppearance)
#include "tst_WebAppearance.moc"
