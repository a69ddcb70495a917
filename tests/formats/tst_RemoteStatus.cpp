/*
 * Checks how a JSON status reply is merged into already known RemoteFacts, and how texts and
 * addresses are made from such facts. A reply passes through reply() into applyStatusReply
 * together with starting facts; the result is either nothing or a complete new set, compared field
 * by field. known() supplies starting facts that differ from the reset values, and knownWith()
 * describes an expected result as changes to them. The later tables cover the summary line, router
 * instructions, local web addresses and the clean-up of a typed DuckDNS name, each called directly
 * with plain values.
 */
#include "formats/RemoteStatus.h"
#include "formats/RemoteTexts.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>

using namespace ondrel::formats;

Q_DECLARE_METATYPE(ondrel::formats::RemoteFacts)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The tables write JSON with single quotes, which are read as double quotes.
QJsonObject reply(QByteArray json)
{
    // The argument is taken by value because replace() edits it in place. An apostrophe inside a
    // table's text would become a double quote too, so the tables can't contain one. Text that is
    // not valid JSON comes out as an empty object.
    return QJsonDocument::fromJson(json.replace('\'', '"')).object();
}

// Facts from an earlier reply, so that a table can tell "kept" from "reset".
RemoteFacts known()
{
    RemoteFacts facts;
    facts.adminConfigured = true;
    facts.adminUsername = QStringLiteral("owner");
    facts.duckDNSConfigured = true;
    facts.duckDNSDomain = QStringLiteral("home.duckdns.org");
    facts.duckDNSResolvedIP = QStringLiteral("203.0.113.7");
    facts.lanIPAddress = QStringLiteral("192.168.1.20");
    facts.localHostname = QStringLiteral("den.local");
    facts.publicIPAddress = QStringLiteral("203.0.113.7");
    facts.routerGateway = QStringLiteral("192.168.1.1");
    facts.caddyInstalled = true;
    facts.caddyRunning = true;
    facts.caddyPath = QStringLiteral("/data/Runtime/caddy");
    facts.remoteURL = QStringLiteral("https://home.duckdns.org");
    return facts;
}

// Applies the change to a fresh copy, so rows don't affect each other and each one spells out just
// its differences from known().
template <typename Change>
RemoteFacts knownWith(Change change)
{
    RemoteFacts facts = known();
    change(facts);
    return facts;
}

} // namespace

