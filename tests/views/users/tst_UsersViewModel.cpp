/*
 * Checks what the users screen shows and which of its buttons are enabled. A test publishes values
 * into an AppState, fills in a Form, has Model::make combine the two, and compares the result's
 * fields with the expected row. A Model is a snapshot, so a test that changes the form calls make
 * again before it looks further. The form's own transitions are also tested directly, since they
 * decide which typed passwords survive.
 */
#include "models/AppState.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/ViewerAccountText.h"
#include "views/users/UsersViewModel.h"

#include <QApplication>

using namespace ondrel;
using Model = UsersViewModel;
using Form = UsersViewModel::Form;

// Optional strings travel through the data tables as columns, which QTest stores through Qt's
// meta-type system. The macro specialises a Qt template, so it has to stay at global scope,
// outside the namespace below.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// One visible character, one code point, but two UTF-16 units: six of them have a QString size of
// 12.
const QString emoji = QStringLiteral("\U0001F600");
// One visible character made of two code points and four UTF-16 units, so it also exposes a count
// by code points.
const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
// A plain letter followed by a combining accent: two code points that read as one character.
const QString decomposedE = QStringLiteral("e\u0301");
// The same letter as a single code point. It is canonically equivalent to decomposedE, yet a plain
// QString comparison calls the two different.
const QString composedE = QStringLiteral("\u00e9");

// The rows as "name:caption" with "|" after each row that has a divider after it.
QStringList describe(const QList<Model::ViewerRow> &rows)
{
    // Folding each row into a string lets a single comparison cover the number of rows, their
    // order, captions and dividers.
    QStringList lines;
    for (const Model::ViewerRow &row : rows)
        lines << row.username + u':' + row.caption + (row.dividerAfter ? QStringLiteral("|") : QString());
    return lines;
}

// A form with the reset card open for one viewer and the delete dialog open for another.
Form formWith(const std::optional<QString> &resetFor, const std::optional<QString> &pendingDeletion)
{
    Form form;
    if (resetFor) {
        form.beginReset(*resetFor);
        // Has to follow beginReset, which empties this field. The text is not empty, so a test can
        // tell a card that was kept from one that was cleared.
        form.resetPassword = QStringLiteral("half typed secret");
    }
    if (pendingDeletion)
        form.askToDelete({*pendingDeletion, false});
    // With nullopt for either argument, that part of the form stays in its default state.
    return form;
}

} // namespace

// QTest runs the private slots as tests, and a slot named with the suffix _data fills the table
// for the slot of the same name without it. The two names must therefore change together. The
// tests share only m_state, which is replaced for every row.
class TestUsersViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<AppState> m_state;

    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

