#include "ToolRunner.h"

#include <QProcess>
#include <QStringDecoder>

namespace ondrel::platform {
namespace {

// Output that is not valid UTF-8 reads as empty rather than as replacement characters.
QString decodeTrimmed(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text.trimmed();
}

} // namespace

ToolResult runTool(const QString &executablePath, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProgram(executablePath);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted(-1))
        return {-1, QString(), process.errorString()};

    // QProcess keeps reading both pipes while it waits, so a talkative tool never blocks.
    process.waitForFinished(-1);
    return {process.exitCode(), decodeTrimmed(process.readAllStandardOutput()),
            decodeTrimmed(process.readAllStandardError())};
}

} // namespace ondrel::platform
