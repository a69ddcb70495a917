/*
 * Exercises the exchange of one JSON request and one JSON reply between AppState and a management
 * program, with small shell scripts taking the interpreter's place. Most tests write a script,
 * hand its path and a working folder to the static executeManagementCommand, and compare the
 * returned object. The last test goes through runManagementCommand on an AppState, where replies
 * arrive by callback while the event loop runs. All files live in one temporary folder shared by
 * the tests, so a script written for one data row replaces the one before it.
 */
#include "models/AppState.h"
#include "platform/Paths.h"
#include "support/PeakMemory.h"
#include "support/TestEnvironment.h"

#include <QJsonDocument>

using ondrel::AppState;

namespace {

// A stand-in for the private Python: a shell script that plays the management script's part.
QString writeStandIn(const QString &folder, const QByteArray &script)
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/python3");
    QFile file(path);
    // WriteOnly by itself truncates, so a short script leaves no tail of a longer one written
    // earlier to the same path.
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + script);
    // Closing flushes the text and releases the file; Linux refuses to execute a file that is
    // still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Text that is not a JSON object yields an empty object without any error, so a typo in a row's
// literal shows up only as a failed comparison.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class TestManagementBridge : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counted in UTF-8 bytes: 1,048,576. It both sizes the padding of a row and bounds the text
    // that comes back.
    static constexpr qint64 errorLimit = qint64(1) << 20;

