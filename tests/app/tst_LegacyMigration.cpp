// Adopting the predecessor's settings and data folder, on real files in a private home.
#include "app/OndrelLegacyMigration.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using ondrel::platform::Paths;
using ondrel::test::readFile;
using ondrel::test::writeFile;
namespace migration = ondrel::OndrelLegacyMigration;
namespace fs = std::filesystem;

namespace {

// encodeName gives the bytes Qt itself uses for the name on disk, so Qt calls and std::filesystem
// calls in these tests reach the same item.
fs::path fsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// A tree as one line per item, folders first by name: "name/" a folder, "name=text" a file,
// "name->target" a link, "name|" a pipe.
void buildTree(const QString &root, const QStringList &items)
{
    // The root is made even for an empty list. A folder must be listed before the links and pipes
    // inside it, because mkfifo and create_symlink make no parent folders. A failed check in here
    // returns from this helper only; the calling test carries on, already marked as failed.
    QDir().mkpath(root);
    for (const QString &item : items) {
        // The name ends at the first "->" or "=", or at a closing "/" or "|":
        // "Backend/inside->../real" gives "Backend/inside", and "Backend/" gives "Backend".
        const QString path = root + u'/' + item.section(QRegularExpression(QStringLiteral("->|=|/$|\\|$")), 0, 0);
        // The kind is decided by the last character first, then by "->" anywhere, and a file is
        // what remains. A file's text therefore cannot contain "->" or end in "/" or "|" in this
        // notation.
        if (item.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(path));
        } else if (item.endsWith(u'|')) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (item.contains(QStringLiteral("->"))) {
            std::error_code error;
            // The target is stored as written and not looked up, so it may lead nowhere, and a
            // relative one counts from the folder the link lies in.
            fs::create_symlink(fsPath(item.section(QStringLiteral("->"), 1)), fsPath(path), error);
            QVERIFY2(!error, qPrintable(path));
        } else {
            // Everything after the first "=" is the text, further "=" signs included; "x=" makes
            // an empty file.
            writeFile(path, item.section(u'=', 1).toUtf8());
        }
    }
}

// The tree at `root` in the form buildTree takes, links not followed; empty when there is none.
QStringList describeTree(const QString &root)
{
    QStringList items;
    std::error_code error;
    // A missing root sets the error at once and gives the empty list. An error further on, such as
    // a folder that may not be read, ends the walk and leaves the list short, so modes have to be
    // restored before a locked tree is described.
    for (fs::recursive_directory_iterator it(fsPath(root), error), end; !error && it != end; it.increment(error)) {
        const QString name = QFile::decodeName(it->path().lexically_relative(fsPath(root)).c_str());
        // The status is that of the link itself, and links are tested first; otherwise a link to a
        // folder would be listed as a folder. Pipes are named without being opened, since reading
        // one would wait for a writer.
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status))
            items << name + QStringLiteral("->") + QFile::decodeName(fs::read_symlink(it->path()).c_str());
        else if (fs::is_directory(status))
            items << name + u'/';
        else if (fs::is_regular_file(status))
            items << name + u'=' + QString::fromUtf8(readFile(QFile::decodeName(it->path().c_str())));
        else
            items << name + u'|';
    }
    // Directory order is arbitrary, so results are compared as sorted lists. Only names, kinds,
    // texts and link targets are covered; modes and dates need checks of their own.
    items.sort();
    return items;
}

// Gives every folder in the tree back to its owner, so that it can be removed.
void unblock(const QString &root)
{
    // exists() follows links and is false for a link to nothing, hence the second test. The
    // capital X lets folders be entered without making plain files executable.
    if (QFileInfo::exists(root) || QFileInfo(root).isSymLink())
        QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+rwX"), root});
}

void removeTree(const QString &root)
{
    // A test that stops at a failed check can leave a folder with mode 0 or 0500, whose contents
    // could not be deleted without this.
    unblock(root);
    if (QFileInfo(root).isDir())
        QDir(root).removeRecursively();
    else
        QFile::remove(root);
}

