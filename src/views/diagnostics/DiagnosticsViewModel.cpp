/*
 * Turns the AppState into the finished texts, symbols and flags of the Diagnostics screen, without
 * touching a widget. DiagnosticsViewModel::make reads the state in one pass and returns a new
 * model, with small helpers shaping each network fact, viewer and folder. No result is kept from
 * one call to the next, so the caller must make a new model to see a change. Absent values become
 * either a fixed phrase or an empty optional, which the screen takes as a sign to hide the line.
 */
#include "DiagnosticsViewModel.h"

#include "models/AppState.h"
#include "platform/DateText.h"

namespace ondrel {
namespace {

// Stands between a test's outcome and its date; the middle dot below joins the parts of a viewer's
// detail.
const QString bullet = QStringLiteral(" • ");
const QString middleDot = QStringLiteral(" · ");
const QString notConfigured = QStringLiteral("Not configured");

QString runningText(bool running)
{
    return running ? QStringLiteral("Running") : QStringLiteral("Stopped");
}

// Running is checked first, so a running gateway is reported as such whatever caddyInstalled()
// says; being installed only matters while it is stopped.
QString gatewayText(const AppState &state)
{
    if (state.caddyRunning())
        return QStringLiteral("Running on private TCP 8443");
    if (state.caddyInstalled())
        return QStringLiteral("Ready, not running");
    return QStringLiteral("Not prepared");
}

// The screen builds its rows once and pairs them with these by index, so all 13 facts are always
// returned, and a missing one gets a phrase instead of being left out. Inserting a fact also
// shifts the rows that networkDividersAfter refers to.
QList<DiagnosticsViewModel::Fact> networkRows(const AppState &state)
{
    return {
        {QStringLiteral("Computer LAN IP"), state.lanIPAddress()},
        {QStringLiteral("mDNS / .local hostname"), state.localHostname()},
        {QStringLiteral("Default gateway / router"), state.routerGateway()},
        {QStringLiteral("Public / external IP"), state.publicIPAddress()},
        {QStringLiteral("DuckDNS hostname"), state.duckDNSConfigured() ? state.duckDNSDomain() : notConfigured},
        {QStringLiteral("DuckDNS resolves to"), state.duckDNSResolvedIP()},
        {QStringLiteral("Remote HTTPS URL"), state.remoteURL().isEmpty() ? notConfigured : state.remoteURL()},
        {QStringLiteral("HTTPS gateway"), gatewayText(state)},
        {QStringLiteral("Backend listener"), state.backendListenerDescription()},
        {QStringLiteral("Live transcoding"), state.activeTranscodeText()},
        {QStringLiteral("Expected router mapping"), state.expectedRouterMapping()},
        {QStringLiteral("HTTPS address test"),
         DiagnosticsViewModel::httpsTestDescription(state.lastHTTPSAddressTestSucceeded(),
                                                    state.lastHTTPSAddressTestDate())},
        {QStringLiteral("External mobile-data test"),
         DiagnosticsViewModel::externalTestDescription(state.externalAccessConfirmed(),
                                                       state.externalAccessConfirmedDate())},
    };
}

DiagnosticsViewModel::ViewerRow viewerRow(const ActiveViewerSession &session)
{
    DiagnosticsViewModel::ViewerRow row;
    row.id = session.id();
    // Only the backend's own spelling marks a stream; anything else is a signed-in viewer.
    row.streaming = session.state == QLatin1StringView("Streaming");
    row.symbol = row.streaming ? QStringLiteral("play.circle.fill") : QStringLiteral("person.crop.circle");
    row.username = session.username;
    QStringList parts;
    // Empty parts are dropped before joining so no separator is left dangling: "Streaming", "" and
    // "1080p" give "Streaming · 1080p".
    for (const QString &part : {session.state, session.title, session.quality}) {
        if (!part.isEmpty())
            parts << part;
    }
    row.detail = parts.join(middleDot);
    row.place = session.remote ? QStringLiteral("Remote") : QStringLiteral("Local");
    row.ip = session.ip;
    return row;
}

// The one availability flag picks both the symbol and the status word, so the two cannot disagree.
DiagnosticsViewModel::FolderRow folderRow(const FolderAvailability &folder)
{
    DiagnosticsViewModel::FolderRow row;
    row.path = folder.path;
    row.available = folder.available;
    row.symbol = folder.available ? QStringLiteral("externaldrive.fill.badge.checkmark")
                                  : QStringLiteral("externaldrive.badge.exclamationmark");
    row.status = folder.available ? QStringLiteral("Available") : QStringLiteral("Unavailable");
    return row;
}

} // namespace

QString DiagnosticsViewModel::dateText(const QDateTime &date)
{
    return platform::abbreviatedDateAndTime(date);
}

QString DiagnosticsViewModel::httpsTestDescription(const std::optional<bool> &succeeded,
                                                   const std::optional<QDateTime> &date)
{
    // No value means the test has not been run, which is different from a stored false; that one
    // reads "Failed".
    if (!succeeded)
        return QStringLiteral("Not tested this session");
    const QString outcome = *succeeded ? QStringLiteral("Responded") : QStringLiteral("Failed");
    // The date is optional even when there is an outcome: without it the text is just "Responded"
    // or "Failed", with no bullet after it.
    return date ? outcome + bullet + dateText(*date) : outcome;
}

QString DiagnosticsViewModel::externalTestDescription(bool confirmed, const std::optional<QDateTime> &date)
{
    // An unconfirmed result ignores the date, even if one is passed.
    if (!confirmed)
        return QStringLiteral("Not yet confirmed");
    const QString outcome = QStringLiteral("Confirmed working");
    return date ? outcome + bullet + dateText(*date) : outcome;
}

DiagnosticsViewModel DiagnosticsViewModel::make(const AppState &state)
{
    DiagnosticsViewModel model;
    // The order matches the tiles on the screen. The last field says whether the value is good; a
    // cache size is neither good nor bad, so it is always true and drawn in the primary style.
    model.tiles = {
        {QStringLiteral("server.rack"), QStringLiteral("Server"), runningText(state.serverRunning()), state.serverRunning()},
        {QStringLiteral("lock.shield"), QStringLiteral("HTTPS"), runningText(state.caddyRunning()), state.caddyRunning()},
        {QStringLiteral("externaldrive"), QStringLiteral("Cache"), state.cacheSizeText(), true},
    };
    model.networkFacts = networkRows(state);

    model.activeViewersText = QString::number(state.activeViewerCount()) + QStringLiteral(" active");
    for (const ActiveViewerSession &session : state.activeViewerSessions())
        model.viewers << viewerRow(session);
    // The exact word "Idle" stands for no transcode and leaves the optional empty, which hides the
    // line in the viewers card. The network facts still show the word.
    if (state.activeTranscodeText() != QLatin1StringView("Idle"))
        model.transcode = state.activeTranscodeText();

    model.healthSummary = state.libraryHealthSummary();
    model.healthIssues = state.libraryHealthIssues();
    // Judged by the list of issues, not by the wording of the summary, so the summary's colour
    // always agrees with the list below it.
    model.healthy = model.healthIssues.isEmpty();
    const QStringList &duplicates = state.libraryDuplicateDetails();
    // first() must not be asked for more than the list holds, hence the qMin. If the limit were 5,
    // 8 groups would give 5 lines and "+ 3 more duplicate groups", while exactly 5 would give no
    // extra line.
    model.duplicateLines = duplicates.first(qMin(duplicates.size(), qsizetype(maxDuplicateLines)));
    if (duplicates.size() > maxDuplicateLines)
        model.moreDuplicates =
            QStringLiteral("+ ") + QString::number(duplicates.size() - maxDuplicateLines) + QStringLiteral(" more duplicate groups");

    model.rescanEnabled = state.serverRunning();
    model.moviesIndexed = QString::number(state.libraryMovies().size());
    // The date is optional and is only dereferenced once it is known to be there.
    model.lastScan = state.lastLibraryScanDate() ? dateText(*state.lastLibraryScanDate()) : QStringLiteral("Not yet scanned");
    for (const FolderAvailability &folder : state.folderAvailability())
        model.folders << folderRow(folder);

    // Like the rescan above, a restart is offered only while the server is running.
    model.restartEnabled = state.serverRunning();
    model.logText = state.diagnosticsLogText();
    model.message = state.diagnosticsMessage();
    return model;
}

} // namespace ondrel
