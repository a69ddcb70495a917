#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ondrel::test {

// A one-second clip with a picture (of that frame size) and a sound, as small as FFmpeg makes them.
inline bool makeClip(const QString &path, const QString &frameSize = QStringLiteral("160x90"))
{
    return QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"),
                             {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=size=") + frameSize + QStringLiteral(":rate=10:duration=1"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=1"),
                              QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                              QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                              QStringLiteral("-shortest"), path})
        == 0;
}

} // namespace ondrel::test