// Root reads and writes whatever it likes, whatever the modes say. The failures below are
// made with modes, so while one is in place this thread sets that right aside; for anyone
// else this changes nothing.
class ModesEnforced {
public:
    // Process id 0 in the header means the calling thread, so the change covers work done on this
    // thread and has to be in place before the migration is called.
    ModesEnforced()
    {
        ::syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capabilities have numbers below 32 and so lie in the first of the two words. Only
        // the effective set is cut; the permitted set stays as it was, which is what allows the
        // destructor to raise them again.
        reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &m_header, reduced);
    }
    ~ModesEnforced() { ::syscall(SYS_capset, &m_header, m_saved); }

    // A copy would restore the saved rights at its own end, while the first object is still meant
    // to hold them back.
    ModesEnforced(const ModesEnforced &) = delete;
    ModesEnforced &operator=(const ModesEnforced &) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface splits each 64-bit capability set over two 32-bit entries, so the
    // kernel reads and writes two of these.
    __user_cap_data_struct m_saved[2]{};
};

void runBoth()
{
    migration::migrateUserDefaults();
    migration::migrateApplicationSupport();
}

// A settings file's keys and values; a file that is not a JSON object compares as its text.
QVariant settingsContent(const QByteArray &bytes)
{
    // Comparing parsed maps makes key order and spacing irrelevant, so the expected texts need not
    // match the way the store writes its file.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject())
        return document.object().toVariantMap();
    return bytes;
}

QStringList sorted(QStringList items)
{
    items.sort();
    return items;
}

// These open the paths in the failedCopy_data rows; failedCopy replaces them with source() and
// destination().
const QString sourceTree = QStringLiteral("$source");
const QString dataTree = QStringLiteral("$data");

} // namespace

// Each test builds the predecessor's files, runs one or both halves of the migration and compares
// what is on disk afterwards. Qt Test calls init() before every test and every data row, so none
// depends on what another left behind. Many run the migration twice, because it has to be harmless
// at every later launch, and several check that the predecessor's own files come through
// unchanged.
class TestLegacyMigration : public QObject {
    Q_OBJECT

    QString ownSettings() const { return Paths::settingsFile(); }
    QString predecessorSettings() const { return Paths::predecessorSettingsFile(); }
    QString source() const { return Paths::predecessorDataFolder(); }
    QString destination() const { return Paths::dataFolder(); }

private slots:
    void init()
    {
        // The whole folder around each settings file goes, since a damaged file that was kept
        // aside lies next to the original and would change the next row's result.
        for (const QString &path : {ownSettings(), predecessorSettings()})
            removeTree(QFileInfo(path).path());
        removeTree(source());
        removeTree(destination());
    }

    void withoutPredecessorNothingIsWritten()
    {
        // The entire home is compared, not just the known places, so even an empty folder created
        // along the way would fail the test.
        const QString home = ondrel::test::isolatedHome().path();
        const QStringList before = describeTree(home);
        runBoth();
        runBoth();
        QCOMPARE(describeTree(home), before);
    }

