/*
 * Works out the folders and files the application uses from the platform's standard locations.
 * Nothing is cached, so an override takes effect on the next call, also for what is derived from
 * it: iconThemeFolder() follows the resources folder. The settings files and the predecessor's
 * folder do not follow the data override. The overrides are shared by the whole process without a
 * lock, so they belong before other threads start asking.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ondrel::platform {
namespace {

// A static inside the function is built on first use, so it does not depend on the order in which
// global objects are set up.
QString &dataFolderOverride()
{
    static QString value;
    return value;
}

QString &resourcesFolderOverride()
{
    static QString value;
    return value;
}

// Qt lists the user's own writable location ahead of the system-wide ones.
QString firstLocation(QStandardPaths::StandardLocation location)
{
    const QStringList all = QStandardPaths::standardLocations(location);
    return all.isEmpty() ? QString() : all.first();
}

} // namespace

QString Paths::applicationSupportFolder()
{
    return firstLocation(QStandardPaths::GenericDataLocation);
}

QString Paths::dataFolder()
{
    if (!dataFolderOverride().isEmpty())
        return dataFolderOverride();
    return applicationSupportFolder() + QStringLiteral("/Ondrel");
}

// An empty folder lifts the override, since dataFolder() tests for emptiness.
void Paths::setDataFolderOverride(const QString &folder)
{
    dataFolderOverride() = folder;
}

// An override is returned without checking that it exists. Otherwise an executable in "/usr/bin"
// leads to "/usr/share/ondrel" first, and the build tree counts only when that is no folder.
QString Paths::resourcesFolder()
{
    if (!resourcesFolderOverride().isEmpty())
        return resourcesFolderOverride();
    const QString executableFolder = QCoreApplication::applicationDirPath();
    const QString installed = QDir::cleanPath(executableFolder + QStringLiteral("/../share/ondrel"));
    if (QFileInfo(installed).isDir())
        return installed;
    const QString buildTree = executableFolder + QStringLiteral("/resources");
    if (QFileInfo(buildTree).isDir())
        return buildTree;
    return {};
}

void Paths::setResourcesFolderOverride(const QString &folder)
{
    resourcesFolderOverride() = folder;
}

QString Paths::iconThemeFolder()
{
    const QString resources = resourcesFolder();
    if (resources.isEmpty())
        return {};
    // For resources in "/usr/share/ondrel" the second candidate is "/usr/share/icons/hicolor".
    for (const QString &candidate : {resources + QStringLiteral("/icons/hicolor"),
                                     QDir::cleanPath(resources + QStringLiteral("/../icons/hicolor"))}) {
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return {};
}

QString Paths::settingsFile()
{
    return firstLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Ondrel/Ondrel.json");
}

QString Paths::predecessorSettingsFile()
{
    const QString name = QStringLiteral(ONDREL_PREDECESSOR_NAME);
    return firstLocation(QStandardPaths::GenericConfigLocation) + u'/' + name + u'/' + name + QStringLiteral(".json");
}

QString Paths::predecessorDataFolder()
{
    return applicationSupportFolder() + u'/' + QStringLiteral(ONDREL_PREDECESSOR_NAME);
}

QString Paths::runtimeFolder()
{
    const QString runtime = firstLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

// `subfolderPath` is a full path, not one relative to the data folder. A data folder that exists
// already keeps its permissions, and `error` is written only on failure.
bool Paths::makeDataSubfolder(const QString &subfolderPath, QString *error)
{
    const QString data = dataFolder();
    if (!QFileInfo::exists(data)) {
        // The data folder holds accounts and secrets: only its owner may look inside.
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // mkpath() makes just the parents here, with default access. Used on the data folder
        // itself, it would create that one too without the owner-only permissions.
        if (!QDir().mkpath(QFileInfo(data).path()) || !QDir().mkdir(data, ownerOnly)) {
            if (error)
                *error = QStringLiteral("Could not create the folder “%1”.").arg(data);
            return false;
        }
    }
    if (!QDir().mkpath(subfolderPath)) {
        if (error)
            *error = QStringLiteral("Could not create the folder “%1”.").arg(subfolderPath);
        return false;
    }
    return true;
}

} // namespace ondrel::platform
