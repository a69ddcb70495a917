/*
 * Turns the application state into the texts, symbols, colour roles and flags that the Remote
 * Access screen shows. make() reads the state through a const reference and returns a complete new
 * value, so the view can replace its old model without merging. Facts used in several places are
 * read once into locals, which keeps the rows, buttons and notes of one model in agreement.
 * statusRow and confirmationText hold the wording and symbol rules that make() applies.
 */
#include "RemoteAccessViewModel.h"

#include "models/AppState.h"
#include "platform/DateText.h"

namespace ondrel {
namespace {

// Shared by the components card, the status rows and the message, so done and warning look the
// same in all three.
const QString checkSymbol = QStringLiteral("checkmark.circle.fill");
const QString warningSymbol = QStringLiteral("exclamationmark.triangle.fill");

} // namespace

// A warning wins over ready: with both set, the row gets the orange triangle. With neither it
// keeps the plain circle in the secondary colour, which marks something not done yet but not
// wrong.
RemoteAccessViewModel::StatusRow RemoteAccessViewModel::statusRow(const QString &title, const QString &value,
                                                                  bool ready, bool warning)
{
    StatusRow row{title, value, ready, warning, QStringLiteral("circle"), ColorRole::secondary};
    if (warning) {
        row.symbol = warningSymbol;
        row.color = ColorRole::orange;
    } else if (ready) {
        row.symbol = checkSymbol;
        row.color = ColorRole::green;
    }
    return row;
}

// The date is optional: without it the sentence ends right after "home network", and with it " on
// " and the formatted date come before the full stop.
QString RemoteAccessViewModel::confirmationText(const std::optional<QDateTime> &confirmedAt, const QLocale &locale)
{
    QString text = QStringLiteral("Remote access was confirmed from outside the home network");
    if (confirmedAt)
        text += QStringLiteral(" on ") + platform::abbreviatedDateAndShortTime(*confirmedAt, locale);
    return text + u'.';
}

RemoteAccessViewModel RemoteAccessViewModel::make(const AppState &state, const QLocale &locale)
{
    RemoteAccessViewModel model;
    const bool componentsReady = state.componentsReady();
    const bool installing = state.isInstallingComponents();
    model.componentsSymbol = componentsReady ? checkSymbol : QStringLiteral("arrow.down.circle");
    model.componentsSymbolColor = componentsReady ? ColorRole::green : ColorRole::secondary;
    model.componentsStatusText = state.componentsStatusText();
    // While the installation runs the button stays visible but disabled, with "Preparing…" as its
    // title, and it goes away once the components are ready.
    model.showsPrepareButton = !componentsReady;
    model.prepareButtonTitle = installing ? QStringLiteral("Preparing…") : QStringLiteral("Prepare Components");
    model.prepareButtonEnabled = !installing;

    const bool serverRunning = state.serverRunning();
    const bool adminConfigured = state.adminConfigured();
    const bool duckDNSConfigured = state.duckDNSConfigured();
    const bool caddyInstalled = state.caddyInstalled();
    const bool caddyRunning = state.caddyRunning();
    const bool confirmed = state.externalAccessConfirmed();
    // The view pairs these rows with its widgets by position, so their number and order must not
    // depend on the state; only the contents may vary. In the gateway row running is tested before
    // installed, so a running gateway is shown as such even if no installed Caddy is found. "Ready
    // to start" is not ready in the sense of statusRow and gets the plain circle.
    model.statusRows = {
        statusRow(QStringLiteral("Ondrel backend"), serverRunning ? QStringLiteral("Running") : QStringLiteral("Stopped"),
                  serverRunning),
        statusRow(QStringLiteral("Admin login"),
                  adminConfigured ? QStringLiteral("Configured") : QStringLiteral("Needs setup"), adminConfigured),
        statusRow(QStringLiteral("DuckDNS"), duckDNSConfigured ? state.duckDNSDomain() : QStringLiteral("Not configured"),
                  duckDNSConfigured),
        statusRow(QStringLiteral("HTTPS gateway"),
                  caddyRunning     ? QStringLiteral("Running privately on port 8443")
                  : caddyInstalled ? QStringLiteral("Ready to start")
                                   : QStringLiteral("Caddy not found"),
                  caddyRunning),
        // The forwarding rule lives on the router, so only the owner's word marks it done.
        statusRow(QStringLiteral("Router port mapping"),
                  confirmed ? QStringLiteral("Externally confirmed") : QStringLiteral("Manual step"), confirmed,
                  !confirmed),
    };

    const QString remoteURL = state.remoteURL();
    // Paired by position like the status rows, so a missing remote address gets a placeholder text
    // instead of being left out.
    model.networkRows = {
        {QStringLiteral("This computer"), state.lanIPAddress()},
        {QStringLiteral("mDNS name"), state.localHostname()},
        {QStringLiteral("Router"), state.routerGateway()},
        {QStringLiteral("Public IP"), state.publicIPAddress()},
        {QStringLiteral("Remote address"), remoteURL.isEmpty() ? QStringLiteral("Not configured") : remoteURL},
    };

    model.updateNowEnabled = duckDNSConfigured;

    model.caddyTitle = caddyInstalled ? QStringLiteral("Caddy found") : QStringLiteral("Caddy not found");
    model.caddyDetail =
        caddyInstalled ? state.caddyPath() : QStringLiteral("Ondrel will install and use its own private Caddy binary.");
    model.httpsButtonTitle = caddyRunning ? QStringLiteral("Stop HTTPS") : QStringLiteral("Start HTTPS");
    // A gateway left running by an earlier run can still be asked to stop.
    model.httpsButtonEnabled = caddyInstalled || caddyRunning;
    model.showsAutomaticPreparationNote = !caddyInstalled;

    model.routerInstruction = state.routerInstruction();

    const bool refreshing = state.isRefreshingRemoteStatus();
    model.refreshTitle = refreshing ? QStringLiteral("Checking…") : QStringLiteral("Refresh Status");
    model.refreshEnabled = !refreshing;
    const bool testing = state.isTestingRemoteAccess();
    model.testTitle = testing ? QStringLiteral("Testing…") : QStringLiteral("Test HTTPS Address");
    // The test needs a name to call and a gateway to answer, and one run at a time. With DuckDNS
    // configured but Caddy stopped, the button is disabled.
    model.testEnabled = !testing && duckDNSConfigured && caddyRunning;
    // Offered when the state reports secure access as ready, and withdrawn after the owner
    // confirms; the confirmation line set below then takes its place.
    model.showsConfirmButton = state.secureRemoteAccessReady() && !confirmed;

    if (confirmed)
        model.confirmation = confirmationText(state.externalAccessConfirmedDate(), locale);

    // The test is whether a message exists, not whether it has text, so an empty string would
    // still produce a message. With none, model.message stays unset and the view hides the card.
    if (const std::optional<QString> &text = state.remoteActionMessage()) {
        const bool isError = state.remoteActionIsError();
        model.message =
            Message{isError ? warningSymbol : checkSymbol, *text, isError ? ColorRole::orange : ColorRole::green};
    }
    return model;
}

} // namespace ondrel
