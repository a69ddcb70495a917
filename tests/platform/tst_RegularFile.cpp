/*
 * Checks two ways of reading a file that may turn out to be something else: whole, up to a size
 * limit, or only its last bytes. Each test has make() put a file, pipe, folder or link at a fresh
 * path, passes that path to the reader and compares both the outcome and the bytes. The last two
 * tests cover a deadline that has already passed and a path containing a NUL.
 */
#include "platform/RegularFile.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <sys/stat.h>

using ondrel::platform::FileBytes;
using Outcome = ondrel::platform::FileBytes::Outcome;

// Lets the enum be a column of the test tables; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Outcome)

namespace {

// What stands at the path a test reads.
enum class Entry { nothing, file, sparseFile, pipe, folder, linkToFile, linkToDevice };

} // namespace

Q_DECLARE_METATYPE(Entry)

class TestRegularFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Counts the calls of make(), so that rows sharing the one temporary folder get entry-1,
    // entry-2 and so on. A reused path would make mkfifo fail and could leave an older entry in
    // place of the new one.
    int m_round = 0;

    // Makes `entry` with `content` at a fresh path and returns that path.
    QString make(Entry entry, const QByteArray &content, qint64 sparseSize = 0)
    {
        const QString path = m_root.filePath(QStringLiteral("entry-%1").arg(++m_round));
        // Used only by linkToFile, where the content lives here and the link stands at the
        // returned path.
        const QString target = path + QStringLiteral(".target");
        switch (entry) {
        case Entry::nothing:
            break;
        case Entry::file:
            ondrel::test::writeFile(path, content);
            break;
        case Entry::sparseFile: {
            ondrel::test::writeFile(path, content);
            QFile file(path);
            // Growing the file writes no data: the content stays at the start and everything after
            // it reads as zero bytes. A failure here ends the whole run, since a later result
            // would say nothing about the reader.
            if (!file.resize(sparseSize))
                qFatal("cannot resize %s", qPrintable(path));
            break;
        }
        case Entry::pipe:
            // Nothing ever opens the writing end, so a reader that opened this pipe in the
            // ordinary blocking way would wait for ever.
            if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
                qFatal("cannot make a pipe at %s", qPrintable(path));
            break;
        case Entry::folder:
            QDir().mkpath(path);
            break;
        case Entry::linkToFile:
            ondrel::test::writeFile(target, content);
            QFile::link(target, path);
            break;
        case Entry::linkToDevice:
            // This device never reaches an end, so reading until the end would not stop.
            QFile::link(QStringLiteral("/dev/zero"), path);
            break;
        }
        return path;
    }