class TestRemoteStatus : public QObject {
    Q_OBJECT

private slots:
    void refusedRepliesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Only a JSON true is accepted for ok. A missing member, false, the string 'true' and the
        // number 1 all refuse the reply, whatever else it carries.
        QTest::newRow("no ok") << QByteArray("{'auth': {'adminConfigured': false}}");
        QTest::newRow("ok false with error") << QByteArray("{'ok': false, 'error': 'boom', 'remoteURL': ''}");
        QTest::newRow("ok a string") << QByteArray("{'ok': 'true', 'remoteURL': ''}");
        QTest::newRow("ok a number") << QByteArray("{'ok': 1, 'remoteURL': ''}");
    }

    void refusedRepliesChangeNothing()
    {
        QFETCH(QByteArray, json);
        // Refusal is an empty optional rather than a copy of the old facts, so the caller can see
        // that nothing was applied.
        QVERIFY(!applyStatusReply(reply(json), known()));
    }

    void appliesGroupsByTheirRules_data()
    {
        QTest::addColumn<RemoteFacts>("start");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<RemoteFacts>("expected");

        // No group is present, so the facts stay. The missing remoteURL is rebuilt from
        // home.duckdns.org and gives the same address again.
        QTest::newRow("only ok: groups kept, address from the name")
            << known() << QByteArray("{'ok': true}") << known();
        QTest::newRow("only ok, no name known") << RemoteFacts() << QByteArray("{'ok': true}") << [] {
            RemoteFacts facts;
            facts.remoteURL = QStringLiteral("https://");
            return facts;
        }();
        // A group of the wrong type counts as absent and keeps its facts. This differs from the
        // next row, where a group that is present but empty resets them.
        QTest::newRow("groups that are not objects are ignored")
            << known() << QByteArray("{'ok': true, 'auth': [], 'duckdns': 'x', 'network': 3, 'caddy': null}") << known();
        QTest::newRow("empty groups reset their facts")
            << known() << QByteArray("{'ok': true, 'auth': {}, 'duckdns': {}, 'network': {}, 'caddy': {}}")
            << knownWith([](RemoteFacts &f) {
                   // The reset values are not uniform: flags become false, the user name becomes
                   // "admin", the addresses become notDetected and the Caddy path becomes empty.
                   // Since the domain survives, the derived remoteURL stays as it was and needs no
                   // line here.
                   f.adminConfigured = false;
                   f.adminUsername = QStringLiteral("admin");
                   f.duckDNSConfigured = false;
                   f.duckDNSResolvedIP = notDetected;  // the domain is kept
                   f.lanIPAddress = f.localHostname = f.publicIPAddress = f.routerGateway = notDetected;
                   f.caddyInstalled = f.caddyRunning = false;
                   f.caddyPath.clear();
               });
        // Inside a group that is present, a member of the wrong type acts like a missing one, so
        // the outcome matches that of empty groups. lanIP is a proper string but empty, and that
        // gives notDetected as well. The numeric remoteURL is passed over and the address is
        // derived from the kept domain.
        QTest::newRow("wrong types")
            << known() << QByteArray("{'ok': true, 'auth': {'adminConfigured': 'yes', 'adminUsername': 7},"
                             "'duckdns': {'configured': 1, 'domain': 5, 'resolvedIP': false},"
                             "'network': {'lanIP': '', 'hostnameLocal': [], 'publicIP': {}, 'gateway': 0},"
                             "'caddy': {'installed': 'true', 'running': 1, 'path': 42},"
                             "'remoteURL': 9}")
            << knownWith([](RemoteFacts &f) {
                   f.adminConfigured = false;
                   f.adminUsername = QStringLiteral("admin");
                   f.duckDNSConfigured = false;
                   f.duckDNSResolvedIP = notDetected;
                   f.lanIPAddress = f.localHostname = f.publicIPAddress = f.routerGateway = notDetected;
                   f.caddyInstalled = f.caddyRunning = false;
                   f.caddyPath.clear();
               });
        QTest::newRow("full reply")
            << known() << QByteArray("{'ok': true, 'auth': {'adminConfigured': false, 'adminUsername': 'admin2'},"
                             "'duckdns': {'configured': false, 'domain': 'new.duckdns.org', 'resolvedIP': 'Not resolved'},"
                             "'network': {'lanIP': '10.0.0.5', 'hostnameLocal': 'box', 'publicIP': '198.51.100.2',"
                             "'gateway': '10.0.0.1'},"
                             "'caddy': {'installed': false, 'running': false, 'path': ''},"
                             "'remoteURL': 'https://new.duckdns.org', 'extra': 1}")
            << [] {
                   // Built from default facts instead of known(), because a full reply must leave
                   // nothing of the start behind. The flags and caddyPath are not set here: their
                   // defaults have to equal the false and '' in the reply.
                   RemoteFacts f;
                   f.adminUsername = QStringLiteral("admin2");
                   f.duckDNSDomain = QStringLiteral("new.duckdns.org");
                   // Text from the server is taken as it comes and not mapped to notDetected. The
                   // unknown member 'extra' has no effect.
                   f.duckDNSResolvedIP = QStringLiteral("Not resolved");
                   f.lanIPAddress = QStringLiteral("10.0.0.5");
                   f.localHostname = QStringLiteral("box");
                   f.publicIPAddress = QStringLiteral("198.51.100.2");
                   f.routerGateway = QStringLiteral("10.0.0.1");
                   f.remoteURL = QStringLiteral("https://new.duckdns.org");
                   return f;
               }();
        // A string that is present counts as an answer even when empty. Just a missing or wrongly
        // typed remoteURL leads to a derived address, as the next row shows.
        QTest::newRow("empty remoteURL is kept as it is")
            << known() << QByteArray("{'ok': true, 'remoteURL': ''}") << knownWith([](RemoteFacts &f) { f.remoteURL.clear(); });
        QTest::newRow("remoteURL missing: derived from this reply's name")
            << known() << QByteArray("{'ok': true, 'duckdns': {'configured': true, 'domain': 'other.duckdns.org'}}")
            << knownWith([](RemoteFacts &f) {
                   f.duckDNSDomain = QStringLiteral("other.duckdns.org");
                   f.duckDNSResolvedIP = notDetected;
                   f.remoteURL = QStringLiteral("https://other.duckdns.org");
               });
        // Only lanIP is given, so its spaces are kept and the other three facts of the network
        // group fall back to notDetected.
        QTest::newRow("display strings are not trimmed")
            << known() << QByteArray("{'ok': true, 'network': {'lanIP': ' 10.0.0.5 '}}") << knownWith([](RemoteFacts &f) {
                   f.lanIPAddress = QStringLiteral(" 10.0.0.5 ");
                   f.localHostname = f.publicIPAddress = f.routerGateway = notDetected;
               });
    }

    void appliesGroupsByTheirRules()
    {
        QFETCH(RemoteFacts, start);
        QFETCH(QByteArray, json);
        QFETCH(RemoteFacts, expected);
        const std::optional<RemoteFacts> facts = applyStatusReply(reply(json), start);
        // QVERIFY leaves the function when it fails, so the lines below never read an empty
        // optional. Comparing the fields singly makes a failure name the one that differs; a field
        // added to RemoteFacts needs its own line here to be covered.
        QVERIFY(facts);
        QCOMPARE(facts->adminConfigured, expected.adminConfigured);
        QCOMPARE(facts->adminUsername, expected.adminUsername);
        QCOMPARE(facts->duckDNSConfigured, expected.duckDNSConfigured);
        QCOMPARE(facts->duckDNSDomain, expected.duckDNSDomain);
        QCOMPARE(facts->duckDNSResolvedIP, expected.duckDNSResolvedIP);
        QCOMPARE(facts->lanIPAddress, expected.lanIPAddress);
        QCOMPARE(facts->localHostname, expected.localHostname);
        QCOMPARE(facts->publicIPAddress, expected.publicIPAddress);
        QCOMPARE(facts->routerGateway, expected.routerGateway);
        QCOMPARE(facts->caddyInstalled, expected.caddyInstalled);
        QCOMPARE(facts->caddyRunning, expected.caddyRunning);
        QCOMPARE(facts->caddyPath, expected.caddyPath);
        QCOMPARE(facts->remoteURL, expected.remoteURL);
    }

    void summary_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("duckDNS");
        QTest::addColumn<bool>("caddy");
        QTest::addColumn<QString>("text");
        // The columns follow the order of the braces in summary(). All four are bool, so swapping
        // two would still compile and would quietly test something else.
        QTest::newRow("confirmed and ready") << true << true << true << true << QStringLiteral("Remote access working");
        QTest::newRow("ready") << false << true << true << true << QStringLiteral("HTTPS ready — router test required");
        // Confirmation counts only together with ready. Without ready, either DuckDNS or the
        // gateway alone is enough for "Setup incomplete", and with neither of them the text is
        // "Not configured yet", confirmed or not.
        QTest::newRow("confirmed, not ready, DuckDNS") << true << false << true << false << QStringLiteral("Setup incomplete");
        QTest::newRow("confirmed, not ready, gateway") << true << false << false << true << QStringLiteral("Setup incomplete");
        QTest::newRow("confirmed, nothing set up") << true << false << false << false << QStringLiteral("Not configured yet");
        QTest::newRow("nothing") << false << false << false << false << QStringLiteral("Not configured yet");
    }

    void summary()
    {
        QFETCH(bool, confirmed);
        QFETCH(bool, ready);
        QFETCH(bool, duckDNS);
        QFETCH(bool, caddy);
        QFETCH(QString, text);
        QCOMPARE(remoteAccessSummary({confirmed, ready, duckDNS, caddy}), text);
    }

    void routerTexts_data()
    {
        QTest::addColumn<QString>("lan");
        QTest::addColumn<QString>("instruction");
        QTest::addColumn<QString>("mapping");
        QTest::newRow("known") << QStringLiteral("192.168.1.20")
                               << QStringLiteral("Forward external TCP port 443 on your router to 192.168.1.20, internal "
                                                 "port 8443. Do not forward port 8000.")
                               << QStringLiteral("Public TCP 443 → 192.168.1.20:8443");
        // The notDetected marker must not end up inside a sentence, so words replace it. The two
        // functions use different ones: "this computer's LAN address" in the instruction and
        // "computer LAN IP" in the mapping.
        QTest::newRow("not detected") << notDetected
                                      << QStringLiteral("Forward external TCP port 443 on your router to this computer's "
                                                        "LAN address, internal port 8443. Do not forward port 8000.")
                                      << QStringLiteral("Public TCP 443 → computer LAN IP:8443");
    }

    void routerTexts()
    {
        QFETCH(QString, lan);
        QFETCH(QString, instruction);
        QFETCH(QString, mapping);
        QCOMPARE(routerInstruction(lan), instruction);
        QCOMPARE(expectedRouterMapping(lan), mapping);
    }

    void localAddresses_data()
    {
        QTest::addColumn<bool>("localAccess");
        QTest::addColumn<QString>("lan");
        QTest::addColumn<QString>("host");
        QTest::addColumn<std::optional<QString>>("lanAddress");
        QTest::addColumn<std::optional<QString>>("hostAddress");
        QTest::addColumn<QString>("listener");
        const QString lanOn = QStringLiteral("LAN + localhost on TCP 8000");
        // The optionals are spelled out because a value added to a row must have exactly the type
        // declared for its column. A plain QString in this place would not match
        // std::optional<QString>.
        QTest::newRow("known facts") << true << QStringLiteral("10.0.0.5") << QStringLiteral("den.local")
                                     << std::optional<QString>(QStringLiteral("http://10.0.0.5:8000"))
                                     << std::optional<QString>(QStringLiteral("http://den.local:8000")) << lanOn;
        // "den" gains the .local suffix, while "den.local" in the row above is not given a second
        // one.
        QTest::newRow("bare host name") << true << QStringLiteral("10.0.0.5") << QStringLiteral("den")
                                        << std::optional<QString>(QStringLiteral("http://10.0.0.5:8000"))
                                        << std::optional<QString>(QStringLiteral("http://den.local:8000")) << lanOn;
        // The suffix is compared with regard to case, so DEN.LOCAL is not recognised and gets
        // .local added. The capitals themselves are kept.
        QTest::newRow("suffix in capitals") << true << QStringLiteral("10.0.0.5") << QStringLiteral("DEN.LOCAL")
                                            << std::optional<QString>(QStringLiteral("http://10.0.0.5:8000"))
                                            << std::optional<QString>(QStringLiteral("http://DEN.LOCAL.local:8000"))
                                            << lanOn;
        QTest::newRow("not detected") << true << notDetected << notDetected << std::optional<QString>()
                                      << std::optional<QString>() << lanOn;
        QTest::newRow("empty") << true << QString() << QString() << std::optional<QString>() << std::optional<QString>()
                               << lanOn;
        // The switch outweighs the facts: LAN address and host name are known, yet neither address
        // is offered.
        QTest::newRow("local access off") << false << QStringLiteral("10.0.0.5") << QStringLiteral("den.local")
                                          << std::optional<QString>() << std::optional<QString>()
                                          << QStringLiteral("localhost only on TCP 8000");
    }

    void localAddresses()
    {
        QFETCH(bool, localAccess);
        QFETCH(QString, lan);
        QFETCH(QString, host);
        QFETCH(std::optional<QString>, lanAddress);
        QFETCH(std::optional<QString>, hostAddress);
        QFETCH(QString, listener);
        QCOMPARE(localLANWebAddress(localAccess, lan), lanAddress);
        QCOMPARE(localHostnameWebAddress(localAccess, host), hostAddress);
        QCOMPARE(backendListenerDescription(localAccess), listener);
    }

    void duckDNSNameNormalisation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // A name without a dot gets the suffix. In the next row the spaces are trimmed and the
        // letters lowered, and since the name then already contains a dot, nothing is added.
        QTest::newRow("bare name") << QStringLiteral("home") << QStringLiteral("home.duckdns.org");
        QTest::newRow("spaces and capitals") << QStringLiteral("  Home.DuckDNS.org\n")
                                             << QStringLiteral("home.duckdns.org");
        QTest::newRow("bare name with spaces") << QStringLiteral("\tHOME ") << QStringLiteral("home.duckdns.org");
        QTest::newRow("other domain is kept") << QStringLiteral("films.example.net") << QStringLiteral("films.example.net");
        // Any dot, even the last character, prevents the suffix, so "home." does not become
        // "home..duckdns.org".
        QTest::newRow("trailing dot counts as a dot") << QStringLiteral("home.") << QStringLiteral("home.");
        // Blank input must be caught after trimming and before the suffix is added; otherwise it
        // would turn into ".duckdns.org".
        QTest::newRow("empty stays empty") << QStringLiteral("   ") << QString();
    }

    void duckDNSNameNormalisation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        // The suffix is handed in by the caller, so the expected names in the table depend on this
        // argument.
        QCOMPARE(normalisedDuckDNSName(typed, QStringLiteral("duckdns.org")), sent);
    }
};

ONDREL_TEST_MAIN(TestRemoteStatus)
#include "tst_RemoteStatus.moc"
