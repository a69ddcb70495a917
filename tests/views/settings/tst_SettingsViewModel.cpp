/*
 * Feeds values into an AppState and checks what a settings model computed from it would show: menu
 * entries, selected indexes, captions, the backup result and the toggles. Each test publishes its
 * values first and only then calls Model::make, because the comparisons read the model that call
 * returned. The data functions hold the inputs next to the expected results, and an expected index
 * of -1 means that no choice matches the stored value. No window is opened. The state is made anew
 * for each row, so rows do not depend on their order.
 */
#include "models/AppState.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "views/settings/SettingsViewModel.h"

#include <QApplication>

using namespace ondrel;
using Model = SettingsViewModel;

namespace {

// The texture is left optional so that a row can tell "none given" from "given but empty"; the two
// lead to different status lines. The base colour is the same for each theme because no check here
// looks at it.
VeskThemeDefinition theme(const QString &id, const QString &name, std::optional<QString> texture = std::nullopt)
{
    VeskThemeDefinition definition;
    definition.id = id;
    definition.name = name;
    definition.base = QStringLiteral("#2e86c1");
    definition.backgroundTexture = std::move(texture);
    return definition;
}

// Titles are gathered in menu order, so a single list comparison covers number, order and wording
// together.
QStringList menuTitles(const Model &model)
{
    QStringList titles;
    for (const Model::Choice<QString> &item : model.themeItems)
        titles << item.title;
    return titles;
}

// The values are theme ids. The default entry comes first with an empty id, so the theme at list
// position n is found at n + 1.
QStringList menuValues(const Model &model)
{
    QStringList values;
    for (const Model::Choice<QString> &item : model.themeItems)
        values << item.value;
    return values;
}

} // namespace

// QtTest runs the private slots; a slot ending in _data supplies the rows for the slot of the same
// name, and init and cleanup run around each row.
class TestSettingsViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<AppState> m_state;

    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