private slots:
    // QTest calls init before and cleanup after each data row, so nothing published for one row
    // can reach the next.
    void init() { m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual); }
    void cleanup() { m_state.reset(); }

    void viewerListFollowsTheAccounts_data()
    {
        QTest::addColumn<Accounts>("accounts");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("no viewers") << Accounts{} << QStringList{};
        QTest::newRow("one viewer: no divider after the last row")
            << Accounts{{"ann", false}} << QStringList{"ann:Viewer"};
        QTest::newRow("one guest") << Accounts{{"kim", true}} << QStringList{"kim:Read-only guest"};
        // The names are deliberately unsorted, so a model that sorted them would fail. The first
        // two rows carry a divider and the last does not.
        QTest::newRow("several, in list order")
            << Accounts{{"zoe", false}, {"ann", true}, {"bo", false}}
            << QStringList{"zoe:Viewer|", "ann:Read-only guest|", "bo:Viewer"};
    }

    void viewerListFollowsTheAccounts()
    {
        QFETCH(Accounts, accounts);
        QFETCH(QStringList, rows);
        publish(m_state->viewerAccounts, accounts);

        // An empty form is enough here: the list is expected to follow from the published accounts
        // alone.
        const Model model = Model::make(*m_state, {});
        QCOMPARE(describe(model.viewers), rows);
        // The count is text, so an empty list must give "0" and not an empty string.
        QCOMPARE(model.viewerCount, QString::number(rows.size()));
        QCOMPARE(model.showsNoViewers, rows.isEmpty());
    }

    void adminSaveNeedsTwelveEqualCharacters_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("enabled");

        // QTest converts a plain literal to QString when it is streamed into a row, which is why
        // these fit the QString columns.
        QTest::newRow("nothing typed") << "" << "" << false;
        QTest::newRow("11 characters, equal") << "abcdefghijk" << "abcdefghijk" << false;
        QTest::newRow("12 characters, equal") << "abcdefghijkl" << "abcdefghijkl" << true;
        // Both entries are long enough and differ only in the last letter, so only the equality
        // rule can refuse them.
        QTest::newRow("12 characters, different") << "abcdefghijkl" << "abcdefghijkm" << false;
        QTest::newRow("12 characters, confirmation empty") << "abcdefghijkl" << "" << false;
        QTest::newRow("confirmation longer") << "abcdefghijkl" << "abcdefghijklm" << false;
        // Counted in UTF-16 units each of these would pass.
        QTest::newRow("6 emoji") << emoji.repeated(6) << emoji.repeated(6) << false;
        // 11 flags are 22 code points, so counting code points would wrongly reach twelve as well.
        QTest::newRow("11 flags") << flag.repeated(11) << flag.repeated(11) << false;
        QTest::newRow("11 accented letters typed as letter + accent")
            << decomposedE.repeated(11) << decomposedE.repeated(11) << false;
        QTest::newRow("12 emoji") << emoji.repeated(12) << emoji.repeated(12) << true;
        // The entries hold 24 and 12 UTF-16 units. They match only if the comparison treats
        // canonically equivalent text as equal.
        QTest::newRow("the same accents typed two ways")
            << decomposedE.repeated(12) << composedE.repeated(12) << true;
    }

    void adminSaveNeedsTwelveEqualCharacters()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        Form form;
        // Opens the editor on a fresh form. The same call on an open editor would close it and
        // empty both fields.
        form.toggleAdminPasswordEditor();
        form.adminPassword = password;
        form.confirmAdminPassword = confirmation;
        // QTEST reads the expected value from the named column of the current row, so that column
        // needs no QFETCH.
        QTEST(Model::make(*m_state, form).adminSaveEnabled, "enabled");
    }

    void addUserNeedsANameAndAPassword_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enabled");

        const QString twelve = QStringLiteral("abcdefghijkl");
        QTest::newRow("two-character name") << "bo" << twelve << false;
        // Long enough as typed, but nothing is left once the surrounding whitespace is ignored.
        QTest::newRow("three spaces") << "   " << twelve << false;
        // Six characters as typed, two after trimming, so the name is still one short of three.
        QTest::newRow("two characters between spaces and line breaks") << "\n bo \t" << twelve << false;
        QTest::newRow("11-character password") << "ann" << "abcdefghijk" << false;
        QTest::newRow("three characters, twelve") << "ann" << twelve << true;
        QTest::newRow("spaces around three characters") << "  ann  " << twelve << true;
        QTest::newRow("three accented letters typed as letter + accent") << decomposedE.repeated(3) << twelve << true;
        // Four UTF-16 units but two characters, so the name limit must count visible characters
        // too.
        QTest::newRow("two emoji as the name") << emoji.repeated(2) << twelve << false;
        QTest::newRow("6 emoji as the password") << "ann" << emoji.repeated(6) << false;
    }

    void addUserNeedsANameAndAPassword()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        Form form;
        form.viewerUsername = username;
        form.viewerPassword = password;
        QTEST(Model::make(*m_state, form).addUserEnabled, "enabled");
    }

    void resetCardFollowsTheForm_data()
    {
        QTest::addColumn<std::optional<QString>>("resetFor");
        QTest::addColumn<QString>("password");
        QTest::addColumn<std::optional<QString>>("caption");
        QTest::addColumn<bool>("enabled");

        const std::optional<QString> ann = QStringLiteral("ann");
        const std::optional<QString> annCaption = QStringLiteral("Set a new password for ann.");
        // A closed card is expressed by a caption without a value, not by an empty one.
        QTest::newRow("closed") << std::optional<QString>() << "" << std::optional<QString>() << false;
        QTest::newRow("open, nothing typed") << ann << "" << annCaption << false;
        QTest::newRow("open, 11 characters") << ann << "abcdefghijk" << annCaption << false;
        QTest::newRow("open, 12 characters") << ann << "abcdefghijkl" << annCaption << true;
        QTest::newRow("open, 11 flags") << ann << flag.repeated(11) << annCaption << false;
    }

    void resetCardFollowsTheForm()
    {
        QFETCH(std::optional<QString>, resetFor);
        QFETCH(QString, password);
        Form form;
        if (resetFor)
            form.beginReset(*resetFor);
        // Set after beginReset, which would otherwise wipe it and leave every open row with an
        // empty password.
        form.resetPassword = password;
        const Model model = Model::make(*m_state, form);
        QTEST(model.resetCaption, "caption");
        QTEST(model.resetSaveEnabled, "enabled");
    }

    // The viewer operations' line at the foot, and the administrator password's outcome.
    void outcomeLines_data()
    {
        QTest::addColumn<std::optional<QString>>("diagnostics");
        QTest::addColumn<std::optional<QString>>("remote");
        QTest::addColumn<bool>("remoteIsError");
        QTest::addColumn<bool>("passwordSent");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QString>("outcomeSymbol"); // empty: no outcome line

        const std::optional<QString> none;
        const std::optional<QString> added = QStringLiteral("Viewer “ann” added.");
        const std::optional<QString> saved = QStringLiteral("Admin password saved.");
        const std::optional<QString> refused = QStringLiteral("Use at most 128 characters for the admin password.");
        QTest::newRow("nothing yet") << none << none << false << false << none << "";
        // An optional holding an empty string differs from nullopt, but the screen must treat both
        // as nothing to show.
        QTest::newRow("empty viewer line: no message line")
            << std::optional<QString>(QString()) << none << false << false << none << "";
        QTest::newRow("viewer outcome") << added << none << false << false << added << "";
        QTest::newRow("password saved") << none << saved << false << true << none << "checkmark.circle.fill";
        QTest::newRow("password refused")
            << none << refused << true << true << none << "exclamationmark.triangle.fill";
        // Sending alone produces no outcome line; there must also be a remote message with text in
        // it.
        QTest::newRow("password sent, answer not yet in") << none << none << false << true << none << "";
        QTest::newRow("password sent, empty line")
            << none << std::optional<QString>(QString()) << false << true << none << "";
        // Another screen's remote action is not this form's outcome.
        QTest::newRow("remote line without a password sent here")
            << added << std::optional(QStringLiteral("HTTPS gateway started.")) << false << false << added << "";
    }

    void outcomeLines()
    {
        QFETCH(std::optional<QString>, diagnostics);
        QFETCH(std::optional<QString>, remote);
        QFETCH(bool, remoteIsError);
        QFETCH(bool, passwordSent);
        QFETCH(QString, outcomeSymbol);
        publish(m_state->diagnosticsMessage, diagnostics);
        publish(m_state->remoteActionMessage, remote);
        publish(m_state->remoteActionIsError, remoteIsError);
        Form form;
        // Records in the form that the password was sent from here, which is what ties the remote
        // message to this screen.
        if (passwordSent)
            form.adminPasswordSent();

        const Model model = Model::make(*m_state, form);
        QTEST(model.message, "message");
        // A failed QCOMPARE leaves the test function. The block below is thus reached only in rows
        // that expect a symbol, and both of those set remote, so it can be dereferenced there.
        QCOMPARE(model.adminOutcome.has_value(), !outcomeSymbol.isEmpty());
        if (model.adminOutcome) {
            QCOMPARE(model.adminOutcome->symbol, outcomeSymbol);
            QCOMPARE(model.adminOutcome->text, *remote);
            QCOMPARE(model.adminOutcome->isError, remoteIsError);
        }
    }

    void administratorCard()
    {
        publish(m_state->adminUsername, QStringLiteral("owner"));
        Form form;
        Model model = Model::make(*m_state, form);
        QCOMPARE(model.adminUsername, QStringLiteral("owner"));
        QCOMPARE(model.passwordMenuTitle, QStringLiteral("Change Password"));
        QVERIFY(!model.showsAdminPasswordEditor);

        form.toggleAdminPasswordEditor();
        // The earlier model does not follow the form, so it is built again after the toggle.
        model = Model::make(*m_state, form);
        QCOMPARE(model.passwordMenuTitle, QStringLiteral("Cancel Password Change"));
        QVERIFY(model.showsAdminPasswordEditor);
        // The caption is a constant of the class and names ‘admin’ even though this test publishes
        // "owner".
        QCOMPARE(Model::reservedNameCaption,
                 QStringLiteral("The administrator username is reserved as \u2018admin\u2019 in the current "
                                "authentication system. You can change its password here."));
    }

    // Each change of the form empties what it leaves behind.
    void formChangesEmptyTheirFields()
    {
        Form form;
        form.toggleAdminPasswordEditor();
        form.adminPassword = form.confirmAdminPassword = QStringLiteral("abcdefghijkl");
        // The second toggle closes the editor, and closing is what must discard both entries.
        form.toggleAdminPasswordEditor();
        QVERIFY(!form.showAdminPasswordEditor);
        QCOMPARE(form.adminPassword, QString());
        QCOMPARE(form.confirmAdminPassword, QString());

        form.toggleAdminPasswordEditor();
        form.adminPassword = form.confirmAdminPassword = QStringLiteral("abcdefghijkl");
        form.adminPasswordSent();
        QVERIFY(!form.showAdminPasswordEditor);
        QCOMPARE(form.adminPassword, QString());
        QCOMPARE(form.confirmAdminPassword, QString());
        QVERIFY(form.adminPasswordSaveSent);

        form.viewerUsername = QStringLiteral("ann");
        form.viewerPassword = QStringLiteral("abcdefghijkl");
        // Set to true so that the return to false after viewerAdded is visible.
        form.newViewerReadOnly = true;
        form.viewerAdded();
        QCOMPARE(form.viewerUsername, QString());
        QCOMPARE(form.viewerPassword, QString());
        QVERIFY(!form.newViewerReadOnly);

        // Another row's "Reset Password" moves the card and empties the field.
        form.beginReset(QStringLiteral("ann"));
        form.resetPassword = QStringLiteral("abcdefghijkl");
        // Called with ann's card still open and no endReset in between, so beginReset itself must
        // drop the password typed for ann.
        form.beginReset(QStringLiteral("bo"));
        QCOMPARE(form.resetViewerUsername, std::optional(QStringLiteral("bo")));
        QCOMPARE(form.resetPassword, QString());
        form.resetPassword = QStringLiteral("abcdefghijkl");
        form.endReset();
        QCOMPARE(form.resetViewerUsername, std::nullopt);
        QCOMPARE(form.resetPassword, QString());
    }

    // What the delete dialog's answer leaves of the reset card.
    void deletionAnswers_data()
    {
        QTest::addColumn<std::optional<QString>>("resetFor");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<std::optional<QString>>("resetAfter");

        const std::optional<QString> ann = QStringLiteral("ann");
        const std::optional<QString> bo = QStringLiteral("bo");
        // The dialog always asks about ann; resetFor decides whether the open card belongs to her
        // or to someone else.
        QTest::newRow("deleting the viewer being reset closes the card") << ann << true << std::optional<QString>();
        QTest::newRow("deleting another viewer keeps the card") << bo << true << bo;
        QTest::newRow("cancelling keeps the card") << ann << false << ann;
        QTest::newRow("no card open") << std::optional<QString>() << true << std::optional<QString>();
    }

    void deletionAnswers()
    {
        QFETCH(std::optional<QString>, resetFor);
        QFETCH(bool, confirmed);
        QFETCH(std::optional<QString>, resetAfter);
        // The card opens with text already typed, and without a card the password stays empty. The
        // check on resetPassword below relies on both.
        Form form = formWith(resetFor, QStringLiteral("ann"));

        const Model asking = Model::make(*m_state, form);
        // Must come before the lines that dereference the optional, since a failed QVERIFY returns
        // from the test.
        QVERIFY(asking.deleteConfirmation);
        QCOMPARE(asking.deleteConfirmation->username, QStringLiteral("ann"));
        QCOMPARE(asking.deleteConfirmation->deleteButtonTitle, QStringLiteral("Delete ann"));
        QCOMPARE(asking.deleteConfirmation->message,
                 QStringLiteral("ann will no longer be able to sign in to the Ondrel web library."));

        if (confirmed)
            form.deletionConfirmed();
        else
            form.deletionDismissed();
        QCOMPARE(form.viewerPendingDeletion, std::nullopt);
        QCOMPARE(form.resetViewerUsername, resetAfter);
        // A card that stays keeps what was typed; a closed one forgets it.
        QCOMPARE(form.resetPassword.isEmpty(), !resetAfter.has_value());
        // A fresh model is needed, because asking still holds the dialog from before the answer.
        QVERIFY(!Model::make(*m_state, form).deleteConfirmation);
    }
};

// The moc output included below supplies the meta-object for the Q_OBJECT class, which is declared
// in this source file and not in a header. QTest finds the slots through it.
ONDREL_TEST_MAIN(TestUsersViewModel)
#include "tst_UsersViewModel.moc"