private slots:
    void readsOnlySmallRegularFiles_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("sparseSize");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<Outcome>("outcome");

        const QByteArray status = R"({"active": 1})";
        QTest::newRow("missing") << Entry::nothing << QByteArray() << qint64(0) << qint64(100) << Outcome::unreadable;
        QTest::newRow("small file") << Entry::file << status << qint64(0) << qint64(100) << Outcome::read;
        // An empty file counts as read. Its bytes are as empty as those of a refused one, so only
        // the outcome tells them apart.
        QTest::newRow("empty file") << Entry::file << QByteArray() << qint64(0) << qint64(100) << Outcome::read;
        QTest::newRow("exactly the limit") << Entry::file << QByteArray(100, 'x') << qint64(0) << qint64(100)
                                           << Outcome::read;
        // The limit is inclusive: with a limit of 100, a file of 100 bytes is read and one of 101
        // is refused whole, not cut short.
        QTest::newRow("a byte past the limit") << Entry::file << QByteArray(101, 'x') << qint64(0) << qint64(100)
                                               << Outcome::refused;
        // The size is 2^30 bytes against a limit of 2^20. The short content at the start must not
        // come back.
        QTest::newRow("a gigabyte") << Entry::sparseFile << status << (qint64(1) << 30) << (qint64(1) << 20)
                                    << Outcome::refused;
        QTest::newRow("named pipe") << Entry::pipe << QByteArray() << qint64(0) << qint64(100) << Outcome::refused;
        QTest::newRow("folder") << Entry::folder << QByteArray() << qint64(0) << qint64(100) << Outcome::refused;
        // A link is judged by what it leads to: this one is read, while the one to a device is
        // refused.
        QTest::newRow("link to a file") << Entry::linkToFile << status << qint64(0) << qint64(100) << Outcome::read;
        QTest::newRow("link to a device") << Entry::linkToDevice << QByteArray() << qint64(0) << qint64(100)
                                          << Outcome::refused;
    }

    void readsOnlySmallRegularFiles()
    {
        QFETCH(Entry, entry);
        QFETCH(QByteArray, content);
        QFETCH(qint64, sparseSize);
        QFETCH(qint64, limit);
        QFETCH(Outcome, outcome);

        const FileBytes file = ondrel::platform::readRegularFile(make(entry, content, sparseSize), limit);
        QCOMPARE(file.outcome, outcome);
        // Any outcome other than read must come with no bytes, even where the entry had content.
        QCOMPARE(file.bytes, outcome == Outcome::read ? content : QByteArray());
    }

    void readsTheEndOfRegularFiles_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("sparseSize");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("missing") << Entry::nothing << QByteArray() << qint64(0) << Outcome::unreadable << QByteArray();
        QTest::newRow("shorter than asked") << Entry::file << QByteArray("one\n") << qint64(0) << Outcome::read
                                            << QByteArray("one\n");
        // The text is 14 bytes long and the test asks for 7: the newline after "two", the five
        // letters of "three" and the last newline. The cut is by bytes, not at the start of a
        // line.
        QTest::newRow("longer than asked") << Entry::file << QByteArray("one\ntwo\nthree\n") << qint64(0)
                                           << Outcome::read << QByteArray("\nthree\n");
        // Only the end is read, however large the file.
        QTest::newRow("a gigabyte") << Entry::sparseFile << QByteArray("start\n") << (qint64(1) << 30)
                                    << Outcome::read << QByteArray(7, '\0');
        QTest::newRow("named pipe") << Entry::pipe << QByteArray() << qint64(0) << Outcome::refused << QByteArray();
        QTest::newRow("folder") << Entry::folder << QByteArray() << qint64(0) << Outcome::refused << QByteArray();
        QTest::newRow("link to a device") << Entry::linkToDevice << QByteArray() << qint64(0) << Outcome::refused
                                          << QByteArray();
    }

    void readsTheEndOfRegularFiles()
    {
        QFETCH(Entry, entry);
        QFETCH(QByteArray, content);
        QFETCH(qint64, sparseSize);
        QFETCH(Outcome, outcome);
        QFETCH(QByteArray, bytes);

        // The 7 is a length to return, not a limit on the file: a longer file is still read, and a
        // shorter one comes back whole.
        const FileBytes file = ondrel::platform::readRegularFileEnd(make(entry, content, sparseSize), 7);
        QCOMPARE(file.outcome, outcome);
        QCOMPARE(file.bytes, bytes);
    }

    // A read that cannot finish in its time gives nothing, as a refused file does.
    void aReadPastItsDeadlineIsRefused()
    {
        const QString path = make(Entry::file, "{}");
        // The timer has expired before the call begins. The two-byte file is well under the limit
        // of 100, so only the deadline can cause the refusal.
        QCOMPARE(ondrel::platform::readRegularFile(path, 100, QDeadlineTimer(0)).outcome, Outcome::refused);
        QCOMPARE(ondrel::platform::readRegularFileEnd(path, 100, QDeadlineTimer(0)).outcome, Outcome::refused);
    }

    // What comes before a NUL names another file, which is not the one asked for.
    void aPathWithANulNamesNoFile()
    {
        const QString path = make(Entry::file, "{}");
        // The part before the NUL is the path of a file that does exist. A name cut at the NUL
        // would open that file and give read instead of unreadable.
        QCOMPARE(ondrel::platform::readRegularFile(path + QChar(u'\0') + QStringLiteral("x"), 100).outcome,
                 Outcome::unreadable);
    }
};

ONDREL_TEST_MAIN(TestRegularFile)
#include "tst_RegularFile.moc"
