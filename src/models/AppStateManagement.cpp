// The bridge to the backend's management script: one JSON request in, one JSON reply out,
// one short-lived process per command.
#include "AppState.h"

#include "platform/Background.h"
#include "platform/ChildOutput.h"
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
// A reply is a small object; a larger one fails as a document too large would, and is never
// held whole. Standard error only gives the text of a failure.
constexpr qsizetype replyLimit = qsizetype(1) << 24;
constexpr qsizetype errorTextLimit = qsizetype(1) << 20;

AppState::ManagementReply failure(const QString &error)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

// Standard error as the reply's text when standard output held no object. A text cut at its
// limit may end inside a character: that piece is left out rather than counted as not UTF-8.
QString standardErrorText(const platform::OutputCapture &error)
{
    QStringDecoder decoder(QStringDecoder::Utf8, error.cutShort ? QStringDecoder::Flag::Default
                                                                : QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(error.bytes);
    if (decoder.hasError())
        return QStringLiteral("Unknown backend management error.");
    return text.trimmed();
}

// Whether the bytes are one JSON value of any kind (QJsonDocument takes only objects and arrays).
bool isSingleJsonValue(const QByteArray &wrappedInBrackets)
{
    QJsonParseError error{};
    const QJsonDocument wrapped = QJsonDocument::fromJson(wrappedInBrackets, &error);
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
    // The reply comes after a '[' of the bridge's own, with room for the closing ']': a bare
    // value is then told from garbage by reading the same bytes as an array, without a copy.
    platform::OutputCapture output(replyLimit);
    output.bytes.append('[');
    platform::OutputCapture standardError(errorTextLimit);
    if (!platform::waitCapturingOutput(process, output, standardError, QDeadlineTimer(managementTimeoutMs)))
        return failure(QStringLiteral("Backend management command timed out."));

    if (output.cutShort) {
        QJsonParseError tooLarge{};
        tooLarge.error = QJsonParseError::DocumentTooLarge;
        return failure(tooLarge.errorString());
    }
    const QByteArray reply = QByteArray::fromRawData(output.bytes.constData() + 1, output.bytes.size() - 1);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();
    if (error.error != QJsonParseError::NoError) {
        output.bytes.append(']');
        if (!isSingleJsonValue(output.bytes))
            return failure(error.errorString());
    }
    return failure(standardErrorText(standardError));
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
