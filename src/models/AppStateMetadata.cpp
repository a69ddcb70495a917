// The owner's corrections of movie metadata, kept in "metadata-overrides.json" in the backend
// folder and applied by the library index load.
#include "AppState.h"

#include "formats/MetadataOverrides.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace ondrel {
namespace {

// Every correction is one read-modify-write of the whole overrides file: it is loaded, the entry
// of one movie is replaced or removed, and the result is written back atomically before the
// library index is refreshed. A file that exists but yields no overrides takes the same path as an
// empty set marked damaged, so that its contents can be set aside before a new file takes its
// place. Saving and resetting differ only in whether an entry is passed. A failure at a step of
// the write ends in backendError, with a prefix naming the operation.
struct StoredOverrides {
    formats::MetadataOverrides overrides;
    // The file is there but holds no overrides: its bytes, or none when it cannot be read.
    bool damaged = false;
    std::optional<QByteArray> damagedBytes;
};

StoredOverrides readStoredOverrides(const QString &path)
{
    // A missing file is the normal empty state, not damage, so the first write has nothing to set
    // aside.
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, true, std::nullopt};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {{}, true, std::nullopt};
    std::optional<formats::MetadataOverrides> overrides = formats::parseMetadataOverrides(bytes);
    if (!overrides)
        return {{}, true, std::move(bytes)};
    return {std::move(*overrides), false, std::nullopt};
}

// Keeps a file that the next write would replace as "<name>.damaged" (instead of an older one),
// so that corrections made in it by hand can still be recovered.
bool keepDamagedFile(const QString &path, const StoredOverrides &stored, QString *error)
{
    const QString kept = path + QStringLiteral(".damaged");
    if (stored.damagedBytes) {
        const auto copyError = platform::writeFileAtomically(kept, *stored.damagedBytes);
        if (!copyError)
            return true;
        *error = QStringLiteral("The unreadable file could not be kept as “%1”: %2").arg(kept, *copyError);
        return false;
    }
    // Not even readable: move it aside whole.
    const QFileInfo keptInfo(kept);
    // QFile::rename does not replace an existing destination, so an older kept file has to go
    // first. The link test catches a dangling symbolic link, for which exists() is false.
    if (keptInfo.exists() || keptInfo.isSymLink())
        QFile::remove(kept);
    QFile damaged(path);
    if (!damaged.rename(kept)) {
        *error = QStringLiteral("The unreadable file could not be kept as “%1”: %2").arg(kept, damaged.errorString());
        return false;
    }
    return true;
}

} // namespace

QString AppState::metadataOverridesPath()
{
    return backendFolderURL(QStringLiteral("Backend")) + QStringLiteral("/metadata-overrides.json");
}

QHash<QString, QHash<QString, QString>> AppState::metadataOverrides() const
{
    // A damaged file reads as no overrides here; the damage matters only to the next write.
    return readStoredOverrides(metadataOverridesPath()).overrides;
}

void AppState::saveMetadataOverride(const QString &movieID, const QString &title, const QString &year,
                                    const QString &director, const QString &genre, const QString &cast,
                                    const QString &description)
{
    // A field left blank stays in the entry as an empty string. The entry replaces the movie's
    // earlier one as a whole and is not merged with it.
    const formats::MetadataOverride entry = {
        {formats::overrideKeys::title, title.trimmed()},
        {formats::overrideKeys::year, year.trimmed()},
        {formats::overrideKeys::director, director.trimmed()},
        {formats::overrideKeys::genre, genre.trimmed()},
        {formats::overrideKeys::cast, cast.trimmed()},
        {formats::overrideKeys::description, description.trimmed()},
    };
    writeMetadataOverrides(movieID, entry, QStringLiteral("Could not save metadata override: "));
}

void AppState::resetMetadataOverride(const QString &movieID)
{
    writeMetadataOverrides(movieID, std::nullopt, QStringLiteral("Could not reset metadata override: "));
}

void AppState::writeMetadataOverrides(const QString &movieID, const std::optional<QHash<QString, QString>> &entry,
                                      const QString &failurePrefix)
{
    const QString path = metadataOverridesPath();
    StoredOverrides stored = readStoredOverrides(path);
    if (entry)
        stored.overrides.insert(movieID, *entry);
    else
        stored.overrides.remove(movieID);

    QString error;
    if (!platform::Paths::makeDataSubfolder(backendFolderURL(QStringLiteral("Backend")), &error)) {
        backendError.set(failurePrefix + error);
        return;
    }
    const QByteArray bytes = formats::serializeMetadataOverrides(stored.overrides);
    // This must come before the write below, which replaces the file. When the old contents cannot
    // be kept, the correction is given up instead.
    if (stored.damaged && !keepDamagedFile(path, stored, &error)) {
        backendError.set(failurePrefix + error);
        return;
    }
    if (const auto writeError = platform::writeFileAtomically(path, bytes)) {
        backendError.set(failurePrefix + *writeError);
        return;
    }
    refreshLibraryIndex(true);
}

} // namespace ondrel
