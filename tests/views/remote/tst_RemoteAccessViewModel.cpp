/*
 * Checks how values held by an AppState turn into the texts, symbols, colours and button states of
 * a RemoteAccessViewModel. The tests that need a state follow one path: publish() writes raw
 * values into it, make() builds a model from them, and the fields of that model are compared with
 * the expected ones. The order matters, since a model has to be built after the values it should
 * show. Most expectations stand in tables, one "_data" method beside the test that fetches its
 * columns by name, so a column and its fetch must keep the same name and type.
 */
#include "models/AppState.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "views/remote/RemoteAccessViewModel.h"

#include <QApplication>

using namespace ondrel;
using Model = RemoteAccessViewModel;
using Role = RemoteAccessViewModel::ColorRole;

// Makes the enum known to Qt's meta-type system, through which Qt Test stores the values of a
// table column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(RemoteAccessViewModel::ColorRole)

namespace {

// The symbols expected of status rows and messages: check for a row that is ready, circle for a
// server or gateway that is merely not running, warning for an unconfirmed router mapping or a
// failed action.
const QString check = QStringLiteral("checkmark.circle.fill");
const QString warning = QStringLiteral("exclamationmark.triangle.fill");
const QString circle = QStringLiteral("circle");

// A moment in local time, so that it reads the same in every time zone.
const QDateTime confirmedAt(QDate(2026, 3, 14), QTime(9, 26, 41));

// An invalid QVariant is how the tables write "no value", and it becomes nullopt here. Validity
// decides, not length: a valid variant holding an empty text would give an optional that has a
// value.
std::optional<QString> optionalText(const QVariant &value)
{
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

// What the Remote Access screen shows for the state's values.
class TestRemoteAccessViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<AppState> m_state;

    // Sets a property directly instead of going through an operation of the state, so a test can
    // reach combinations such as a gateway that runs without being installed. T and V are deduced
    // separately, so the value need not have the exact type of the property.
    template <typename T, typename V>
    void publish(Published<T> &property, V &&value)
    {
        AppStateTestAccess::publish(property, std::forward<V>(value));
    }

    // Reads the state at the moment of the call, so publish first. The C locale gives English
    // month names whatever the language of the machine; the expected "14 Mar 2026 09:26" depends
    // on that.
    Model make() const { return Model::make(*m_state, QLocale::c()); }

    // The row of that title.
    static Model::StatusRow statusRow(const Model &model, const QString &title)
    {
        // Returns a copy of the first row with this title, so the result stays usable apart from
        // the model.
        for (const Model::StatusRow &row : model.statusRows) {
            if (row.title == title)
                return row;
        }
        // QVERIFY cannot be used in a function that returns a value, so an unknown title ends the
        // whole test program here. A renamed row therefore shows up as an abort and not as a
        // single failed test.
        qFatal("no status row %s", qPrintable(title));
    }

private slots:
    // Qt Test calls this before each test and also before each row of a table, so nothing
    // published for one row is left for the next.
    void init() { m_state = std::make_unique<AppState>(nullptr, AppState::Startup::manual); }
    void cleanup() { m_state.reset(); }

    // In these rows "ready" settles the symbol, its colour and whether there is a button at all,
    // while "installing" changes only the title of the button and whether it can be pressed.
    void components_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("installing");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<Role>("color");
        QTest::addColumn<bool>("showsButton");
        QTest::addColumn<QString>("buttonTitle");
        QTest::addColumn<bool>("buttonEnabled");

        QTest::newRow("missing") << false << false << "arrow.down.circle" << Role::secondary << true
                                 << "Prepare Components" << true;
        QTest::newRow("preparing") << false << true << "arrow.down.circle" << Role::secondary << true << "Preparing…"
                                   << false;
        QTest::newRow("ready") << true << false << check << Role::green << false << "Prepare Components" << true;
    }

    void components()
    {
        QFETCH(bool, ready);
        QFETCH(bool, installing);
        publish(m_state->componentsReady, ready);
        publish(m_state->isInstallingComponents, installing);
        publish(m_state->componentsStatusText, QStringLiteral("Bundled components prepared"));
        const Model model = make();
        QTEST(model.componentsSymbol, "symbol");
        QTEST(model.componentsSymbolColor, "color");
        QCOMPARE(model.componentsStatusText, QStringLiteral("Bundled components prepared"));
        QTEST(model.showsPrepareButton, "showsButton");
        // The "ready" row has no button, so the title and enabled values in its last two columns
        // are fillers that are not compared.
        if (model.showsPrepareButton) {
            QTEST(model.prepareButtonTitle, "buttonTitle");
            QTEST(model.prepareButtonEnabled, "buttonEnabled");
        }
    }

