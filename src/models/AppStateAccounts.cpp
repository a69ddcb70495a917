// The administrator password and the viewer accounts. The backend owns the accounts; the
// application sends each change once and shows the outcome. Passwords are never kept.
#include "AppState.h"

#include "PasswordRules.h"
#include "formats/ViewerList.h"

namespace ondrel {
namespace {

bool succeeded(const AppState::ManagementReply &reply)
{
    return reply.value(QStringLiteral("ok")) == QJsonValue(true);
}

// The reply's own text when it sent one: "message" on success, "error" on refusal.
std::optional<QString> replyText(const AppState::ManagementReply &reply)
{
    const QJsonValue text = reply.value(succeeded(reply) ? QStringLiteral("message") : QStringLiteral("error"));
    return text.isString() ? std::optional(text.toString()) : std::nullopt;
}

// A change of accounts takes effect in the server only after a restart; a stopped server stays
// stopped.
void restartIfRunning(AppState &state)
{
    if (state.serverRunning())
        state.restartServer();
}

} // namespace

// What one viewer command shows and does once the backend answered.
struct AppState::ViewerCommand {
    QString doneText;      // when the backend sent no words of its own
    QString refusedText;   // the same, for a refusal: it must never read as success
    bool reloadsList = false;
    bool restartsServer = false;
};

void AppState::refreshViewerAccounts()
{
    if (!componentsReady())
        return;
    runManagementCommand({{QStringLiteral("command"), QStringLiteral("list-viewers")}},
                         [this](const ManagementReply &reply) {
                             if (std::optional<QList<ViewerAccount>> accounts = formats::parseViewerList(reply))
                                 viewerAccounts.set(std::move(*accounts));
                         });
}

void AppState::setAdminPassword(const QString &password, const QString &confirmPassword)
{
    remoteActionMessage.set(std::nullopt);
    remoteActionIsError.set(false);
    const auto refuse = [this](const QString &text) {
        remoteActionMessage.set(text);
        remoteActionIsError.set(true);
    };
    if (password.normalized(QString::NormalizationForm_C) != confirmPassword.normalized(QString::NormalizationForm_C)) {
        refuse(QStringLiteral("Passwords do not match."));
        return;
    }
    if (userPerceivedLength(password) < adminPasswordMinimumLength) {
        refuse(QStringLiteral("Use at least 12 characters for the admin password."));
        return;
    }
    const QJsonObject payload{{QStringLiteral("command"), QStringLiteral("set-admin-password")},
                              {QStringLiteral("password"), password},
                              {QStringLiteral("confirmPassword"), confirmPassword}};
    runManagementCommand(payload, [this, refuse](const ManagementReply &reply) {
        if (succeeded(reply)) {
            adminConfigured.set(true);
            remoteActionMessage.set(replyText(reply).value_or(QStringLiteral("Admin password saved.")));
            remoteActionIsError.set(false);
            restartIfRunning(*this);
        } else {
            refuse(replyText(reply).value_or(QStringLiteral("Could not save the admin password.")));
        }
        refreshRemoteStatus();
    });
}

void AppState::addViewer(const QString &username, const QString &password, bool readOnly)
{
    runViewerCommand({{QStringLiteral("command"), QStringLiteral("add-viewer")},
                      {QStringLiteral("username"), username},
                      {QStringLiteral("password"), password},
                      {QStringLiteral("readOnly"), readOnly}},
                     {QStringLiteral("Viewer account updated."), QStringLiteral("Could not update the viewer account."),
                      true, true});
}

void AppState::removeViewer(const QString &username)
{
    runViewerCommand({{QStringLiteral("command"), QStringLiteral("remove-viewer")},
                      {QStringLiteral("username"), username}},
                     {QStringLiteral("Viewer account updated."), QStringLiteral("Could not update the viewer account."),
                      true, true});
}

void AppState::resetViewerPassword(const QString &username, const QString &password)
{
    runViewerCommand({{QStringLiteral("command"), QStringLiteral("reset-viewer-password")},
                      {QStringLiteral("username"), username},
                      {QStringLiteral("password"), password}},
                     {QStringLiteral("Viewer password updated."), QStringLiteral("Could not update the viewer password."),
                      false, true});
}

void AppState::clearViewerProgress(const QString &username)
{
    runViewerCommand({{QStringLiteral("command"), QStringLiteral("clear-user-progress")},
                      {QStringLiteral("username"), username}},
                     {QStringLiteral("Watch progress updated."), QStringLiteral("Could not update watch progress."),
                      false, false});
}

void AppState::signOutViewerEverywhere(const QString &username)
{
    runViewerCommand({{QStringLiteral("command"), QStringLiteral("revoke-user-sessions")},
                      {QStringLiteral("username"), username}},
                     {QStringLiteral("Sessions updated."), QStringLiteral("Could not update sessions."), false, false});
}

void AppState::runViewerCommand(const QJsonObject &payload, const ViewerCommand &command)
{
    runManagementCommand(payload, [this, command](const ManagementReply &reply) {
        diagnosticsMessage.set(replyText(reply).value_or(succeeded(reply) ? command.doneText : command.refusedText));
        if (command.reloadsList)
            refreshViewerAccounts();
        // Whatever the answer: the server reads the accounts afresh only when it starts.
        if (command.restartsServer)
            restartIfRunning(*this);
    });
}

} // namespace ondrel
