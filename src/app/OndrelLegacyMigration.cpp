#include "OndrelLegacyMigration.h"

#include "models/SettingsKeys.h"
#include "platform/Paths.h"
#include "platform/SettingsFile.h"
#include "platform/SettingsStore.h"
#include "platform/StagedCopy.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace ondrel::OndrelLegacyMigration {
namespace {

using platform::Paths;
using platform::SettingsStore;

// Where one item at a time is assembled inside Ondrel's data folder before it takes its name.
// Anything found under this name is an earlier launch's unfinished copy.
const QString stagingName = QStringLiteral(".ondrel-migration-partial");

// The predecessor's settings, read from its file without opening it for writing; empty when
// there is no such file or it cannot be read.
QSettings::SettingsMap predecessorSettings()
{
    QSettings::SettingsMap settings;
    const std::optional<QByteArray> bytes = platform::readSettingsFile(Paths::predecessorSettingsFile());
    if (!bytes || !SettingsStore::deserialize(*bytes, settings))
        return {};
    return settings;
}

std::optional<QStringList> asStringList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

} // namespace

void migrateUserDefaults()
{
    // Ondrel's own settings exist even when they cannot be read: the predecessor's older ones
    // must not take their place, now or after the damaged file was kept aside.
    const QString ownFile = Paths::settingsFile();
    if (platform::settingsFileIsDamaged(ownFile) || platform::damagedSettingsKeptAside(ownFile))
        return;
    const QSettings::SettingsMap predecessor = predecessorSettings();
    SettingsStore own;
    for (auto it = predecessor.begin(); it != predecessor.end(); ++it) {
        if (!own.contains(it.key()))
            own.set(it.key(), it.value());
    }

    if (!own.contains(keys::movieFolders)) {
        std::optional<QStringList> folders = own.stringList(keys::predecessorMovieFolders);
        if (!folders)
            folders = asStringList(predecessor.value(keys::predecessorMovieFolders));
        if (folders)
            own.set(keys::movieFolders, *folders);
    }
    own.sync();
}

void migrateApplicationSupport()
{
    if (Paths::applicationSupportFolder().isEmpty())
        return;
    const QString source = Paths::predecessorDataFolder();
    const QString destination = Paths::dataFolder();
    if (!platform::itemExists(source))
        return;
    if (!Paths::makeDataSubfolder(destination))
        return;

    const QDir sourceFolder(source);
    if (!QFileInfo(source).isDir() || !sourceFolder.isReadable())
        return;
    const QString staging = destination + u'/' + stagingName;
    if (!platform::removeItem(staging))
        return;

    // Sorted, so that every launch works through the items in the same order.
    const QStringList names =
        sourceFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (name == stagingName)
            continue;
        const QString target = destination + u'/' + name;
        if (platform::itemExists(target))
            continue;
        // The first copy that fails ends this launch's attempt; the next launch tries again.
        if (!platform::copyIntoPlace(source + u'/' + name, target, staging, source))
            return;
    }
}

} // namespace ondrel::OndrelLegacyMigration
