/*
 * Checks how the bundled backend gets into the data folder, when it is replaced, and how its
 * configuration is written. Before each test init points the resources and data folders into a new
 * temporary tree; makeBundle then fills the source side, and tests may plant an older installation
 * on the other. prepareBackend copies when the bundle's VERSION.txt differs from the marker file
 * in the installed folder or when server.py is missing, and records the version in that marker.
 * The remaining tests cover errors, runtime file lookup and the resources staged by the build.
 */
#include "models/AppState.h"
#include "platform/OndrelError.h"
#include "platform/Paths.h"
#include "support/AppStateTestAccess.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using ondrel::test::readFile;
using ondrel::test::writeFile;

using ondrel::AppState;
using ondrel::AppStateTestAccess;
using ondrel::platform::Paths;

// Each test gets its own resources folder (with a small bundled backend) and data folder.
class TestBackendFolder : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // The source side: the folder makeBundle fills. It does not exist until a test calls that,
    // which noBundle makes use of.
    QString m_bundle;
    // The installed side, inside the data folder. Tests plant older files here and read the
    // results back.
    QString m_backend;

    // Writes a bundle whose texts say v2 or "bundled", so a copied file can be told from a planted
    // one. Without a version VERSION.txt is left out.
    void makeBundle(const std::optional<QByteArray> &version)
    {
        writeFile(m_bundle + QStringLiteral("/server.py"), "# server v2\n");
        writeFile(m_bundle + QStringLiteral("/backend_manager.py"), "# manager v2\n");
        writeFile(m_bundle + QStringLiteral("/web-theme.json"), "{\"bundled\": true}\n");
        writeFile(m_bundle + QStringLiteral("/fassino-config.json"), "{\"bundled\": true}\n");
        // A dot file is skipped by ordinary directory listings, so it shows whether the copy
        // includes hidden files.
        writeFile(m_bundle + QStringLiteral("/.hidden-defaults"), "hidden v2\n");
        writeFile(m_bundle + QStringLiteral("/ondrel_backend/__init__.py"), "# package v2\n");
        if (version)
            writeFile(m_bundle + QStringLiteral("/VERSION.txt"), *version);
    }