private slots:
    // Runs before each row rather than once per function, so a message or toggle published by one
    // row is gone in the next.
    void init() { m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual); }
    void cleanup() { m_state.reset(); }

    // Expected indexes count the default entry: with both themes listed, "harbour" is 1 and
    // "paper" is 2. An invalid QVariant stands for an optional without a value.
    void appearanceFollowsTheThemes_data()
    {
        QTest::addColumn<QList<VeskThemeDefinition>>("themes");
        QTest::addColumn<QString>("activeID");
        QTest::addColumn<QVariant>("message");  // invalid: none
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("showsUseDefault");
        QTest::addColumn<QVariant>("status");  // invalid: no line

        const VeskThemeDefinition harbour = theme("harbour", "Harbour");
        const VeskThemeDefinition paper = theme("paper", "Rice Paper", QStringLiteral("washi"));
        const QList<VeskThemeDefinition> both{harbour, paper};
        // Used both as the published message and as the expected status, so the row that uses it
        // also proves that the text passes through unchanged.
        const QString imported = QStringLiteral("Imported Harbour from Kimbra. App theme applied. Web Library remains "
                                                "Original Dark until you choose Follow Vesk Theme.");

        // Without themes the menu still has its default entry, and an empty active id selects it.
        QTest::newRow("no themes") << QList<VeskThemeDefinition>{} << "" << QVariant() << QStringList{"Ondrel Default"}
                                   << 0 << false << QVariant();
        QTest::newRow("no themes, a message") << QList<VeskThemeDefinition>{} << "" << QVariant("Using the Ondrel default theme.")
                                              << QStringList{"Ondrel Default"} << 0 << false
                                              << QVariant("Using the Ondrel default theme.");
        QTest::newRow("themes, default active") << both << "" << QVariant()
                                                << QStringList{"Ondrel Default", "Harbour", "Rice Paper"} << 0 << false
                                                << QVariant();
        // A theme without a texture is described with the word "wood".
        QTest::newRow("active without texture") << both << "harbour" << QVariant()
                                                << QStringList{"Ondrel Default", "Harbour", "Rice Paper"} << 1 << true
                                                << QVariant("Using Harbour · wood background");
        QTest::newRow("active with texture") << both << "paper" << QVariant()
                                             << QStringList{"Ondrel Default", "Harbour", "Rice Paper"} << 2 << true
                                             << QVariant("Using Rice Paper · washi background");
        // An id that fits no theme selects nothing and gives no status, yet the way back to the
        // default is still offered, because the id is not empty.
        QTest::newRow("active matches none") << both << "replaced" << QVariant()
                                             << QStringList{"Ondrel Default", "Harbour", "Rice Paper"} << -1 << true
                                             << QVariant();
        // Ids are matched exactly. "Harbour" is this theme's title, while its id is "harbour", so
        // nothing is selected.
        QTest::newRow("active differs in case") << both << "Harbour" << QVariant()
                                                << QStringList{"Ondrel Default", "Harbour", "Rice Paper"} << -1 << true
                                                << QVariant();
        // Only the status line gives way to the message; index and default button still follow the
        // active id.
        QTest::newRow("a message wins over the active theme")
            << both << "harbour" << QVariant(imported) << QStringList{"Ondrel Default", "Harbour", "Rice Paper"} << 1
            << true << QVariant(imported);
        // Both themes stay in the menu and the first match is chosen. Taking the second would give
        // index 2 and a status naming Harbour Night and linen.
        QTest::newRow("the first of two equal ids")
            << QList<VeskThemeDefinition>{harbour, theme("harbour", "Harbour Night", QStringLiteral("linen"))}
            << "harbour" << QVariant() << QStringList{"Ondrel Default", "Harbour", "Harbour Night"} << 1 << true
            << QVariant("Using Harbour · wood background");
        // The optional holds a string, if a null one, so the wood wording is not used. The two
        // spaces in the expected status are what remains around the empty name.
        QTest::newRow("an empty texture is a texture")
            << QList<VeskThemeDefinition>{theme("bare", "Bare", QString())} << "bare" << QVariant()
            << QStringList{"Ondrel Default", "Bare"} << 1 << true << QVariant("Using Bare ·  background");
    }

    void appearanceFollowsTheThemes()
    {
        QFETCH(QList<VeskThemeDefinition>, themes);
        QFETCH(QString, activeID);
        QFETCH(QVariant, message);
        QFETCH(QStringList, titles);
        QFETCH(int, chosen);
        QFETCH(bool, showsUseDefault);
        QFETCH(QVariant, status);
        publish(m_state->importedVeskThemes, themes);
        publish(m_state->activeVeskThemeID, activeID);
        // Turns the row's invalid variant into an empty optional; a valid one is passed on as
        // text.
        publish(m_state->themeImportMessage,
                message.isValid() ? std::optional<QString>(message.toString()) : std::nullopt);

        const Model model = Model::make(*m_state);
        QCOMPARE(menuTitles(model), titles);
        // The title comparison has already returned on a mismatch, so the values list is known to
        // hold one entry more than the themes, and first() and at(index + 1) stay in range.
        QCOMPARE(menuValues(model).first(), QString());
        for (int index = 0; index < themes.size(); ++index)
            QCOMPARE(menuValues(model).at(index + 1), themes.at(index).id);
        QCOMPARE(model.themeIndex, chosen);
        QCOMPARE(model.showsUseDefault, showsUseDefault);
        // Presence is compared first, so the status is dereferenced only when it exists.
        QCOMPARE(model.themeStatus.has_value(), status.isValid());
        if (status.isValid())
            QCOMPARE(*model.themeStatus, status.toString());
    }

    // The rows pin 30 to index 0, 90 to 2, 120 to 3 and 240 to 5. Other values are not rounded to
    // a neighbour: 45 gives -1, not the entry for 30.
    void bufferMenuShowsOnlyItsSixValues_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("title");
        QTest::newRow("30") << 30 << 0 << "30 sec";
        QTest::newRow("90") << 90 << 2 << "90 sec";
        QTest::newRow("120") << 120 << 3 << "120 sec";
        QTest::newRow("240") << 240 << 5 << "240 sec";
        QTest::newRow("45 from a restored backup") << 45 << -1 << "";
        QTest::newRow("zero") << 0 << -1 << "";
        QTest::newRow("negative") << -30 << -1 << "";
    }

    void bufferMenuShowsOnlyItsSixValues()
    {
        QFETCH(int, seconds);
        QFETCH(int, chosen);
        QFETCH(QString, title);
        publish(m_state->streamingStartupBufferSeconds, seconds);
        const Model model = Model::make(*m_state);
        QCOMPARE(model.bufferIndex, chosen);
        // With -1 there is no entry to look up, and at() needs a valid index.
        if (chosen >= 0)
            QCOMPARE(Model::bufferChoices().at(chosen).title, title);
    }

    // The stored text must match exactly, so "Auto" selects nothing although "auto" is the first
    // segment.
    void qualitySegmentFollowsTheStoredValue_data()
    {
        QTest::addColumn<QString>("quality");
        QTest::addColumn<int>("chosen");
        QTest::newRow("auto") << "auto" << 0;
        QTest::newRow("original") << "original" << 1;
        QTest::newRow("medium") << "medium" << 2;
        QTest::newRow("low") << "low" << 3;
        QTest::newRow("capitalised") << "Auto" << -1;
        QTest::newRow("unknown") << "high" << -1;
    }

    void qualitySegmentFollowsTheStoredValue()
    {
        QFETCH(QString, quality);
        QFETCH(int, chosen);
        publish(m_state->remoteStreamingQuality, quality);
        QCOMPARE(Model::make(*m_state).qualityIndex, chosen);
    }

    void webLibraryCaptionFollowsTheValue_data()
    {
        QTest::addColumn<bool>("follows");
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("caption");
        QTest::newRow("original dark") << false << 0
                                       << "The browser library keeps its original simple dark appearance. Choose "
                                          "Follow Vesk Theme to apply the selected Kimbra theme there too.";
        QTest::newRow("following") << true << 1
                                   << "The browser library follows the Vesk theme selected above. Refresh an open "
                                      "browser page to see a change.";
    }

    void webLibraryCaptionFollowsTheValue()
    {
        QFETCH(bool, follows);
        QFETCH(int, segment);
        QFETCH(QString, caption);
        publish(m_state->webFollowsVeskTheme, follows);
        const Model model = Model::make(*m_state);
        QCOMPARE(model.webLibraryIndex, segment);
        // The title is looked up through the expected segment, which ties the index to the wording
        // the user sees there.
        QCOMPARE(Model::webLibraryChoices().at(segment).title, follows ? "Follow Vesk Theme" : "Original Dark");
        QCOMPARE(model.webLibraryCaption, caption);
    }

    // The backup card shows what the last export or restore came to, and only that.
    void backupOutcomeFollowsTheState_data()
    {
        QTest::addColumn<QVariant>("message");  // invalid: no outcome yet
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("symbol");    // empty: no line

        QTest::newRow("nothing done yet") << QVariant() << false << "";
        QTest::newRow("exported") << QVariant("Configuration backup exported.") << false << "checkmark.circle.fill";
        QTest::newRow("restored")
            << QVariant("Configuration restored. Ondrel is restarting with the restored settings.") << false
            << "checkmark.circle.fill";
        QTest::newRow("export failed") << QVariant("Backup failed: Could not write “/x/backup.zip”: No such file.")
                                       << true << "exclamationmark.triangle.fill";
        QTest::newRow("not a backup") << QVariant("Restore failed: This is not a Ondrel backup.") << true
                                      << "exclamationmark.triangle.fill";
    }

    void backupOutcomeFollowsTheState()
    {
        QFETCH(QVariant, message);
        QFETCH(bool, failed);
        QFETCH(QString, symbol);
        // Another operation's line on the shared action line is not the backup's.
        publish(m_state->diagnosticsMessage, std::optional<QString>(QStringLiteral("Maintenance mode enabled.")));
        // Nothing is published for the first row, so it checks the outcome a fresh state starts
        // with.
        if (message.isValid())
            publish(m_state->backupOutcome, std::optional(BackupOutcome{message.toString(), failed}));

        const Model model = Model::make(*m_state);
        QCOMPARE(model.backupOutcome.has_value(), message.isValid());
        // Leaves the row without an outcome here, before the fields are read through the optional.
        if (!model.backupOutcome)
            return;
        QCOMPARE(model.backupOutcome->text, message.toString());
        QCOMPARE(model.backupOutcome->isError, failed);
        // The symbol depends on the failure flag: a check mark for false, a warning triangle for
        // true.
        QCOMPARE(model.backupOutcome->symbol, symbol);
    }

    // Each toggle shows its own property, not a neighbour's.
    void togglesShowTheirOwnProperty_data()
    {
        QTest::addColumn<int>("which");
        for (int which = 0; which < 5; ++which)
            QTest::addRow("toggle %d", which) << which;
    }

    void togglesShowTheirOwnProperty()
    {
        QFETCH(int, which);
        // Exactly one property is true in each row. With which == 2 only keepMacAwakeWhileServing
        // is on, so a model reading a neighbour would be wrong at two positions.
        publish(m_state->launchAtLoginEnabled, which == 0);
        publish(m_state->startServerAtLaunch, which == 1);
        publish(m_state->keepMacAwakeWhileServing, which == 2);
        publish(m_state->scheduledLibraryRefreshEnabled, which == 3);
        publish(m_state->maintenanceModeEnabled, which == 4);
        const Model model = Model::make(*m_state);
        // The order must match the numbers used above, since position n is compared with which ==
        // n.
        const QList<bool> shown{model.launchAtLogin, model.startServerAtLaunch, model.keepAwakeWhileServing,
                                model.scheduledRefresh, model.maintenanceMode};
        for (int index = 0; index < shown.size(); ++index)
            QCOMPARE(shown.at(index), index == which);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in a source file, not a
// header.
ONDREL_TEST_MAIN(TestSettingsViewModel)
#include "tst_SettingsViewModel.moc"
