#include "models/AppState.h"
#include "models/SettingsKeys.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using ondrel::test::readFile;
using ondrel::test::storeSettings;
using ondrel::test::writeFile;

using ondrel::AppState;
using ondrel::platform::Paths;
namespace keys = ondrel::keys;

namespace {

const QString updated = QStringLiteral("External folder updated. Refresh External on a client to see its videos.");
const QString cleared = QStringLiteral("External folder cleared.");
const QString configFailure = QStringLiteral("Could not update the server configuration: ");

// A configuration the backend left behind, with a key of its own and outdated External values.
const QByteArray staleConfig = R"({"externalFolder": "/stale", "externalSources": ["/old"], "serverPort": 8000})";

} // namespace

// Choosing and clearing the External folder against a real data folder in a temporary tree; the
// folder panel's answer is the path handed in (empty: cancelled).
class TestExternalFolder : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    int m_round = 0;

    QString backend() const { return Paths::dataFolder() + QStringLiteral("/Backend"); }
    QString configPath() const { return backend() + QStringLiteral("/fassino-config.json"); }
    QJsonObject config() const { return QJsonDocument::fromJson(readFile(configPath())).object(); }

private slots:
    void init()
    {
        ++m_round;
        Paths::setDataFolderOverride(m_root.filePath(QStringLiteral("data-%1/Ondrel").arg(m_round)));
        storeSettings({});
    }

    void cleanupTestCase() { Paths::setDataFolderOverride({}); }

    void chooseAndClear_data()
    {
        QTest::addColumn<QString>("before");       // chosen first; empty: none
        QTest::addColumn<QString>("action");       // "choose" or "clear"
        QTest::addColumn<QString>("chosen");       // the panel's answer; empty: cancelled
        QTest::addColumn<bool>("configWritable");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");      // expected start; empty: none shown
        QTest::addColumn<bool>("configRewritten");

        const QString movies = m_root.filePath(QStringLiteral("External Movies"));
        const QString other = m_root.filePath(QStringLiteral("Other Videos"));
        const QString missing = m_root.filePath(QStringLiteral("not-there/at-all"));
        QDir().mkpath(movies);
        QDir().mkpath(other);

        QTest::newRow("chosen") << "" << "choose" << movies << true << movies << updated << true;
        QTest::newRow("changed") << movies << "choose" << other << true << other << updated << true;
        QTest::newRow("same folder again") << movies << "choose" << movies << true << movies << updated << true;
        QTest::newRow("missing folder") << "" << "choose" << missing << true << missing << updated << true;
        QTest::newRow("cancelled, none set") << "" << "choose" << "" << true << "" << "" << false;
        QTest::newRow("cancelled keeps the line") << movies << "choose" << "" << true << movies << updated << false;
        QTest::newRow("cleared") << movies << "clear" << "" << true << "" << cleared << true;
        QTest::newRow("cleared, none set") << "" << "clear" << "" << true << "" << cleared << true;
        QTest::newRow("chosen, config unwritable") << "" << "choose" << movies << false << movies << configFailure << false;
        QTest::newRow("cleared, config unwritable") << movies << "clear" << "" << false << "" << configFailure << false;
    }

    void chooseAndClear()
    {
        QFETCH(QString, before);
        QFETCH(QString, action);
        QFETCH(QString, chosen);
        QFETCH(bool, configWritable);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QFETCH(bool, configRewritten);

        AppState state(nullptr, AppState::Startup::manual);
        state.chooseExternalFolder(before);
        if (configWritable) {
            writeFile(configPath(), staleConfig);
        } else {
            // A folder where the file belongs cannot be replaced by a file.
            QFile::remove(configPath());
            QVERIFY(QDir().mkpath(configPath() + QStringLiteral("/in-the-way")));
        }

        if (action == QLatin1StringView("choose"))
            state.chooseExternalFolder(chosen);
        else
            state.clearExternalFolder();

        QCOMPARE(state.externalFolder(), folder);
        if (message.isEmpty()) {
            QCOMPARE(state.externalSourceMessage(), std::nullopt);
        } else {
            QVERIFY(state.externalSourceMessage().has_value());
            QVERIFY2(state.externalSourceMessage()->startsWith(message), qPrintable(*state.externalSourceMessage()));
            // A failure names its cause after the prefix.
            if (message == configFailure)
                QVERIFY(state.externalSourceMessage()->size() > message.size());
        }

        // The stored value follows the state even when the configuration could not be written.
        state.userDefaults().sync();
        const ondrel::platform::SettingsStore store;
        if (folder.isEmpty())
            QVERIFY(!store.contains(keys::externalFolder));
        else
            QCOMPARE(store.string(keys::externalFolder), std::optional<QString>(folder));

        if (!configWritable)
            return;
        const QJsonObject written = config();
        QCOMPARE(written.value("serverPort").toInt(), 8000);
        if (configRewritten) {
            QCOMPARE(written.value("externalFolder").toString(), folder);
            QCOMPARE(written.value("externalSources").toArray(), QJsonArray());
        } else {
            QCOMPARE(written.value("externalFolder").toString(), QStringLiteral("/stale"));
        }
    }

    // After a failed write the next configuration write of any operation carries the folder, and
    // the next start reads it back from the stored value.
    void failedWriteIsCarriedLater()
    {
        const QString movies = m_root.filePath(QStringLiteral("External Movies"));
        {
            AppState state(nullptr, AppState::Startup::manual);
            QVERIFY(QDir().mkpath(configPath() + QStringLiteral("/in-the-way")));
            state.chooseExternalFolder(movies);
            QVERIFY(state.externalSourceMessage()->startsWith(configFailure));

            QVERIFY(QDir(configPath()).removeRecursively());
            ondrel::AppStateTestAccess::writeBackendConfig(state);
        }
        QCOMPARE(config().value("externalFolder").toString(), movies);
        AppState restarted(nullptr, AppState::Startup::manual);
        QCOMPARE(restarted.externalFolder(), movies);
    }

    // A cleared folder stays cleared at the next start: neither the store nor the configuration
    // brings it back.
    void clearedFolderStaysClearedAfterRestart()
    {
        {
            AppState state(nullptr, AppState::Startup::manual);
            state.chooseExternalFolder(m_root.filePath(QStringLiteral("External Movies")));
            state.clearExternalFolder();
        }
        AppState restarted(nullptr, AppState::Startup::manual);
        QCOMPARE(restarted.externalFolder(), QString());
    }
};

ONDREL_TEST_MAIN(TestExternalFolder)
#include "tst_ExternalFolder.moc"
