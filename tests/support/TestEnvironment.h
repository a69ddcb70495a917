/*
 * Gives a test process its own folders and environment variables before any Qt application object
 * exists. isolateEnvironment asks isolatedHome for the one temporary root, makes the folders below
 * it and points HOME, the XDG variables and both D-Bus addresses into it. The main function from
 * the macro at the end calls it first and then builds the application and the test object, so both
 * see only the redirected environment.
 */
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>

namespace ondrel::test {

// A private HOME and XDG tree for one test process, so that nothing touches the real home.
// Set up before QApplication exists, because Qt reads the environment when asked for paths.
inline QTemporaryDir &isolatedHome()
{
    // Made at the first call and shared by later ones; the folder and its contents are removed
    // when the static is destroyed at process exit.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ondrel-test-XXXXXX"));
    return home;
}

inline void isolateEnvironment()
{
    const QString root = isolatedHome().path();
    const auto setFolder = [&](const char *variable, const QString &relative) {
        // For example "home/.config" becomes <root>/home/.config; mkpath makes missing parents
        // too, so the order of the calls below is free.
        const QString path = root + u'/' + relative;
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    };
    setFolder("HOME", QStringLiteral("home"));
    setFolder("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    setFolder("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    setFolder("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
    setFolder("XDG_STATE_HOME", QStringLiteral("home/.local/state"));
    setFolder("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    // The XDG rules ask for a runtime folder that only its owner can enter.
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No test talks to the machine's real session or system services.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + root + QStringLiteral("/no-system-bus")));
    // Nothing listens at this path; a test that needs a session bus replaces the address, as
    // FakeDesktop::start does.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + root + QStringLiteral("/no-session-bus")));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace ondrel::test

// QTEST_MAIN with the environment isolated first.
#define ONDREL_TEST_MAIN(TestObject)                                                                               \
    int main(int argc, char *argv[])                                                                               \
    {                                                                                                              \
        ondrel::test::isolateEnvironment();                                                                        \
        QApplication app(argc, argv);                                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                   \
        TestObject tc;                                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                      \
    }