private slots:
    // The rows pin down one rule: a JSON object on standard output is the reply, whatever its "ok"
    // holds and whatever the exit code. Any other valid JSON value turns the reply into a failure
    // that carries standard error.
    void repliesOfTheExchange_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("object passed on unchanged")
            << QByteArray(R"(cat >/dev/null; printf '{"ok": true, "users": [{"username": "ann"}]}')")
            << object(R"({"ok": true, "users": [{"username": "ann"}]})");
        QTest::newRow("ok as a string is still handed on")
            << QByteArray(R"(printf '{"ok": "true"}')") << object(R"({"ok": "true"})");
        QTest::newRow("object with a non-zero exit")
            << QByteArray(R"(printf '{"ok": false, "error": "nope"}'; exit 3)") << object(R"({"ok": false, "error": "nope"})");
        QTest::newRow("array gives standard error, trimmed")
            << QByteArray(R"(printf '[1, 2]'; printf '\n  Traceback: broken  \n' >&2)")
            << object(R"({"ok": false, "error": "Traceback: broken"})");
        QTest::newRow("bare number gives standard error")
            << QByteArray(R"(printf '42'; printf 'number' >&2)") << object(R"({"ok": false, "error": "number"})");
        // Nothing is written to standard error here, and the error stays an empty string instead
        // of becoming the fixed message of the next row.
        QTest::newRow("bare string gives standard error")
            << QByteArray(R"(printf '"hi"')") << object(R"({"ok": false, "error": ""})");
        // The octal escapes are the bytes FF and FE, which never occur in UTF-8, so a fixed
        // message replaces the text.
        QTest::newRow("standard error that is not UTF-8")
            << QByteArray(R"(printf '[]'; printf '\377\376' >&2)")
            << object(R"({"ok": false, "error": "Unknown backend management error."})");
    }

    void repliesOfTheExchange()
    {
        QFETCH(QByteArray, script);
        QFETCH(QJsonObject, expected);
        const QString python = writeStandIn(m_dir.filePath(QStringLiteral("python/bin")), script);
        const QJsonObject reply =
            AppState::executeManagementCommand(m_dir.path(), python, object(R"({"command": "status"})"));
        QCOMPARE(reply, expected);
    }

    void outputThatIsNotJsonGivesTheParserDescription_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("empty") << QByteArray("exit 0");
        QTest::newRow("text") << QByteArray("echo hello");
        QTest::newRow("two values") << QByteArray("printf '{} {}'");
    }

    void outputThatIsNotJsonGivesTheParserDescription()
    {
        QFETCH(QByteArray, script);
        // For "text" the script becomes "echo hello; echo err >&2", so both streams carry
        // something and the reply shows which one was used.
        const QString python = writeStandIn(m_dir.filePath(QStringLiteral("python/bin")), script + "; echo err >&2");
        const QJsonObject reply = AppState::executeManagementCommand(m_dir.path(), python, {});
        QCOMPARE(reply.value("ok"), QJsonValue(false));
        // The parser's exact wording is left open; the text must only be present and differ from
        // standard error's.
        QVERIFY(!reply.value("error").toString().isEmpty());
        QVERIFY(reply.value("error").toString() != QStringLiteral("err"));
    }

    // A reply is at most 16 MiB and standard error's text at most 1 MiB; what comes after is
    // read and dropped, so that neither fills the memory.
    void repliesBeyondTheirLimit_data()
    {
        QTest::addColumn<QByteArray>("output");    // standard output, before the padding
        QTest::addColumn<qint64>("outputSize");    // padded with spaces to this size, or with zeros when sparse
        QTest::addColumn<QByteArray>("error");     // standard error, before the padding
        QTest::addColumn<qint64>("errorSize");
        QTest::addColumn<QByteArray>("errorEnd");  // standard error after the padding
        QTest::addColumn<bool>("sparse");
        QTest::addColumn<QJsonObject>("expected"); // empty: standard error's start, as far as the limit
        constexpr qint64 replyLimit = qint64(1) << 24;
        const QJsonObject tooLarge = object(R"({"ok": false, "error": "too large document"})");
        // Spaces after a JSON value are legal, so the 12-byte object followed by 16,777,204 spaces
        // still parses and sits exactly on the limit.
        QTest::newRow("object padded to the limit") << QByteArray(R"({"ok": true})") << replyLimit << QByteArray()
                                                    << qint64(0) << QByteArray() << false << object(R"({"ok": true})");
        // One byte more is refused, even though the object itself is complete long before the
        // limit.
        QTest::newRow("object padded past the limit") << QByteArray(R"({"ok": true})") << replyLimit + 1 << QByteArray()
                                                      << qint64(0) << QByteArray() << false << tooLarge;
        QTest::newRow("bare value padded to the limit")
            << QByteArray("42") << replyLimit << QByteArray("number") << qint64(0) << QByteArray() << false
            << object(R"({"ok": false, "error": "number"})");
        // 256 MiB, well above the memory bound checked at the end, so keeping all of the output
        // would be noticed.
        QTest::newRow("a flood of output") << QByteArray(R"({"ok": true})") << (qint64(1) << 28) << QByteArray()
                                           << qint64(0) << QByteArray() << true << tooLarge;
        QTest::newRow("a flood of errors") << QByteArray("[]") << qint64(0) << QByteArray("Traceback")
                                           << (qint64(1) << 28) << QByteArray() << true << QJsonObject();
        // The limit falls between the two bytes of "é": the half character is dropped.
        QTest::newRow("errors cut inside a character")
            << QByteArray("[]") << qint64(0) << QByteArray("Traceback") << errorLimit - 1 << QByteArray("\xc3\xa9")
            << false << object(R"({"ok": false, "error": "Traceback"})");
    }

    void repliesBeyondTheirLimit()
    {
        QFETCH(QByteArray, output);
        QFETCH(qint64, outputSize);
        QFETCH(QByteArray, error);
        QFETCH(qint64, errorSize);
        QFETCH(QByteArray, errorEnd);
        QFETCH(bool, sparse);
        QFETCH(QJsonObject, expected);
        // Writes start, padding and end to a file and returns its path, or an empty string if
        // opening, resizing or seeking fails.
        const auto padded = [&](const QString &name, const QByteArray &start, qint64 size, const QByteArray &end) {
            const QString path = m_dir.filePath(name);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return QString();
            file.write(start);
            if (!sparse && size > start.size())
                file.write(QByteArray(size - start.size(), ' '));
            // Growing a sparse file fills it with zeros without writing them out. qMax keeps a
            // size of 0 from cutting off the start, so "number" stays 6 bytes. The seek is needed
            // because resizing leaves the position behind the start, where the end would otherwise
            // land.
            if (!file.resize(qMax(size, qint64(start.size()))) || !file.seek(file.size()))
                return QString();
            // In the cut character's row, 9 bytes of "Traceback" and 1,048,566 spaces come first,
            // so C3 is the last byte within the limit and A9 the first beyond it.
            file.write(end);
            return path;
        };
        const QString out = padded(QStringLiteral("stdout"), output, outputSize, {});
        const QString err = padded(QStringLiteral("stderr"), error, errorSize, errorEnd);
        QVERIFY(!out.isEmpty() && !err.isEmpty());
        // Standard output is sent completely before standard error, so a reader that stopped at
        // the limit would leave cat blocked on a full pipe.
        const QString python = writeStandIn(m_dir.filePath(QStringLiteral("python/bin")),
                                            "cat '" + QFile::encodeName(out) + "'; cat '" + QFile::encodeName(err) + "' >&2");
        // Created after the files are written, right before the call, so that the rise covers the
        // exchange and not the preparation.
        ondrel::test::PeakMemoryRise memory;
        const QJsonObject reply = AppState::executeManagementCommand(m_dir.path(), python, object(R"({"command": "status"})"));
        if (expected.isEmpty()) {
            QCOMPARE(reply.value("ok"), QJsonValue(false));
            QVERIFY(reply.value("error").toString().startsWith(QStringLiteral("Traceback")));
            // Converted back to UTF-8 because the limit counts bytes, while a QString's size
            // counts UTF-16 units.
            QCOMPARE_LE(reply.value("error").toString().toUtf8().size(), errorLimit);
        } else {
            QCOMPARE(reply, expected);
        }
        // Where memory cannot be measured, only the reply is checked. The bound of 96 MiB lies
        // above the 16 MiB a reply may take and below the 256 MiB of a flood.
        if (memory.isMeasuring())
            QCOMPARE_LT(memory.riseMiB(), 96);
    }

    void missingRuntimeStartsNothing()
    {
        // The working folder exists and only the interpreter is absent, so the message can be
        // traced to the interpreter's path.
        const QJsonObject reply = AppState::executeManagementCommand(
            m_dir.path(), m_dir.filePath(QStringLiteral("nowhere/python3")), object(R"({"command": "status"})"));
        QCOMPARE(reply, object(R"({"ok": false, "error": "Ondrel runtime is not installed yet."})"));
    }

    void requestArrivesOnStandardInputInTheBackendFolder()
    {
        const QString backend = m_dir.filePath(QStringLiteral("Backend"));
        QDir().mkpath(backend);
        // Echoes the request and the working directory and its one argument back.
        const QString python = writeStandIn(
            m_dir.filePath(QStringLiteral("echo/bin")),
            R"(read request; printf '{"ok": true, "request": %s, "cwd": "%s", "arg": "%s"}' "$request" "$PWD" "$1")");
        const QJsonObject reply = AppState::executeManagementCommand(
            backend, python, object(R"({"command": "add-viewer", "username": "ann", "readOnly": true})"));
        // The script puts the request into its reply unquoted, so it returns as a nested object.
        // Its read takes a single line, so a request spread over several lines would come back
        // cut.
        QCOMPARE(reply.value("request").toObject(), object(R"({"command": "add-viewer", "username": "ann", "readOnly": true})"));
        QCOMPARE(reply.value("cwd").toString(), backend);
        // The name is relative and therefore resolves against the working folder checked above.
        QCOMPARE(reply.value("arg").toString(), QStringLiteral("backend_manager.py"));
    }

    void commandsRunAtTheSameTimeEachWithItsReply()
    {
        const QString data = m_dir.filePath(QStringLiteral("data"));
        // runManagementCommand is given no paths, so the Backend and Runtime folders are laid out
        // below this override. It is set through a static call and outlives the AppState, hence
        // the reset at the end.
        ondrel::platform::Paths::setDataFolderOverride(data);
        QDir().mkpath(data + QStringLiteral("/Backend"));
        // The slow command would finish last if the two ran one after the other.
        writeStandIn(data + QStringLiteral("/Runtime/python/bin"), R"(read request
case "$request" in *slow*) sleep 1 ;; esac
printf '{"ok": true, "request": %s}' "$request")");
        AppState state(nullptr, AppState::Startup::manual);
        QStringList order;
        QHash<QString, QJsonObject> replies;
        // The slow command starts first, so running them strictly in turn would give "slow",
        // "fast". The name is captured by value because the loop variable changes before the
        // callbacks run.
        for (const char *name : {"slow", "fast"}) {
            state.runManagementCommand(QJsonObject{{QStringLiteral("command"), QString::fromLatin1(name)}},
                                       [&, name](const QJsonObject &reply) {
                                           order << QString::fromLatin1(name);
                                           replies.insert(QString::fromLatin1(name), reply);
                                       });
        }
        // Keeps the event loop turning until both callbacks have run; the slow script alone needs
        // a second.
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 30'000);
        QCOMPARE(order, (QStringList{"fast", "slow"}));
        // Each script echoes the request it received, so replies handed to the wrong callback
        // would show here.
        QCOMPARE(replies["slow"].value("request").toObject().value("command").toString(), QStringLiteral("slow"));
        QCOMPARE(replies["fast"].value("request").toObject().value("command").toString(), QStringLiteral("fast"));
        ondrel::platform::Paths::setDataFolderOverride({});
    }
};

// The class declares Q_OBJECT inside a source file, so the moc output has to be included after it.
ONDREL_TEST_MAIN(TestManagementBridge)
#include "tst_ManagementBridge.moc"
