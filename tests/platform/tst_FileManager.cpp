/*
 * Asks for a movie to be shown in the file manager and checks which way it went: selected by a
 * file manager on the bus, or by opening its folder. A fake desktop, started before the first row
 * and stopped after the last, plays both parts and records the addresses it receives. Each row
 * sets how the fake behaves, makes the request, waits for the callback and then reads those
 * records.
 */
#include "platform/FileManager.h"
#include "support/FakeDesktop.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

using ondrel::platform::FileManagerOutcome;
using ondrel::platform::showInFileManager;

Q_DECLARE_METATYPE(FileManagerOutcome)

class TestFileManager : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Shared by all rows. Its records are compared as whole lists, so an address left over from an
    // earlier row would fail the next one.
    ondrel::test::FakeDesktop m_desktop;

private slots:
    // A private session bus, before anything asks for the session bus.
    void initTestCase() { m_desktop.start(); }

    void cleanupTestCase() { m_desktop.stop(); }

    void theFileIsHandedOver_data()
    {
        QTest::addColumn<bool>("fileManagerOnBus");
        QTest::addColumn<bool>("refuses");
        QTest::addColumn<FileManagerOutcome>("outcome");
        QTest::newRow("a file manager shows it selected") << true << false << FileManagerOutcome::shownSelected;
        QTest::newRow("the file manager refuses: its folder opens") << true << true << FileManagerOutcome::folderOpened;
        QTest::newRow("no file manager: its folder opens") << false << false << FileManagerOutcome::folderOpened;
    }

    void theFileIsHandedOver()
    {
        QFETCH(bool, fileManagerOnBus);
        QFETCH(bool, refuses);
        QFETCH(FileManagerOutcome, outcome);
        m_desktop.setFileManagerPresent(fileManagerOnBus);
        m_desktop.fileManager.refuses = refuses;

        // A name that needs escaping in an address.
        const QString folder = m_root.filePath(QStringLiteral("Films & Séries"));
        const QString movie = folder + QStringLiteral("/Heat #2 (1995).mkv");
        // Only the folder is created; nothing is written at the movie's path. mkpath also succeeds
        // when an earlier row has already made the folder.
        QVERIFY(QDir().mkpath(folder));
        std::optional<FileManagerOutcome> result;
        showInFileManager(movie, [&result](FileManagerOutcome way) { result = way; });
        // The answer may come during the call or later from the event loop, which this wait keeps
        // running. The optional stays empty until then, so it is read only afterwards.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, outcome);

        if (outcome == FileManagerOutcome::shownSelected) {
            // In the encoded form a space becomes %20, "é" becomes %C3%A9 and "#2" becomes %232.
            QCOMPARE(m_desktop.fileManager.shownUris, QStringList{QUrl::fromLocalFile(movie).toString(QUrl::FullyEncoded)});
            QVERIFY(m_desktop.fileManager.shownUris.constFirst().contains(QStringLiteral("%23"))); // '#' is no fragment
            QCOMPARE(m_desktop.opened.urls, QList<QUrl>());
        } else {
            // The folder, never the movie itself.
            QCOMPARE(m_desktop.opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
        }
    }
};

ONDREL_TEST_MAIN(TestFileManager)
#include "tst_FileManager.moc"
