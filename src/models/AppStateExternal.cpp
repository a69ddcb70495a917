// The External folder: one separate video folder the backend shows under "External", kept out of
// the movie library. The application only records it and passes it on in the configuration file.
#include "AppState.h"

#include "SettingsKeys.h"
#include "platform/OndrelError.h"

namespace ondrel {
namespace {

const QString configFailurePrefix = QStringLiteral("Could not update the server configuration: ");

} // namespace

QString AppState::externalFolderPanelTitle()
{
    return QStringLiteral("Choose External Video Folder");
}

QString AppState::externalFolderPanelMessage()
{
    return QStringLiteral("Choose the separate folder Ondrel should show in External. Videos here stay out of the "
                          "main movie library.");
}

void AppState::chooseExternalFolder(const QString &chosenFolderPath)
{
    if (chosenFolderPath.isEmpty())
        return;
    externalFolder.set(chosenFolderPath);
    m_defaults.set(keys::externalFolder, chosenFolderPath);
    writeExternalFolderConfig(QStringLiteral("External folder updated. Refresh External on a client to see its videos."));
}

void AppState::clearExternalFolder()
{
    externalFolder.set(QString());
    m_defaults.remove(keys::externalFolder);
    writeExternalFolderConfig(QStringLiteral("External folder cleared."));
}

// The backend reads the folder when a client asks for External, so nothing is restarted. A failed
// write keeps the new value: the next configuration write of any operation carries it.
void AppState::writeExternalFolderConfig(const QString &successMessage)
{
    try {
        writeBackendConfig();
    } catch (const OndrelError &error) {
        externalSourceMessage.set(configFailurePrefix + error.message());
        return;
    }
    externalSourceMessage.set(successMessage);
}

} // namespace ondrel
