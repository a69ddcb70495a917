/*
 * Checks the values that SetupViewModel::make works out from an AppState and a small form of
 * password, confirmation and editor flag. A case publishes the facts it needs into the state,
 * makes one model and compares its fields. The model is built from the state as it stands at that
 * moment, so publishing has to come before make. Slots ending in _data fill a table, and the slot
 * of the same name runs once per row; columns are read with QFETCH or straight through QTEST.
 */
#include "models/AppState.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "views/setup/SetupViewModel.h"

#include <QApplication>

using namespace ondrel;
using Model = SetupViewModel;
using Role = SetupViewModel::ColorRole;
using Action = SetupViewModel::ComponentsAction;

// Table columns hold their values as metatypes, so both enums are declared as such. The macro
// specialises a Qt template and has to stand outside any namespace, before the first addColumn
// that uses the type.
Q_DECLARE_METATYPE(SetupViewModel::ColorRole)
Q_DECLARE_METATYPE(SetupViewModel::ComponentsAction)

namespace {

// Follows the number directly, so the leading space belongs to it: progress 3 gives "3 of 4
// app-managed steps complete. …". The total is fixed text.
const QString captionTail =
    QStringLiteral(" of 4 app-managed steps complete. Router forwarding remains the only manual step outside Ondrel.");

// The count is in pieces, not in code units: a piece of two code units repeated 12 times gives a
// string of length 24. Zero times gives an empty string.
QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

class TestSetupViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<AppState> m_state;

    // V is deduced apart from T, so a value need not have exactly the property's type. Forwarding
    // keeps a temporary a temporary on its way to the test access.
    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

