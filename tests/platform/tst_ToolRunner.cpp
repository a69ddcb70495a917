/*
 * These tests run real programs through runTool() and check the exit status and the two texts it
 * returns, and they check the log handle from openLogForAppending(). Small shell scripts produce
 * the exit codes and output, while files in a temporary directory stand for tools that cannot
 * start or are still open for writing. The busy cases rest on the kernel refusing to execute a
 * file while someone holds it open for writing.
 */
#include "platform/LogFile.h"
#include "platform/ToolRunner.h"
#include "support/TestEnvironment.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <future>

using ondrel::platform::runTool;
using ondrel::platform::ToolResult;

class TestToolRunner : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Whether the thread waits in a sleep of its own (not on a child or a pipe).
    static bool threadIsSleeping(pid_t thread)
    {
        // wchan names the kernel function in which the thread is blocked, and for a timed sleep
        // that name contains "nanosleep". If the file cannot be opened, the answer is false and
        // the caller asks again.
        QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(thread));
        return wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("nanosleep");
    }

private slots:
    void runsToolsToTheirEnd_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << "echo done" << 0 << "done" << "";
        QTest::newRow("non-zero exit keeps both texts")
            << "echo partial; echo broken >&2; exit 3" << 3 << "partial" << "broken";
        QTest::newRow("trims both ends, keeps inner newlines")
            << R"(printf '\n\n  one\ntwo  \n\n'; printf ' \tfail\n\n' >&2)" << 0 << "one\ntwo" << "fail";
        // Octal 377 is the byte 0xff, which never occurs in UTF-8. The whole text is dropped, the
        // valid "ok" included, but the exit status is still reported.
        QTest::newRow("output that is not UTF-8 reads as empty") << R"(printf 'ok\377'; exit 1)" << 1 << "" << "";
    }

    void runsToolsToTheirEnd()
    {
        QFETCH(QString, script);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, error);
        const ToolResult result = runTool(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        QCOMPARE(result.status, status);
        QCOMPARE(result.output, output);
        QCOMPARE(result.error, error);
    }

    void toolThatCannotStartGivesMinusOne_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("no-such-tool"));
        // Only the path is named here; the test itself creates the file, after this function has
        // run.
        QTest::newRow("not executable") << m_dir.filePath(QStringLiteral("plain.txt"));
    }

    void toolThatCannotStartGivesMinusOne()
    {
        QFETCH(QString, path);
        QFile plain(m_dir.filePath(QStringLiteral("plain.txt")));
        // A file created this way gets no execute permission, which is what makes starting it
        // fail.
        plain.open(QIODevice::WriteOnly);
        plain.write("echo hi\n");
        plain.close();
        const ToolResult result = runTool(path, {});
        // No process ran, so there is no exit code and no output, and the reason has to be in the
        // error text.
        QCOMPARE(result.status, -1);
        QVERIFY(result.output.isEmpty());
        QVERIFY(!result.error.isEmpty());
    }

    void toolRunsInTheGivenEnvironment_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("output");
        QTest::newRow("the application's own by default") << false << "from the application";
        QTest::newRow("a given one") << true << "given";
    }

    void toolRunsInTheGivenEnvironment()
    {
        QFETCH(bool, given);
        QFETCH(QString, output);
        qputenv("ONDREL_TOOL_RUNNER_PROBE", "from the application");
        // This environment starts empty and gets one variable, with no PATH. The script still runs
        // because the shell has an absolute path and echo is built into it.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("ONDREL_TOOL_RUNNER_PROBE"), QStringLiteral("given"));
        const QStringList arguments = {QStringLiteral("-c"), QStringLiteral("echo \"$ONDREL_TOOL_RUNNER_PROBE\"")};
        const ToolResult result = given ? runTool(QStringLiteral("/bin/sh"), arguments, environment)
                                        : runTool(QStringLiteral("/bin/sh"), arguments);
        // The variable is removed before the checks, because a failed one returns at once and
        // would leave it set for later tests.
        qunsetenv("ONDREL_TOOL_RUNNER_PROBE");
        QCOMPARE(result.status, 0);
        QCOMPARE(result.output, output);
    }

    void largeOutputOnBothStreamsCompletes()
    {
        // Far more than a pipe holds, on both streams at once.
        const ToolResult result = runTool(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("head -c 600000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero | tr '\\0' b >&2")});
        // A runner that waited for the exit before reading would hang: the script would block on a
        // full pipe and never end.
        QCOMPARE(result.status, 0);
        QCOMPARE(result.output.size(), 600000);
        QCOMPARE(result.error.size(), 300000);
    }

    // A program just written is still open for writing in another process for a moment (a child
    // that another thread is starting holds copies of this process's descriptors): starting it
    // fails as busy until then, and the runner tries again rather than failing the install.
    void programStillOpenForWritingRunsOnceClosed()
    {
        const QString path = m_dir.filePath(QStringLiteral("fresh-tool"));
        QFile program(path);
        QVERIFY(program.open(QIODevice::WriteOnly));
        QVERIFY(program.write("#!/bin/sh\necho started\n") > 0);
        // Flushing puts the script on disk while the descriptor stays open, so the program is
        // complete yet still busy.
        QVERIFY(program.flush());
        QVERIFY(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));

        // Zero means that the thread has not reported yet. This is declared before the future on
        // purpose: if a check fails, the future's destructor waits for the thread, which still
        // uses this variable and the path.
        std::atomic<pid_t> runner{0};
        auto result = std::async(std::launch::async, [&] {
            // The kernel's thread id is needed, since that is how the entries under
            // /proc/self/task are named.
            runner = pid_t(syscall(SYS_gettid));
            return runTool(path, {});
        });
        // Once the runner pauses before its next try, its first one has met the busy program.
        QVERIFY(QTest::qWaitFor([&] { return runner != 0 && threadIsSleeping(runner); }, 10'000));
        // Closing earlier could let the first try succeed, and the test would pass without any
        // retry.
        program.close();

        const ToolResult ran = result.get();
        QCOMPARE(ran.status, 0);
        QCOMPARE(ran.output, QStringLiteral("started"));
    }

    void programKeptOpenForWritingFailsAsBusy()
    {
        const QString path = m_dir.filePath(QStringLiteral("held-tool"));
        QFile program(path);
        QVERIFY(program.open(QIODevice::WriteOnly));
        QVERIFY(program.write("#!/bin/sh\necho started\n") > 0);
        QVERIFY(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));

        // The program stays open until the test returns, so each try finds it busy and the runner
        // has to give up in the end.
        const ToolResult ran = runTool(path, {});
        QCOMPARE(ran.status, -1);
        // Only the end is compared, with the system's own text for the error, so the words before
        // it may change.
        QVERIFY2(ran.error.endsWith(qt_error_string(ETXTBSY)), qPrintable(ran.error));
    }

    void logHandleAppends()
    {
        const QString path = m_dir.filePath(QStringLiteral("logs/nested/ondrel-server.log"));
        for (const QByteArray &line : {QByteArray("first run\n"), QByteArray("second run\n")}) {
            // The folders do not exist in the first round and must be created. Each handle is
            // destroyed at the end of its round, so the first line is on disk before the second
            // open, which must not truncate it.
            std::unique_ptr<QFile> handle = ondrel::platform::openLogForAppending(path);
            QVERIFY(handle);
            handle->write(line);
        }
        QFile log(path);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("first run\nsecond run\n"));
    }

    void logHandleInAFolderThatCannotExistGivesNone()
    {
        // A regular file where the folder should be: not even root can create the folder.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Failure is reported as a null handle, so callers have to check it before writing.
        QVERIFY(!ondrel::platform::openLogForAppending(blocker + QStringLiteral("/ondrel-server.log")));
    }
};

ONDREL_TEST_MAIN(TestToolRunner)
#include "tst_ToolRunner.moc"
