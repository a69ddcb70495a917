#pragma once

// What the whole-application runs in bench/ share: a fresh home, and steps that report.
#include "support/Clips.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace ondrel::bench {

// HOME and the XDG folders inside a temporary folder (removed at the end), with a "Movies" folder
// that the settings file names as the one movie folder. Made before the application exists.
class FreshHome {
public:
    explicit FreshHome(const QString &prefix)
        : m_root(QDir::tempPath() + u'/' + prefix + QStringLiteral("-XXXXXX"))
    {
        setFolder("HOME", QStringLiteral("home"));
        setFolder("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
        setFolder("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
        setFolder("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
        setFolder("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
        QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(movies());
    }

    QString movies() const { return m_root.filePath(QStringLiteral("home/Movies")); }

    // Generated clips named "<name>.mp4" in the movie folder, then the settings file; false (with
    // a line on standard error) when either cannot be made.
    bool prepare(const QStringList &clipNames, const QString &frameSize = QStringLiteral("160x90")) const
    {
        for (const QString &name : clipNames) {
            if (!test::makeClip(movies() + u'/' + name + QStringLiteral(".mp4"), frameSize)) {
                std::fputs("could not make the clips\n", stderr);
                return false;
            }
        }
        const QString settings = m_root.filePath(QStringLiteral("home/.config/Ondrel/Ondrel.json"));
        QDir().mkpath(QFileInfo(settings).path());
        QFile file(settings);
        const QByteArray json =
            QJsonDocument(QJsonObject{{QStringLiteral("OndrelMovieFolders"), QJsonArray{movies()}}}).toJson();
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size()) {
            std::fputs("could not write the settings\n", stderr);
            return false;
        }
        return true;
    }

private:
    void setFolder(const char *variable, const QString &relative) const
    {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }

    QTemporaryDir m_root;
};

// Prints "ok: …" or "FAILED: …" for each step and counts the failures.
class Steps {
public:
    bool report(bool passed, const QString &text)
    {
        std::printf("%s: %s\n", passed ? "ok" : "FAILED", qPrintable(text));
        std::fflush(stdout);
        if (!passed)
            ++m_failures;
        return passed;
    }

    // The closing line; the program's exit status.
    int finish() const
    {
        std::printf("%s\n", m_failures == 0 ? "all steps passed"
                                            : qPrintable(QStringLiteral("%1 step(s) failed").arg(m_failures)));
        return m_failures == 0 ? 0 : 1;
    }

private:
    int m_failures = 0;
};

// Runs the event loop until the condition holds or the time is up; whether it held.
inline bool waitFor(const std::function<bool()> &condition, int limitMs, int pollMs = 50)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(pollMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace ondrel::bench