    // The two flags belong to different rows of the screen: "running" gives the backend's value,
    // "admin" that of the login.
    void serverAndAdminRows_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("serverValue");
        QTest::addColumn<QString>("adminValue");
        QTest::newRow("fresh") << false << false << "Stopped" << "Needs setup";
        QTest::newRow("serving") << true << true << "Running" << "Configured";
    }

    void serverAndAdminRows()
    {
        QFETCH(bool, running);
        QFETCH(bool, admin);
        publish(m_state->serverRunning, running);
        publish(m_state->adminConfigured, admin);
        const Model model = make();
        // Comparing the whole list of titles catches a row that was added, dropped or moved.
        // statusRow() would not notice, because it finds a title wherever it stands.
        QStringList titles;
        for (const Model::StatusRow &row : model.statusRows)
            titles << row.title;
        QCOMPARE(titles, (QStringList{"Ondrel backend", "Admin login", "DuckDNS", "HTTPS gateway",
                                      "Router port mapping"}));
        const Model::StatusRow server = statusRow(model, QStringLiteral("Ondrel backend"));
        QTEST(server.value, "serverValue");
        QCOMPARE(server.ready, running);
        QCOMPARE(server.symbol, running ? check : circle);
        QCOMPARE(server.color, running ? Role::green : Role::secondary);
        const Model::StatusRow login = statusRow(model, QStringLiteral("Admin login"));
        QTEST(login.value, "adminValue");
        QCOMPARE(login.ready, admin);
        // A stopped server and a missing login count as open steps and not as problems, so neither
        // raises the warning flag. The router row in confirmation() does.
        QVERIFY(!server.warning && !login.warning);
    }

    // The two flags work apart. "running" gives the button its title and, when true, the row its
    // value; only a stopped gateway lets "installed" choose between "Ready to start" and "Caddy
    // not found". "installed" gives the title, the detail and the note. The button is enabled when
    // either flag is true: with false and false there is nothing to start or stop.
    void gateway_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("rowValue");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("buttonTitle");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<bool>("showsNote");

        // Must be the same text that gateway() publishes as the path of the binary.
        const QString path = QStringLiteral("/data/Ondrel/Runtime/caddy/caddy");
        const QString ownCaddy = QStringLiteral("Ondrel will install and use its own private Caddy binary.");
        QTest::newRow("neither installed nor running") << false << false << "Caddy not found" << "Caddy not found"
                                                       << ownCaddy << "Start HTTPS" << false << true;
        QTest::newRow("installed, stopped") << true << false << "Ready to start" << "Caddy found" << path
                                            << "Start HTTPS" << true << false;
        QTest::newRow("installed, running") << true << true << "Running privately on port 8443" << "Caddy found" << path
                                            << "Stop HTTPS" << true << false;
        // A gateway left running after its binary went away can still be stopped.
        QTest::newRow("running, not installed") << false << true << "Running privately on port 8443"
                                                << "Caddy not found" << ownCaddy << "Stop HTTPS" << true << true;
    }

    void gateway()
    {
        QFETCH(bool, installed);
        QFETCH(bool, running);
        publish(m_state->caddyInstalled, installed);
        publish(m_state->caddyRunning, running);
        // Published for the rows without an installed binary too. They expect the sentence about
        // the private binary as detail, which shows that a path still held by the state is not
        // displayed then.
        publish(m_state->caddyPath, QStringLiteral("/data/Ondrel/Runtime/caddy/caddy"));
        const Model model = make();
        const Model::StatusRow row = statusRow(model, QStringLiteral("HTTPS gateway"));
        QTEST(row.value, "rowValue");
        QCOMPARE(row.ready, running);
        // Symbol and readiness follow the running flag alone: an installed but stopped gateway
        // still has the open circle.
        QCOMPARE(row.symbol, running ? check : circle);
        QTEST(model.caddyTitle, "title");
        QTEST(model.caddyDetail, "detail");
        QTEST(model.httpsButtonTitle, "buttonTitle");
        QTEST(model.httpsButtonEnabled, "buttonEnabled");
        QTEST(model.showsAutomaticPreparationNote, "showsNote");
    }

    // The row shows the bare domain and the address line the full URL, but both only when
    // "configured" is true. Otherwise both read "Not configured", whatever texts the state holds.
    void duckDNS_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("remoteURL");
        QTest::addColumn<QString>("rowValue");
        QTest::addColumn<QString>("addressValue");

        QTest::newRow("not saved") << false << "" << "" << "Not configured" << "Not configured";
        // A name the status still carries says nothing while the settings are not saved.
        QTest::newRow("name without settings") << false << "home.duckdns.org" << "" << "Not configured"
                                               << "Not configured";
        QTest::newRow("saved") << true << "home.duckdns.org" << "https://home.duckdns.org" << "home.duckdns.org"
                               << "https://home.duckdns.org";
    }

    void duckDNS()
    {
        QFETCH(bool, configured);
        QFETCH(QString, domain);
        QFETCH(QString, remoteURL);
        publish(m_state->duckDNSConfigured, configured);
        publish(m_state->duckDNSDomain, domain);
        publish(m_state->remoteURL, remoteURL);
        // The address test also needs a running gateway. With that held true, testEnabled depends
        // on "configured" alone; without this line the "saved" row would fail, as the "gateway
        // stopped" row of actionBar() shows.
        publish(m_state->caddyRunning, true);
        const Model model = make();
        const Model::StatusRow row = statusRow(model, QStringLiteral("DuckDNS"));
        QTEST(row.value, "rowValue");
        QCOMPARE(row.ready, configured);
        QCOMPARE(model.updateNowEnabled, configured);
        QCOMPARE(model.testEnabled, configured);
        // The value is read by position, so the label is checked first to make sure the last row
        // is the one meant.
        QCOMPARE(model.networkRows.last().label, QStringLiteral("Remote address"));
        QTEST(model.networkRows.last().value, "addressValue");
    }

    // The first four facts show the stored texts as they are.
    void networkRows()
    {
        // Nothing has been published yet, so this model shows the placeholder of each fact and,
        // through the list comparison, the order of the five rows.
        const Model before = make();
        QList<QPair<QString, QString>> rows;
        for (const Model::NetworkRow &row : before.networkRows)
            rows << qMakePair(row.label, row.value);
        QCOMPARE(rows, (QList<QPair<QString, QString>>{{"This computer", "Not detected"},
                                                        {"mDNS name", "Not detected"},
                                                        {"Router", "Not detected"},
                                                        {"Public IP", "Not detected"},
                                                        {"Remote address", "Not configured"}}));

        publish(m_state->lanIPAddress, QStringLiteral("192.168.1.20"));
        publish(m_state->localHostname, QStringLiteral("den.local"));
        publish(m_state->routerGateway, QStringLiteral("192.168.1.1"));
        publish(m_state->publicIPAddress, QStringLiteral("203.0.113.7"));
        const Model after = make();
        QStringList values;
        for (const Model::NetworkRow &row : after.networkRows)
            values << row.value;
        // The remote address keeps its placeholder because DuckDNS is still not configured; a
        // known public IP does not fill it in.
        QCOMPARE(values, (QStringList{"192.168.1.20", "den.local", "192.168.1.1", "203.0.113.7", "Not configured"}));
        QCOMPARE(after.routerInstruction, m_state->routerInstruction());
        // Equality with the state's own text would also hold for an instruction without an
        // address, so the LAN address published above is looked for as well.
        QVERIFY(after.routerInstruction.contains(QStringLiteral("192.168.1.20")));
    }

    // Refreshing and testing do not block each other: while one runs, the button of the other
    // stays enabled. The test button needs three things, namely no test under way, DuckDNS
    // configured and the gateway running. Its title changes only for a running test, so a missing
    // requirement disables it under its usual name.
    void actionBar_data()
    {
        QTest::addColumn<bool>("refreshing");
        QTest::addColumn<bool>("testing");
        QTest::addColumn<bool>("duckDNS");
        QTest::addColumn<bool>("caddy");
        QTest::addColumn<QString>("refreshTitle");
        QTest::addColumn<bool>("refreshEnabled");
        QTest::addColumn<QString>("testTitle");
        QTest::addColumn<bool>("testEnabled");

        QTest::newRow("idle, ready") << false << false << true << true << "Refresh Status" << true
                                     << "Test HTTPS Address" << true;
        QTest::newRow("checking") << true << false << true << true << "Checking…" << false << "Test HTTPS Address"
                                  << true;
        QTest::newRow("testing") << false << true << true << true << "Refresh Status" << true << "Testing…" << false;
        QTest::newRow("gateway stopped") << false << false << true << false << "Refresh Status" << true
                                         << "Test HTTPS Address" << false;
        QTest::newRow("DuckDNS missing") << false << false << false << true << "Refresh Status" << true
                                         << "Test HTTPS Address" << false;
    }

    void actionBar()
    {
        QFETCH(bool, refreshing);
        QFETCH(bool, testing);
        QFETCH(bool, duckDNS);
        QFETCH(bool, caddy);
        publish(m_state->isRefreshingRemoteStatus, refreshing);
        publish(m_state->isTestingRemoteAccess, testing);
        publish(m_state->duckDNSConfigured, duckDNS);
        publish(m_state->caddyRunning, caddy);
        const Model model = make();
        QTEST(model.refreshTitle, "refreshTitle");
        QTEST(model.refreshEnabled, "refreshEnabled");
        QTEST(model.testTitle, "testTitle");
        QTEST(model.testEnabled, "testEnabled");
    }

    // "confirmed" alone decides the value, symbol and colour of the row. "ready" matters only for
    // the confirm button, which appears when the setup is ready and not yet confirmed: true and
    // false show it, the other combinations here do not.
    void confirmation_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QDateTime>("date");  // invalid: none
        QTest::addColumn<QString>("rowValue");
        QTest::addColumn<QString>("rowSymbol");
        QTest::addColumn<Role>("rowColor");
        QTest::addColumn<bool>("showsConfirmButton");
        QTest::addColumn<QVariant>("line");  // invalid: no line

        QTest::newRow("not ready") << false << false << QDateTime() << "Manual step" << warning << Role::orange << false
                                   << QVariant();
        QTest::newRow("ready, not confirmed") << true << false << QDateTime() << "Manual step" << warning
                                              << Role::orange << true << QVariant();
        // The seconds are dropped and not rounded: 09:26:41 is shown as 09:26.
        QTest::newRow("confirmed with a date")
            << true << true << confirmedAt << "Externally confirmed" << check << Role::green << false
            << QVariant("Remote access was confirmed from outside the home network on 14 Mar 2026 09:26.");
        QTest::newRow("confirmed without a date")
            << true << true << QDateTime() << "Externally confirmed" << check << Role::green << false
            << QVariant("Remote access was confirmed from outside the home network.");
        // The owner's word stands even while the setup is not complete.
        QTest::newRow("confirmed, not ready")
            << false << true << confirmedAt << "Externally confirmed" << check << Role::green << false
            << QVariant("Remote access was confirmed from outside the home network on 14 Mar 2026 09:26.");
    }

    void confirmation()
    {
        QFETCH(bool, ready);
        QFETCH(bool, confirmed);
        QFETCH(QDateTime, date);
        QFETCH(QVariant, line);
        publish(m_state->secureRemoteAccessReady, ready);
        publish(m_state->externalAccessConfirmed, confirmed);
        // The property is optional, so a missing date has to arrive as nullopt. Passing the
        // invalid QDateTime on would give an optional that does hold a value, which is not the
        // case this row describes.
        publish(m_state->externalAccessConfirmedDate, date.isValid() ? std::optional(date) : std::nullopt);
        const Model model = make();
        const Model::StatusRow row = statusRow(model, QStringLiteral("Router port mapping"));
        QTEST(row.value, "rowValue");
        QTEST(row.symbol, "rowSymbol");
        QTEST(row.color, "rowColor");
        QCOMPARE(row.ready, confirmed);
        // For this row the warning is the exact opposite of readiness, so it is in one of the two
        // conditions at any time.
        QCOMPARE(row.warning, !confirmed);
        QTEST(model.showsConfirmButton, "showsConfirmButton");
        QCOMPARE(model.confirmation, optionalText(line));
    }

    // The text alone decides whether there is a message; an error flag without a text yields none.
    // The symbol and colour given in the two rows without a text are fillers.
    void message_data()
    {
        QTest::addColumn<QVariant>("text");  // invalid: none
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<Role>("color");

        QTest::newRow("none") << QVariant() << false << QString() << Role::green;
        QTest::newRow("none, error flag left") << QVariant() << true << QString() << Role::green;
        QTest::newRow("success") << QVariant("DuckDNS settings saved.") << false << check << Role::green;
        QTest::newRow("failure") << QVariant("Configure the remote address first.") << true << warning << Role::orange;
    }

    void message()
    {
        QFETCH(QVariant, text);
        QFETCH(bool, isError);
        publish(m_state->remoteActionMessage, optionalText(text));
        publish(m_state->remoteActionIsError, isError);
        const Model model = make();
        QCOMPARE(model.message.has_value(), text.isValid());
        // Ends the row once the absence is confirmed, before the empty optional would be
        // dereferenced below.
        if (!model.message)
            return;
        QCOMPARE(model.message->text, text.toString());
        QTEST(model.message->symbol, "symbol");
        QTEST(model.message->color, "color");
    }

    // Texts that name the computer, not another platform.
    void fixedTexts()
    {
        // These texts are static members, so no model is built. The search for "Mac" respects
        // case: "machine" passes, but a sentence beginning with "Machine" would fail.
        for (const QString &text : {Model::componentsCaption, Model::routerCaption, Model::closingCaption}) {
            QVERIFY2(text.contains(QStringLiteral("this computer")), qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("Mac")));
        }
        QVERIFY(Model::closingCaption.contains(QStringLiteral("your phone on mobile data")));
        QVERIFY(Model::domainPlaceholder.endsWith(QStringLiteral(".duckdns.org")));
    }
};

// The generated moc file is included after this because the class with Q_OBJECT is defined in a
// source file and not in a header.
ONDREL_TEST_MAIN(TestRemoteAccessViewModel)
#include "tst_RemoteAccessViewModel.moc"
