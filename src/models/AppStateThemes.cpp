// Themes: import, selection and the web library's appearance file.
#include "AppState.h"

#include "OndrelThemeStore.h"
#include "SettingsKeys.h"
#include "formats/WebAppearance.h"
#include "platform/AtomicFile.h"
#include "platform/OndrelError.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace ondrel {
namespace {

// Domain of the errors raised here; those raised by the theme store carry its own domain, and
// importVeskTheme catches both kinds alike.
const QString errorDomain = QStringLiteral("Ondrel");
const QString webAppearanceFileName = QStringLiteral("web-theme.json");

// Each failure throws instead of giving empty bytes, so importVeskTheme can show a reason that
// names the file.
QByteArray readThemeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OndrelError(errorDomain, 260,
                          QStringLiteral("The file “%1” couldn’t be opened.").arg(QFileInfo(path).fileName()));
    // A theme file is small; anything far larger is not one, so it is never read whole.
    if (file.size() > OndrelThemeStore::maximumThemeFileSize)
        OndrelThemeStore::throwUnreadableFile();
    // The file may have grown since size() was asked, so the read itself is bounded too. The extra
    // byte makes the excess visible: 1,048,577 bytes exceed the limit of 1,048,576, and
    // importThemeData refuses them.
    QByteArray bytes = file.read(OndrelThemeStore::maximumThemeFileSize + 1);
    // A failed read can return fewer bytes or none; unchecked, that would be reported as a file of
    // the wrong kind.
    if (file.error() != QFileDevice::NoError)
        throw OndrelError(errorDomain, 256,
                          QStringLiteral("The file “%1” couldn’t be read.").arg(QFileInfo(path).fileName()));
    return bytes;
}

} // namespace

QString AppState::themeImportPanelTitle()
{
    return QStringLiteral("Import Vesk Theme");
}

QString AppState::themeImportPanelMessage()
{
    return QStringLiteral("Choose a Theme Pack exported from Kimbra, or a complete VeskThemes.json library.");
}

// Builds the file from the published values, not from the settings store, so callers set those
// first. Throws when the folder cannot be made (code 2) or the file cannot be written (code 5).
void AppState::writeWebAppearanceConfig()
{
    const QString backend = backendFolderURL(QStringLiteral("Backend"));
    QString error;
    if (!platform::Paths::makeDataSubfolder(backend, &error))
        throw OndrelError(errorDomain, 2, error);

    const QByteArray bytes =
        formats::webAppearanceFile(webFollowsVeskTheme(), activeVeskThemeID(), importedVeskThemes());
    const QString path = backend + u'/' + webAppearanceFileName;
    if (const auto writeError = platform::writeFileAtomically(path, bytes))
        throw OndrelError(errorDomain, 5, QStringLiteral("Could not write “%1”: %2.").arg(path, *writeError));
}

void AppState::importVeskTheme(const QString &chosenFilePath)
{
    // An empty path changes nothing, not even the message shown from an earlier import.
    if (chosenFilePath.isEmpty())
        return;
    try {
        const QByteArray bytes = readThemeFile(chosenFilePath);
        // Comes before every set() below: a refused file throws here, and the published themes and
        // selection stay as they were.
        const QList<VeskThemeDefinition> themes = OndrelThemeStore::importThemeData(m_defaults, bytes);
        importedVeskThemes.set(themes);
        // The import has just stored the first theme's id, which is read back here. The fallback
        // may call first() because an import without themes throws.
        activeVeskThemeID.set(OndrelThemeStore::activeThemeID(m_defaults).value_or(themes.first().id));
        // Importing a theme again can keep its id and change its colours, so the revision goes up
        // even when the active id stays the same.
        themeRenderRevision.set(themeRenderRevision() + 1);
        writeWebAppearanceConfig();

        const QString imported = themes.size() == 1
                                     ? QStringLiteral("Imported ") + themes.first().name + QStringLiteral(" from Kimbra.")
                                     : QStringLiteral("Imported %1 Kimbra themes.").arg(themes.size());
        const QString web =
            webFollowsVeskTheme()
                ? QStringLiteral(" App and Web Library are using the selected theme.")
                : QStringLiteral(" App theme applied. Web Library remains Original Dark until you choose Follow Vesk Theme.");
        themeImportMessage.set(imported + web);
    } catch (const OndrelError &error) {
        themeImportMessage.set(QStringLiteral("Theme import failed: ") + error.message());
    }
}

// An empty id selects the default look. The choice is published and stored before the web file is
// written, so a failed write does not undo it.
void AppState::selectVeskTheme(const QString &id)
{
    activeVeskThemeID.set(id);
    OndrelThemeStore::selectTheme(m_defaults, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    themeRenderRevision.set(themeRenderRevision() + 1);
    try {
        writeWebAppearanceConfig();
    } catch (const OndrelError &) {
        // The web library keeps its previous appearance; the window already changed.
    }
    if (id.isEmpty()) {
        themeImportMessage.set(QStringLiteral("Using the Ondrel default theme."));
        return;
    }
    // An id that matches no imported theme is shown as it is.
    QString name = id;
    for (const VeskThemeDefinition &theme : importedVeskThemes()) {
        if (theme.id == id) {
            name = theme.name;
            break;
        }
    }
    themeImportMessage.set(QStringLiteral("Theme changed to ") + name + u'.');
}

// The choice is published and stored first; if the file then cannot be written, the choice stays
// and only the message tells of the failure.
void AppState::setWebFollowsVeskTheme(bool follows)
{
    webFollowsVeskTheme.set(follows);
    m_defaults.set(keys::webFollowsVeskTheme, follows);
    try {
        writeWebAppearanceConfig();
    } catch (const OndrelError &error) {
        themeImportMessage.set(QStringLiteral("Could not update Web Library appearance: ") + error.message());
        // Without this return the failure message would be replaced at once by one of those below.
        return;
    }
    if (!follows)
        themeImportMessage.set(QStringLiteral("Web Library is using its original dark theme."));
    else if (activeVeskThemeID().isEmpty())
        themeImportMessage.set(QStringLiteral("Web Library will use the Ondrel default until a Vesk theme is selected."));
    else
        themeImportMessage.set(QStringLiteral("Web Library now follows the selected Vesk theme."));
}

} // namespace ondrel