    // The state of the five facts the progress counts.
    void publishSteps(bool components, bool folders, bool admin, bool duckDNS, bool caddy)
    {
        // Five facts make four steps, because DuckDNS and the gateway count together as remote
        // access. With all but caddy true the progress is 3, not 4.
        publish(m_state->componentsReady, components);
        // This fact is a list rather than a flag: one folder is enough to count as chosen, and an
        // empty list means none.
        publish(m_state->selectedMovieFolders, folders ? QStringList{QStringLiteral("/media/films")} : QStringList{});
        publish(m_state->adminConfigured, admin);
        publish(m_state->duckDNSConfigured, duckDNS);
        publish(m_state->caddyRunning, caddy);
    }

private slots:
    // Qt Test runs init and cleanup around each data row, not once per slot, so what one row
    // publishes can't reach the next.
    void init() { m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual); }
    void cleanup() { m_state.reset(); }

    void progressCountsTheAppManagedSteps_data()
    {
        QTest::addColumn<bool>("components");
        QTest::addColumn<bool>("folders");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("duckDNS");
        QTest::addColumn<bool>("caddy");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<Role>("symbolColor");

        // With no fact true the count is 0, and the headline and symbol are the same as for 1, 2
        // or 3 steps; they change at 4.
        QTest::newRow("nothing configured") << false << false << false << false << false << 0 << "Setup progress"
                                            << "checklist" << Role::secondary;
        QTest::newRow("components only") << true << false << false << false << false << 1 << "Setup progress"
                                         << "checklist" << Role::secondary;
        QTest::newRow("folders and admin") << false << true << true << false << false << 2 << "Setup progress"
                                           << "checklist" << Role::secondary;
        // The one row with a full count. Five true facts still give 4, and headline, symbol and
        // colour all switch together.
        QTest::newRow("everything done") << true << true << true << true << true << 4 << "Local setup complete"
                                         << "checkmark.seal.fill" << Role::green;
        // Four facts are true here but only three steps are complete, since a configured DuckDNS
        // without a running gateway earns nothing.
        QTest::newRow("gateway stopped") << true << true << true << true << false << 3 << "Setup progress"
                                         << "checklist" << Role::secondary;
        // The reverse half of remote access: a running gateway alone earns nothing either, so the
        // count is again 3.
        QTest::newRow("gateway without DuckDNS") << true << true << true << false << true << 3 << "Setup progress"
                                                 << "checklist" << Role::secondary;
    }

    void progressCountsTheAppManagedSteps()
    {
        QFETCH(bool, components);
        QFETCH(bool, folders);
        QFETCH(bool, admin);
        QFETCH(bool, duckDNS);
        QFETCH(bool, caddy);
        QFETCH(int, progress);
        publishSteps(components, folders, admin, duckDNS, caddy);

        // The empty braces are a form with nothing typed and the editor closed; the progress comes
        // from the state alone.
        const Model model = Model::make(*m_state, {});
        QCOMPARE(model.setupProgress, progress);
        // QTEST fetches the expected value from the named column itself, which is why headline,
        // symbol and symbolColor have no QFETCH above.
        QTEST(model.progressHeadline, "headline");
        QCOMPARE(model.progressCaption, QString::number(progress) + captionTail);
        QTEST(model.progressSymbol, "symbol");
        QTEST(model.progressSymbolColor, "symbolColor");

        // Each card's marker follows its own fact; the router step never shows one.
        QCOMPARE(model.components.complete, components);
        QCOMPARE(model.movieFolders.step.complete, folders);
        QCOMPARE(model.adminLogin.complete, admin);
        // Both halves are needed, by the same rule as in the count; the button title below follows
        // the same condition.
        QCOMPARE(model.remoteAccess.step.complete, duckDNS && caddy);
        // Holds even in the row where the count is full, because the router step is not among the
        // four counted.
        QCOMPARE(model.routerForwarding.step.complete, false);
        // A complete step offers a second look instead of a first visit, so the title follows the
        // same fact as the marker.
        QCOMPARE(model.movieFolders.buttonTitle, folders ? QStringLiteral("Review") : QStringLiteral("Open"));
        QCOMPARE(model.remoteAccess.buttonTitle, duckDNS && caddy ? QStringLiteral("Review") : QStringLiteral("Open"));
        QCOMPARE(model.routerForwarding.buttonTitle, QStringLiteral("Open"));
    }

    void stepCardsSayWhatToDoAndWhere()
    {
        // Nothing is published first: numbers, titles and destinations are checked on the state
        // just as init leaves it.
        const Model model = Model::make(*m_state, {});
        // The three cards that lead to another section, each with its number, title and
        // destination. The components and admin login cards carry no destination, so they don't
        // fit this table and are checked in their own cases.
        const QList<std::tuple<Model::LinkStep, int, QString, Section>> steps = {
            {model.movieFolders, 2, QStringLiteral("Choose movie folders"), Section::library},
            {model.remoteAccess, 4, QStringLiteral("Prepare secure remote access"), Section::remoteAccess},
            {model.routerForwarding, 5, QStringLiteral("Manual router step"), Section::remoteAccess},
        };
        for (const auto &[step, number, title, destination] : steps) {
            QCOMPARE(step.step.number, number);
            QCOMPARE(step.step.title, title);
            QCOMPARE(step.destination, destination);
        }
        QCOMPARE(model.movieFolders.step.detail,
                 QStringLiteral("Select one or more folders that will become your combined Ondrel library."));
        QCOMPARE(model.remoteAccess.step.detail,
                 QStringLiteral("Configure DuckDNS and the HTTPS gateway from the Remote Access screen."));
        // The text is the state's own, so it is compared with the state and not with a literal.
        // The check after it is needed because two empty strings would also be equal.
        QCOMPARE(model.routerForwarding.step.detail, m_state->routerInstruction());
        QVERIFY(!model.routerForwarding.step.detail.isEmpty());
    }

    // The two flags act separately. Readiness picks the action and the detail, and a running
    // installation disables the button; the title depends on both, as "Preparing…" appears only
    // while installing with nothing ready yet.
    void componentsButtonFollowsTheInstallation_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("installing");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("detail");

        const QString notReady = QStringLiteral("Ondrel prepares its bundled Python, Caddy and FFmpeg components "
                                                "automatically. No terminal or package manager setup is required.");
        const QString ready = QStringLiteral("The bundled Python runtime, HTTPS gateway and transcoder are prepared "
                                             "inside Ondrel's data folder.");
        QTest::newRow("nothing installed") << false << false << "Prepare Now" << true << Action::install << notReady;
        // The action stays install although the button is disabled, so the action alone doesn't
        // tell whether a click is possible.
        QTest::newRow("installing") << false << true << "Preparing…" << false << Action::install << notReady;
        QTest::newRow("ready") << true << false << "Recheck" << true << Action::recheck << ready;
        // Readiness wins over the installation for title and detail; just the enabled flag shows
        // that work is going on.
        QTest::newRow("ready, reinstalling") << true << true << "Recheck" << false << Action::recheck << ready;
    }

    void componentsButtonFollowsTheInstallation()
    {
        QFETCH(bool, ready);
        QFETCH(bool, installing);
        publish(m_state->componentsReady, ready);
        publish(m_state->isInstallingComponents, installing);
        // Published in all four rows, also where nothing is being installed: the status text has
        // to pass through unchanged whatever the flags say.
        publish(m_state->componentsStatusText, QStringLiteral("Installing Python runtime…"));

        const Model model = Model::make(*m_state, {});
        QTEST(model.componentsButtonTitle, "title");
        QTEST(model.componentsButtonEnabled, "enabled");
        QTEST(model.componentsAction, "action");
        QTEST(model.components.detail, "detail");
        QCOMPARE(model.components.title, QStringLiteral("Prepare Ondrel components"));
        QCOMPARE(model.componentsStatusText, QStringLiteral("Installing Python runtime…"));
    }

    // Two conditions have to hold together: at least twelve characters as a reader counts them,
    // and both fields equal code unit by code unit.
    void saveNeedsTwelveEqualCharacters_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("enabled");

        // One character apart, these two sit on either side of the limit.
        const QString eleven = QStringLiteral("abcdefghijk");
        const QString twelve = QStringLiteral("abcdefghijkl");
        // "é" as e + combining accent: two code units, one character.
        const QString combinedE = QStringLiteral("e\u0301");
        // A family of three joined by zero-width joiners: eight code units, one character.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // Six emoji are twelve code units but six characters.
        const QString sixEmoji = repeated(QStringLiteral("\U0001F3AC"), 6);

        // The fields are equal here, so it is the length that keeps the button off.
        QTest::newRow("empty") << "" << "" << false;
        QTest::newRow("11 characters") << eleven << eleven << false;
        QTest::newRow("12 characters") << twelve << twelve << true;
        // The last letter differs in case alone, which is enough to make the fields unequal.
        QTest::newRow("12, confirmation differs") << twelve << "abcdefghijkL" << false;
        QTest::newRow("12, confirmation empty") << twelve << "" << false;
        // A trailing space counts as a character and is not trimmed away: 12 against 13.
        QTest::newRow("12, confirmation longer") << twelve << twelve + " " << false;
        QTest::newRow("12 accented, combined") << repeated(combinedE, 12) << repeated(combinedE, 12) << true;
        // 11 pairs are 22 code units. A limit on QString::size() would let this row through, while
        // counting characters gives 11.
        QTest::newRow("11 accented, combined") << repeated(combinedE, 11) << repeated(combinedE, 11) << false;
        // 12 families of eight code units make a string of length 96 that still counts as exactly
        // 12.
        QTest::newRow("12 joined families") << repeated(family, 12) << repeated(family, 12) << true;
        QTest::newRow("11 joined families") << repeated(family, 11) << repeated(family, 11) << false;
        QTest::newRow("6 emoji in 12 code units") << sixEmoji << sixEmoji << false;
        // Counted by eye: a and b are 2, the accented e 1, the family 1, the flag made of two
        // regional indicators 1 and the digits 7, together 12. In code units it would be 2 + 2 + 8
        // + 4 + 7 = 23.
        QTest::newRow("mixed, 12 characters") << "ab" + combinedE + family + "\U0001F1EB\U0001F1F7" + "1234567"
                                              << "ab" + combinedE + family + "\U0001F1EB\U0001F1F7" + "1234567" << true;
        // The same letters, once composed and once combined: equal to the eye, not to the form.
        QTest::newRow("composed against combined") << repeated(QStringLiteral("\u00E9"), 12) << repeated(combinedE, 12)
                                                   << false;
    }

    void saveNeedsTwelveEqualCharacters()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(bool, enabled);
        // The flag is used twice, as the state's fact and as the editor flag. So the form is tried
        // for a first password and for the change of an existing one, and the rule must be the
        // same in both.
        for (const bool configured : {false, true}) {
            publish(m_state->adminConfigured, configured);
            const Model model = Model::make(*m_state, {password, confirm, configured});
            QCOMPARE(model.saveButtonEnabled, enabled);
        }
    }

    // The link needs a configured password and a closed editor. Save title, cancel button and
    // detail follow the configured fact alone.
    void passwordFormOpensOverAConfiguredPassword_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("editorOpen");
        QTest::addColumn<bool>("showsLink");
        QTest::addColumn<QString>("saveTitle");
        QTest::addColumn<bool>("showsCancel");
        QTest::addColumn<QString>("detail");

        const QString unset = QStringLiteral("Choose the administrator password you will use to sign in to the Ondrel "
                                             "web library.");
        const QString set = QStringLiteral("Your administrator password has been configured.");
        QTest::newRow("no password") << false << false << false << "Save Admin Password" << false << unset;
        // Without a password there is nothing to change, so the editor flag has no effect and the
        // row expects the same as the one before.
        QTest::newRow("no password, editor flag") << false << true << false << "Save Admin Password" << false << unset;
        QTest::newRow("configured") << true << false << true << "Change Password" << true << set;
        QTest::newRow("configured, changing") << true << true << false << "Change Password" << true << set;
    }

    void passwordFormOpensOverAConfiguredPassword()
    {
        QFETCH(bool, configured);
        QFETCH(bool, editorOpen);
        publish(m_state->adminConfigured, configured);

        const Model model = Model::make(*m_state, {{}, {}, editorOpen});
        QTEST(model.showsChangePasswordLink, "showsLink");
        QTEST(model.saveButtonTitle, "saveTitle");
        QTEST(model.showsCancelButton, "showsCancel");
        QTEST(model.adminLogin.detail, "detail");
        // The card keeps this title after a password exists; only its detail changes.
        QCOMPARE(model.adminLogin.title, QStringLiteral("Create your admin login"));
    }

    void messageLineShowsTheLastReply_data()
    {
        // A QVariant can tell a missing message from an empty text, which a plain QString column
        // can't.
        QTest::addColumn<QVariant>("message");  // invalid: none
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<Role>("color");

        // Symbol and colour are fillers in the two rows without a message, as the test returns
        // before it compares them.
        QTest::newRow("none") << QVariant() << false << "" << Role::green;
        // The flag alone must not bring up a line; the message decides whether there is one.
        QTest::newRow("none, error flag left over") << QVariant() << true << "" << Role::green;
        QTest::newRow("saved") << QVariant("Admin password saved.") << false << "checkmark.circle.fill" << Role::green;
        QTest::newRow("refused") << QVariant("Use at least 12 characters for the admin password.") << true
                                 << "exclamationmark.triangle.fill" << Role::orange;
    }

    void messageLineShowsTheLastReply()
    {
        QFETCH(QVariant, message);
        QFETCH(bool, isError);
        // Turns the column back into the state's optional. The type is spelled out because QString
        // and std::nullopt have no common type for the conditional.
        publish(m_state->remoteActionMessage,
                message.isValid() ? std::optional<QString>(message.toString()) : std::nullopt);
        publish(m_state->remoteActionIsError, isError);

        const Model model = Model::make(*m_state, {});
        QCOMPARE(model.message.has_value(), message.isValid());
        // Comes after the has_value comparison, so a message missing by mistake still fails, and
        // before the lines that dereference the optional.
        if (!model.message)
            return;
        QCOMPARE(model.message->text, message.toString());
        QTEST(model.message->symbol, "symbol");
        QTEST(model.message->color, "color");
    }
};

ONDREL_TEST_MAIN(TestSetupViewModel)
#include "tst_SetupViewModel.moc"
