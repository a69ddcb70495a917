// The bridge to the backend's management script: one JSON request in, one JSON reply out,
// one short-lived process per command.
#include "AppState.h"

#include "platform/Background.h"
#include "platform/ChildProcess.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QtConcurrent>

namespace ondrel {
namespace {

// One hung command must not hold a worker, and every status refresh behind it, for ever.
constexpr int managementTimeoutMs = 60'000;

AppState::ManagementReply failure(const QString &error)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

// Standard error as the reply's text when standard output held no object.
QString standardErrorText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QStringLiteral("Unknown backend management error.");
    return text.trimmed();
}

// Whether the bytes are one JSON value of any kind (QJsonDocument takes only objects and arrays).
bool isSingleJsonValue(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes + ']', &error);
    return error.error == QJsonParseError::NoError && wrapped.array().size() == 1;
}

} // namespace

AppState::ManagementReply AppState::executeManagementCommand(const QString &backendPath, const QString &pythonPath,
                                                             const QJsonObject &payload)
{
    const QByteArray request = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    if (!platform::isExecutableFile(pythonPath))
        return failure(QStringLiteral("Ondrel runtime is not installed yet."));

    QProcess process;
    process.setProgram(pythonPath);
    process.setArguments({QStringLiteral("backend_manager.py")});
    process.setWorkingDirectory(backendPath);
    process.setProcessEnvironment(platform::childEnvironment());
    process.start();
    if (!process.waitForStarted(-1))
        return failure(process.errorString());
    process.write(request);
    process.closeWriteChannel();
    if (!process.waitForFinished(managementTimeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        return failure(QStringLiteral("Backend management command timed out."));
    }

    const QByteArray output = process.readAllStandardOutput();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();
    if (error.error != QJsonParseError::NoError && !isSingleJsonValue(output))
        return failure(error.errorString());
    return failure(standardErrorText(process.readAllStandardError()));
}

void AppState::runManagementCommand(const QJsonObject &payload, ManagementCompletion completion)
{
    const QString backendPath = backendFolderURL(QStringLiteral("Backend"));
    const QString python = pythonPath();
    auto *watcher = new QFutureWatcher<ManagementReply>(this);
    connect(watcher, &QFutureWatcher<ManagementReply>::finished, this,
            [watcher, completion = std::move(completion)] {
                watcher->deleteLater();
                completion(watcher->result());
            });
    watcher->setFuture(QtConcurrent::run(platform::utilityPool(), [backendPath, python, payload] {
        return executeManagementCommand(backendPath, python, payload);
    }));
}

} // namespace ondrel