    void settings_data()
    {
        QTest::addColumn<QByteArray>("predecessor");
        QTest::addColumn<QByteArray>("own");
        QTest::addColumn<QByteArray>("expected");
        // A null text is no file at all.
        const QByteArray none;

        // Nothing is derived from our own old folder key here: 7 is not a list, and it stays as it
        // is.
        QTest::newRow("no predecessor leaves ours alone")
            << none << QByteArray(R"({"OndrelKeepAwake": false, "QuorvelMovieFolders": 7})")
            << QByteArray(R"({"OndrelKeepAwake": false, "QuorvelMovieFolders": 7})");
        // Dates and raw bytes are stored as objects with a "$date" or "$data" key. They have to
        // arrive in that form, as do numbers and nested values, although no settings file of ours
        // existed before.
        QTest::newRow("every key copied with its type")
            << QByteArray(R"({"OndrelKeepAwake": true, "OndrelStreamingStartupBufferSeconds": 90,
                              "OndrelRemoteStreamingQuality": "1080p",
                              "OndrelLastBackupDate": {"$date": "2026-12-17T19:00:00.000Z"},
                              "QuorvelWindowFrame": {"$data": "AAEC"}, "QuorvelNested": {"a": [1, "b"]}})")
            << none
            << QByteArray(R"({"OndrelKeepAwake": true, "OndrelStreamingStartupBufferSeconds": 90,
                              "OndrelRemoteStreamingQuality": "1080p",
                              "OndrelLastBackupDate": {"$date": "2026-12-17T19:00:00.000Z"},
                              "QuorvelWindowFrame": {"$data": "AAEC"}, "QuorvelNested": {"a": [1, "b"]}})");
        // Merging goes key by key: our false stays, while "720p" is added because we have no such
        // key.
        QTest::newRow("a key in both keeps ours")
            << QByteArray(R"({"OndrelKeepAwake": true, "OndrelRemoteStreamingQuality": "720p"})")
            << QByteArray(R"({"OndrelKeepAwake": false})")
            << QByteArray(R"({"OndrelKeepAwake": false, "OndrelRemoteStreamingQuality": "720p"})");
        // The list ends up under both keys: the old one is copied like any other, and our own key
        // is filled from it.
        QTest::newRow("predecessor's folders taken")
            << QByteArray(R"({"QuorvelMovieFolders": ["/movies/a", "/movies/b"]})") << none
            << QByteArray(R"({"QuorvelMovieFolders": ["/movies/a", "/movies/b"],
                              "OndrelMovieFolders": ["/movies/a", "/movies/b"]})");
        // Having our own folder key only stops that key from being filled; the old key is still
        // copied beside it.
        QTest::newRow("our folders kept")
            << QByteArray(R"({"QuorvelMovieFolders": ["/theirs"]})")
            << QByteArray(R"({"OndrelMovieFolders": ["/mine"]})")
            << QByteArray(R"({"OndrelMovieFolders": ["/mine"], "QuorvelMovieFolders": ["/theirs"]})");
        // What counts is that the key is present, not that the list has entries; a user who
        // removed every folder must not get the predecessor's back.
        QTest::newRow("our empty folder list kept")
            << QByteArray(R"({"QuorvelMovieFolders": ["/theirs"]})")
            << QByteArray(R"({"OndrelMovieFolders": []})")
            << QByteArray(R"({"OndrelMovieFolders": [], "QuorvelMovieFolders": ["/theirs"]})");
        // The old key in our file is consulted before the predecessor's, so our folder key becomes
        // ["/kept"] and "/theirs" appears nowhere.
        QTest::newRow("our copy of the old folder key wins")
            << QByteArray(R"({"QuorvelMovieFolders": ["/theirs"]})")
            << QByteArray(R"({"QuorvelMovieFolders": ["/kept"]})")
            << QByteArray(R"({"QuorvelMovieFolders": ["/kept"], "OndrelMovieFolders": ["/kept"]})");
        // A string is no folder list, so the search moves on to the predecessor's file. The string
        // itself is still our value for that key and is not overwritten.
        QTest::newRow("wrong-typed copy of ours, predecessor's list taken")
            << QByteArray(R"({"QuorvelMovieFolders": ["/theirs"]})")
            << QByteArray(R"({"QuorvelMovieFolders": "/kept"})")
            << QByteArray(R"({"QuorvelMovieFolders": "/kept", "OndrelMovieFolders": ["/theirs"]})");
        // One entry that is not a string, the 4, disqualifies the whole list. With no usable list
        // in either file, our folder key is not written at all.
        QTest::newRow("wrong-typed folder lists in both places")
            << QByteArray(R"({"QuorvelMovieFolders": ["/theirs", 4]})")
            << QByteArray(R"({"QuorvelMovieFolders": 3})")
            << QByteArray(R"({"QuorvelMovieFolders": 3})");
        QTest::newRow("wrong-typed folder list of the predecessor only")
            << QByteArray(R"({"QuorvelMovieFolders": {"path": "/theirs"}})") << none
            << QByteArray(R"({"QuorvelMovieFolders": {"path": "/theirs"}})");
        // The text breaks off inside a value and does not parse, so it contributes no keys, not
        // even the one that can be made out.
        QTest::newRow("unreadable predecessor file")
            << QByteArray("{\"OndrelKeepAwake\": tru") << QByteArray(R"({"OndrelKeepAwake": false})")
            << QByteArray(R"({"OndrelKeepAwake": false})");
    }

    void settings()
    {
        QFETCH(QByteArray, predecessor);
        QFETCH(QByteArray, own);
        QFETCH(QByteArray, expected);
        // isNull() and not isEmpty(), so that a row could also ask for a file that exists but has
        // no text.
        if (!predecessor.isNull())
            writeFile(predecessorSettings(), predecessor);
        if (!own.isNull())
            writeFile(ownSettings(), own);
        const QDateTime predecessorDate = QFileInfo(predecessorSettings()).lastModified();

        // A second launch finds nothing left to do.
        for (int launch = 1; launch <= 2; ++launch) {
            migration::migrateUserDefaults();
            QCOMPARE(settingsContent(readFile(ownSettings())), settingsContent(expected));
            // A row with a null expected text would demand that no settings file be created.
            QCOMPARE(QFileInfo::exists(ownSettings()), !expected.isNull());
        }
        // The predecessor may still be in use, so its settings must keep their bytes and their
        // date, and no lock file may be left beside them.
        QCOMPARE(readFile(predecessorSettings()), predecessor);
        QCOMPARE(QFileInfo(predecessorSettings()).lastModified(), predecessorDate);
        QVERIFY(!QFileInfo::exists(predecessorSettings() + QStringLiteral(".lock")));
    }

    // Our own settings that cannot be read are still ours: the predecessor's do not take their
    // place, neither while they are there nor after the store kept them aside, at any launch.
    void damagedOwnSettingsAreNotReplaced_data()
    {
        QTest::addColumn<QStringList>("own");
        QTest::newRow("garbage") << QStringList{QStringLiteral("Ondrel.json=\u00fe\u00ff garbage")};
        QTest::newRow("truncated") << QStringList{QStringLiteral("Ondrel.json={\"OndrelMovieFolders\": [\"/mine\"], \"OndrelKee")};
        // Valid JSON, but not an object, so it cannot serve as settings and counts as damaged.
        QTest::newRow("array") << QStringList{QStringLiteral(R"(Ondrel.json=["/mine"])")};
        QTest::newRow("folder") << QStringList{QStringLiteral("Ondrel.json/"), QStringLiteral(R"(Ondrel.json/inside={"a": 1})")};
        // Opening a pipe to read would wait for a writer, so this row would hang if the migration
        // tried it.
        QTest::newRow("pipe") << QStringList{QStringLiteral("Ondrel.json|")};
    }

    void damagedOwnSettingsAreNotReplaced()
    {
        QFETCH(QStringList, own);
        writeFile(predecessorSettings(), R"({"QuorvelMovieFolders": ["/theirs"], "OndrelKeepAwake": false})");
        const QString folder = QFileInfo(ownSettings()).path();
        buildTree(folder, own);
        // Taken after the damaged item is in place; the migration must add nothing next to it and
        // change nothing in it.
        const QStringList before = describeTree(folder);

        migration::migrateUserDefaults();
        QCOMPARE(describeTree(folder), before);

        // The state object's store keeps them aside when it opens.
        std::optional<QString> keptAs = ondrel::platform::SettingsStore().damagedFileKeptAs();
        // The store was a temporary and is already gone; what it did on disk remains. An empty
        // result would mean that it saw no damage, and the name below could not be read.
        QVERIFY(keptAs);
        const QString keptName = QFileInfo(*keptAs).fileName();
        const QStringList aside = describeTree(folder);
        // The new name is put into every line at once, so in the folder row both "Ondrel.json/"
        // and "Ondrel.json/inside=..." are renamed. Sorting again is needed because the new name
        // may fall elsewhere in the order.
        QCOMPARE(aside, sorted(before.join(u'\n').replace(QStringLiteral("Ondrel.json"), keptName).split(u'\n')));

        // Our settings file is now absent, just as on a first launch. The item kept aside is what
        // has to stop the predecessor's settings from being adopted.
        for (int launch = 1; launch <= 2; ++launch) {
            migration::migrateUserDefaults();
            QCOMPARE(describeTree(folder), aside);
        }
    }

    // A pipe in the predecessor's place is no settings file; reading it must not wait for a writer.
    void predecessorSettingsThatAreAPipeAreNone()
    {
        buildTree(QFileInfo(predecessorSettings()).path(), {QFileInfo(predecessorSettings()).fileName() + u'|'});
        migration::migrateUserDefaults();
        QVERIFY(!QFileInfo::exists(ownSettings()));
    }

    void dataFolder_data()
    {
        QTest::addColumn<QStringList>("predecessor");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("expected");

        const QStringList backend{QStringLiteral("Backend/"), QStringLiteral("Backend/cache/"),
                                  QStringLiteral("Backend/cache/library.json={\"items\": {}}"),
                                  QStringLiteral("accounts.json=[]")};
        QTest::newRow("everything copied") << backend << QStringList() << backend;
        // Names that begin with a dot, at the top and further down, are skipped by a default QDir
        // listing, so the copy has to ask for them.
        const QStringList hidden{QStringLiteral(".token=1"), QStringLiteral(".state/"), QStringLiteral(".state/x=2"),
                                 QStringLiteral("Backend/"), QStringLiteral("Backend/.inner=3")};
        QTest::newRow("hidden items") << hidden << QStringList() << hidden;
        // Targets count from the link's own folder: "../real" in Backend is "real" at the top, and
        // the longer "../Backend/../real" ends there too. "folder-link" must arrive as a link, not
        // as a second copy of Backend.
        const QStringList links{QStringLiteral("real=data"), QStringLiteral("relative->real"),
                                QStringLiteral("Backend/"), QStringLiteral("Backend/inside->../real"),
                                QStringLiteral("folder-link->Backend"), QStringLiteral("Backend/round->../Backend/../real")};
        // In the row after this one, ".." from Backend is the data folder itself and still inside,
        // while "../../key.pem" ends one level above it and is left out. Whether the target exists
        // makes no difference.
        QTest::newRow("links inside copied as links") << links << QStringList() << links;
        // A link out of the folder would have the copy read and write files that are not its own.
        QTest::newRow("links leading out left out")
            << QStringList{QStringLiteral("elsewhere->/nowhere/at/all"), QStringLiteral("outside->/etc"),
                           QStringLiteral("Backend/"), QStringLiteral("Backend/fassino-secrets.json->../../key.pem"),
                           QStringLiteral("Backend/up->.."), QStringLiteral("z=1")}
            << QStringList()
            << QStringList{QStringLiteral("Backend/"), QStringLiteral("Backend/up->.."), QStringLiteral("z=1")};
        QTest::newRow("pipes left out") << QStringList{QStringLiteral("pipe|"), QStringLiteral("z=1")} << QStringList()
                                        << QStringList{QStringLiteral("z=1")};
        QTest::newRow("existing file kept")
            << QStringList{QStringLiteral("accounts.json=theirs"), QStringLiteral("b=2")}
            << QStringList{QStringLiteral("accounts.json=mine")}
            << QStringList{QStringLiteral("accounts.json=mine"), QStringLiteral("b=2")};
        // The unit is the item at the top of the data folder. Since Backend exists, nothing inside
        // it is added, not even "theirs", which has no counterpart.
        QTest::newRow("existing folder not merged")
            << QStringList{QStringLiteral("Backend/"), QStringLiteral("Backend/theirs=1"), QStringLiteral("z=2")}
            << QStringList{QStringLiteral("Backend/"), QStringLiteral("Backend/mine=0")}
            << QStringList{QStringLiteral("Backend/"), QStringLiteral("Backend/mine=0"), QStringLiteral("z=2")};
        // A check that follows the link would find nothing and take the name for free; the link
        // itself has to count as existing.
        QTest::newRow("existing link to nothing kept")
            << QStringList{QStringLiteral("accounts.json=theirs"), QStringLiteral("b=2")}
            << QStringList{QStringLiteral("accounts.json->/nowhere")}
            << QStringList{QStringLiteral("accounts.json->/nowhere"), QStringLiteral("b=2")};
        // The leftover holds an empty "x", like a copy that was cut short. It must disappear, and
        // its content must not be used in place of the real "x=1".
        QTest::newRow("an earlier unfinished copy is cleared")
            << QStringList{QStringLiteral("Backend/"), QStringLiteral("Backend/x=1")}
            << QStringList{QStringLiteral(".ondrel-migration-partial/"), QStringLiteral(".ondrel-migration-partial/x=")}
            << QStringList{QStringLiteral("Backend/"), QStringLiteral("Backend/x=1")};
    }

    void dataFolder()
    {
        QFETCH(QStringList, predecessor);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, expected);
        buildTree(source(), predecessor);
        // buildTree makes its root even for an empty list. Leaving it out lets the migration
        // create the data folder, which the permission check at the end depends on.
        if (!existing.isEmpty())
            buildTree(destination(), existing);
        const QStringList predecessorBefore = describeTree(source());

        for (int launch = 1; launch <= 2; ++launch) {
            migration::migrateApplicationSupport();
            QCOMPARE(describeTree(destination()), sorted(expected));
        }
        QCOMPARE(describeTree(source()), predecessorBefore);
        // Only a folder the migration created must have mode 0700; one that was already there was
        // made by buildTree with default modes.
        if (existing.isEmpty()) {
            // The data folder holds accounts and secrets.
            QCOMPARE(fs::status(fsPath(destination())).permissions(), fs::perms::owner_all);
        }
    }

    void holesStayHoles()
    {
        // A large file that is nearly all hole, with a little data in its middle.
        constexpr off_t size = off_t(1) << 31;
        // The size is 2 GiB, with off_t widened before the shift because 1 << 31 does not fit an
        // int; the data starts at 1 GiB.
        constexpr off_t dataAt = size / 2;
        const QByteArray data("the only data");
        QVERIFY(QDir().mkpath(source()));
        const QString name = QStringLiteral("sparse.img");
        {
            // The block closes the file, so the data has left Qt's buffer before the copy starts.
            QFile file(source() + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Growing a file this way writes nothing, which is what makes the hole.
            QVERIFY(file.resize(size));
            QVERIFY(file.seek(dataAt));
            QCOMPARE(file.write(data), data.size());
        }
        migration::migrateApplicationSupport();

        const QString copy = destination() + u'/' + name;
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &status), 0);
        QCOMPARE(status.st_size, size);
        // st_blocks counts units of 512 bytes. The limit of 16 MiB is 32768 units, whereas a copy
        // with its zeros written out would take 4194304.
        QVERIFY2(status.st_blocks * 512 < 16 * 1024 * 1024, qPrintable(QString::number(status.st_blocks)));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(dataAt));
        QCOMPARE(file.read(data.size()), data);
        // The four bytes just before the data must read as zeros, which shows that the copy did
        // not place the data too early.
        QVERIFY(file.seek(dataAt - 4));
        QCOMPARE(file.read(4), QByteArray(4, '\0'));
    }

    void modesAndDatesKept()
    {
        buildTree(source(), {QStringLiteral("Backend/"), QStringLiteral("Backend/locked/"),
                             QStringLiteral("Backend/locked/inside=1"), QStringLiteral("Backend/secret=2")});
        const QDateTime old(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
        const auto setDate = [&](const QString &path) {
            // Access and modification time, in whole seconds, so the later comparison is exact.
            const timespec times[2] = {{old.toSecsSinceEpoch(), 0}, {old.toSecsSinceEpoch(), 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        };
        setDate(source() + QStringLiteral("/Backend/secret"));
        // Set once the folder has its content, because creating a file inside changes the folder's
        // date. The copy faces the same order: fill the folder first, then date it.
        setDate(source() + QStringLiteral("/Backend/locked"));
        QVERIFY(QFile::setPermissions(source() + QStringLiteral("/Backend/secret"), QFile::ReadOwner | QFile::WriteOwner));
        // Without write permission nothing can be created in the folder, so a copy that applied
        // this mode before filling it would fail.
        QVERIFY(QFile::setPermissions(source() + QStringLiteral("/Backend/locked"), QFile::ReadOwner | QFile::ExeOwner));
        {
            // As root the wrong order would go unnoticed, because modes would not stop the write
            // into the locked folder.
            ModesEnforced asOwner;
            migration::migrateApplicationSupport();
        }
        for (const QString &item : {QStringLiteral("/Backend/secret"), QStringLiteral("/Backend/locked")}) {
            const QFileInfo copied(destination() + item);
            QVERIFY2(copied.exists(), qPrintable(item));
            QCOMPARE(copied.permissions(), QFileInfo(source() + item).permissions());
            QCOMPARE(copied.lastModified().toUTC(), old);
        }
        QCOMPARE(readFile(destination() + QStringLiteral("/Backend/locked/inside")), QByteArray("1"));
    }

    // The rows rely on items being taken in name order and on the first failure ending the run:
    // when b-folder fails, "a-first" stays and "c-last" is not tried.
    void failedCopy_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("afterFailure");
        const QString first = QStringLiteral("a-first=1");
        // By the time "two" fails, "one" could already have been copied, yet b-folder must be
        // absent as a whole. A partial b-folder would count as existing at the next launch and
        // never be completed.
        QTest::newRow("unreadable file inside a folder")
            << QStringLiteral("$source/b-folder/two") << 0 << QStringList{first};
        QTest::newRow("unreadable folder") << QStringLiteral("$source/b-folder") << 0 << QStringList{first};
        QTest::newRow("unreadable last file")
            << QStringLiteral("$source/c-last") << 0
            << QStringList{first, QStringLiteral("b-folder/"), QStringLiteral("b-folder/one=1"), QStringLiteral("b-folder/two=2")};
        // Mode 0500 allows listing but no new entries, so not even the first item can be placed.
        QTest::newRow("read-only data folder") << QStringLiteral("$data") << 0500 << QStringList();
    }

    void failedCopy()
    {
        QFETCH(QString, blocked);
        QFETCH(int, mode);
        QFETCH(QStringList, afterFailure);
        const QStringList tree{QStringLiteral("a-first=1"), QStringLiteral("b-folder/"), QStringLiteral("b-folder/one=1"),
                               QStringLiteral("b-folder/two=2"), QStringLiteral("c-last=3")};
        buildTree(source(), tree);
        // The data folder has to exist before the modes are read and changed, since one row blocks
        // the folder itself.
        QDir().mkpath(destination());
        const QString blockedPath = QString(blocked).replace(sourceTree, source()).replace(dataTree, destination());
        // Remembered so that the same item can be given back its rights before the second launch.
        const fs::perms modes = fs::status(fsPath(blockedPath)).permissions();
        fs::permissions(fsPath(blockedPath), fs::perms(mode));
        {
            // Limited to the migration call, so the checks that follow run with the rights the
            // test started with.
            ModesEnforced asOwner;
            migration::migrateApplicationSupport();
        }
        // Nothing half-copied: only whole items, and no unfinished copy under any name.
        QCOMPARE(describeTree(destination()), sorted(afterFailure));

        // The next launch completes once the cause is gone.
        fs::permissions(fsPath(blockedPath), modes);
        {
            ModesEnforced asOwner;
            migration::migrateApplicationSupport();
        }
        // The items from the first launch are accepted as they are and the remaining ones added,
        // which gives the full tree without any trace of the failure.
        QCOMPARE(describeTree(destination()), sorted(tree));
        QCOMPARE(describeTree(source()), sorted(tree));
    }
};

ONDREL_TEST_MAIN(TestLegacyMigration)
#include "tst_LegacyMigration.moc"