private slots:
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which deletes its tree, so no
        // files carry over between tests.
        m_root = std::make_unique<QTemporaryDir>();
        Paths::setResourcesFolderOverride(m_root->filePath(QStringLiteral("resources")));
        Paths::setDataFolderOverride(m_root->filePath(QStringLiteral("data/Ondrel")));
        m_bundle = m_root->filePath(QStringLiteral("resources/BackendResources"));
        // Asked for after the override above, because the path depends on the data folder in
        // force.
        m_backend = AppState::backendFolderURL(QStringLiteral("Backend"));
    }

    void cleanup()
    {
        // Removes both overrides so that they do not outlast the temporary tree they point into.
        Paths::setResourcesFolderOverride({});
        Paths::setDataFolderOverride({});
    }

    void firstInstallCopiesEverythingIntoAPrivateDataFolder()
    {
        makeBundle(QByteArray("1.0+abc\n"));
        AppState state(nullptr, AppState::Startup::manual);
        QVERIFY(AppStateTestAccess::bundledBackendNeedsInstall(state));
        AppStateTestAccess::prepareBackend(state);
        QCOMPARE(readFile(m_backend + QStringLiteral("/server.py")), QByteArray("# server v2\n"));
        QCOMPARE(readFile(m_backend + QStringLiteral("/.hidden-defaults")), QByteArray("hidden v2\n"));
        QCOMPARE(readFile(m_backend + QStringLiteral("/ondrel_backend/__init__.py")), QByteArray("# package v2\n"));
        // The marker holds the trimmed version: the bundle's line break is gone.
        QCOMPARE(readFile(m_backend + QStringLiteral("/.ondrel-bundled-version")), QByteArray("1.0+abc"));
        // In Qt's permission flags the mask 0x0077 covers the group and other digits. An empty
        // result means that just the owner has access.
        QCOMPARE(QFileInfo(Paths::dataFolder()).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(!AppStateTestAccess::bundledBackendNeedsInstall(state));
    }

    // White space around either version must not matter; otherwise a line break alone would
    // trigger a copy at each start.
    void sameVersionCopiesNothing_data()
    {
        QTest::addColumn<QByteArray>("bundleVersion");
        QTest::addColumn<QByteArray>("marker");
        QTest::newRow("trailing newline in the bundle") << QByteArray("1.0+abc\n") << QByteArray("1.0+abc");
        QTest::newRow("spaces around the marker") << QByteArray("1.0+abc") << QByteArray("  1.0+abc \n\n");
    }

    void sameVersionCopiesNothing()
    {
        QFETCH(QByteArray, bundleVersion);
        QFETCH(QByteArray, marker);
        makeBundle(bundleVersion);
        // The edited text is a probe: it survives only if nothing is copied over it.
        writeFile(m_backend + QStringLiteral("/server.py"), "# edited\n");
        writeFile(m_backend + QStringLiteral("/.ondrel-bundled-version"), marker);
        AppState state(nullptr, AppState::Startup::manual);
        QVERIFY(!AppStateTestAccess::bundledBackendNeedsInstall(state));
        AppStateTestAccess::prepareBackend(state);
        QCOMPARE(readFile(m_backend + QStringLiteral("/server.py")), QByteArray("# edited\n"));
        // backend_manager.py was not planted, and its absence alone does not start an
        // installation.
        QVERIFY(!QFileInfo::exists(m_backend + QStringLiteral("/backend_manager.py")));
    }

    void missingVersionFileReadsAsUnknown()
    {
        makeBundle(std::nullopt);
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::prepareBackend(state);
        // Without VERSION.txt the version reads as "unknown", and that word is stored in the
        // marker.
        QCOMPARE(readFile(m_backend + QStringLiteral("/.ondrel-bundled-version")), QByteArray("unknown"));
        writeFile(m_backend + QStringLiteral("/server.py"), "# edited\n");
        // "unknown" now equals "unknown", so a bundle without a version is installed once and not
        // again on the next call.
        QVERIFY(!AppStateTestAccess::bundledBackendNeedsInstall(state));
        AppStateTestAccess::prepareBackend(state);
        QCOMPARE(readFile(m_backend + QStringLiteral("/server.py")), QByteArray("# edited\n"));
    }

    void updateKeepsThePreservedSet_data()
    {
        QTest::addColumn<bool>("deleteServer"); // else: a new version
        QTest::newRow("new version") << false;
        QTest::newRow("server.py deleted") << true;
    }

    void updateKeepsThePreservedSet()
    {
        QFETCH(bool, deleteServer);
        makeBundle(QByteArray("2.0"));
        // Sets up one reason to install per row. With server.py deleted the marker already says
        // 2.0 like the bundle, so the missing file must be the trigger; otherwise 1.0 against 2.0
        // is.
        writeFile(m_backend + QStringLiteral("/.ondrel-bundled-version"), deleteServer ? "2.0" : "1.0");
        if (!deleteServer)
            writeFile(m_backend + QStringLiteral("/server.py"), "# server v1\n");
        writeFile(m_backend + QStringLiteral("/backend_manager.py"), "# manager v1\n");
        // This module is not in the bundle. It has to disappear, so the package folder must be
        // replaced and not merged.
        writeFile(m_backend + QStringLiteral("/ondrel_backend/old_module.py"), "# gone after the update\n");
        writeFile(m_backend + QStringLiteral("/fassino-config.json"), "{\"videoFolders\": [\"/mine\"]}");
        writeFile(m_backend + QStringLiteral("/cache/library.json"), "{\"movies\": {}}");
        writeFile(m_backend + QStringLiteral("/fassino-auth.json"), "{\"users\": []}");
        // The theme is not among the preserved files, so the bundled one replaces this text.
        writeFile(m_backend + QStringLiteral("/web-theme.json"), "{\"mine\": true}");
        writeFile(m_backend + QStringLiteral("/ondrel-server.log"), "log\n");

        AppState state(nullptr, AppState::Startup::manual);
        QVERIFY(AppStateTestAccess::bundledBackendNeedsInstall(state));
        AppStateTestAccess::prepareBackend(state);

        QCOMPARE(readFile(m_backend + QStringLiteral("/server.py")), QByteArray("# server v2\n"));
        QCOMPARE(readFile(m_backend + QStringLiteral("/backend_manager.py")), QByteArray("# manager v2\n"));
        QVERIFY(!QFileInfo::exists(m_backend + QStringLiteral("/ondrel_backend/old_module.py")));
        QCOMPARE(readFile(m_backend + QStringLiteral("/web-theme.json")), QByteArray("{\"bundled\": true}\n"));
        // The bundle carries a file of this name too, so finding the old text proves that the copy
        // passed over it.
        QCOMPARE(readFile(m_backend + QStringLiteral("/fassino-config.json")),
                 QByteArray("{\"videoFolders\": [\"/mine\"]}"));
        QCOMPARE(readFile(m_backend + QStringLiteral("/cache/library.json")), QByteArray("{\"movies\": {}}"));
        QCOMPARE(readFile(m_backend + QStringLiteral("/fassino-auth.json")), QByteArray("{\"users\": []}"));
        QCOMPARE(readFile(m_backend + QStringLiteral("/ondrel-server.log")), QByteArray("log\n"));
        QCOMPARE(readFile(m_backend + QStringLiteral("/.ondrel-bundled-version")), QByteArray("2.0"));
    }

    void noBundle()
    {
        AppState state(nullptr, AppState::Startup::manual);
        // Without a bundle there is nothing to install from, so the question is answered with no,
        // even though no backend is installed either. prepareBackend treats the same situation as
        // an error.
        QVERIFY(!AppStateTestAccess::bundledBackendNeedsInstall(state));
        try {
            AppStateTestAccess::prepareBackend(state);
            QFAIL("prepareBackend succeeded without a bundle");
        } catch (const ondrel::OndrelError &error) {
            QCOMPARE(error.domain(), QStringLiteral("Ondrel"));
            QCOMPARE(error.code(), 1);
            QCOMPARE(error.message(), QStringLiteral("Bundled Ondrel backend was not found."));
        }
    }

    void configFileFromTheState()
    {
        // Seeds one key the state replaces, externalSources, and two that must survive the write,
        // sessionHours and duckDNSDomain.
        writeFile(m_backend + QStringLiteral("/fassino-config.json"),
                  R"({"sessionHours": 12, "duckDNSDomain": "kept.duckdns.org", "externalSources": [1]})");
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::publish(state.selectedMovieFolders, QStringList{"/films", "/more films"});
        AppStateTestAccess::publish(state.externalFolder, QStringLiteral("/ext"));
        AppStateTestAccess::writeBackendConfig(state);

        const QJsonObject config = QJsonDocument::fromJson(readFile(m_backend + "/fassino-config.json")).object();
        QCOMPARE(config.value("videoFolders").toArray(), QJsonArray({"/films", "/more films"}));
        QCOMPARE(config.value("bindAddress").toString(), QStringLiteral("0.0.0.0"));
        // Neither this nor the buffer length was set in the test, so both show the defaults the
        // state writes.
        QCOMPARE(config.value("streamingRemoteQuality").toString(), QStringLiteral("auto"));
        QCOMPARE(config.value("transcodeStartupBufferSeconds").toInteger(), 120);
        QCOMPARE(config.value("externalFolder").toString(), QStringLiteral("/ext"));
        // The seeded [1] must give way to the state's own list, which is empty.
        QCOMPARE(config.value("externalSources").toArray(), QJsonArray());
        QCOMPARE(config.value("duckDNSDomain").toString(), QStringLiteral("kept.duckdns.org"));
        QCOMPARE(config.value("sessionHours").toInt(), 12);
    }

    void configWriteFailureIsThrown()
    {
        // A file where the data folder should be: nothing can be written below it.
        writeFile(m_root->filePath(QStringLiteral("data/Ondrel")), "not a folder");
        AppState state(nullptr, AppState::Startup::manual);
        // The direct write lets the error out to its caller, so code that calls it has to handle
        // OndrelError.
        QVERIFY_THROWS_EXCEPTION(ondrel::OndrelError, AppStateTestAccess::writeBackendConfig(state));
    }

    void bundledRuntimeFiles()
    {
        const QString runtime = m_root->filePath(QStringLiteral("resources/RuntimeResources"));
        // A missing file is reported as absent instead of as a path that leads nowhere.
        QCOMPARE(AppState::bundledRuntimeURL(QStringLiteral("runtime-manifest.txt")), std::nullopt);
        QCOMPARE(AppState::bundledRuntimeManifest(), std::nullopt);
        // Created after the first lookup, so the lookups below must check the disk again and not
        // repeat the earlier answer.
        writeFile(runtime + QStringLiteral("/runtime-manifest.txt"), "python 3.11\n\n");
        QCOMPARE(AppState::bundledRuntimeURL(QStringLiteral("runtime-manifest.txt")),
                 std::optional<QString>(runtime + QStringLiteral("/runtime-manifest.txt")));
        QCOMPARE(AppState::bundledRuntimeURL(QStringLiteral("caddy-runtime.tar.gz")), std::nullopt);
        // The manifest keeps its trailing line breaks, unlike the version text, which is trimmed.
        QCOMPARE(AppState::bundledRuntimeManifest(), std::optional<QString>(QStringLiteral("python 3.11\n\n")));
    }

    void buildTreeResourcesHoldTheBackend()
    {
        // The build stages the project's backend beside the executables, with its version.
        Paths::setResourcesFolderOverride(QStringLiteral(ONDREL_TEST_RESOURCES));
        const QString bundle = QStringLiteral(ONDREL_TEST_RESOURCES "/BackendResources");
        QVERIFY(QFileInfo::exists(bundle + QStringLiteral("/server.py")));
        QVERIFY(QFileInfo::exists(bundle + QStringLiteral("/backend_manager.py")));
        const QByteArray version = readFile(bundle + QStringLiteral("/VERSION.txt")).trimmed();
        // The version must be the project's version, a plus sign and whatever the build adds after
        // it.
        QVERIFY2(version.startsWith(ONDREL_VERSION "+"), version.constData());
        // Files with passwords or secrets must not be staged, or installing would copy them to
        // users.
        for (const char *secret : {"fassino-auth.json", "fassino-secrets.json", "FIRST-RUN-PASSWORD.txt"})
            QVERIFY(!QFileInfo::exists(bundle + u'/' + QLatin1StringView(secret)));
        AppState state(nullptr, AppState::Startup::manual);
        AppStateTestAccess::prepareBackend(state);
        // Runs the installation from the staged files, so the marker must equal the trimmed
        // version read above.
        QCOMPARE(readFile(m_backend + QStringLiteral("/.ondrel-bundled-version")), version);
    }
};

ONDREL_TEST_MAIN(TestBackendFolder)
#include "tst_BackendFolder.moc"
