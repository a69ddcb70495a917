/*
 * Turns the folder path and the last outcome message into the texts, visibility flags and message
 * tone of the External screen. It is a pure function of its two arguments, and an empty path means
 * that no folder is set.
 */
#include "ExternalSourcesViewModel.h"

namespace ondrel {
namespace {

// The last component of a path as a file URL names it: trailing slashes do not count, and the
// root is "/".
QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    // Stops at one character so that the root survives. "/media/films//" shrinks from 14
    // characters to 12, and the part after the last slash is "films".
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == QLatin1StringView("/"))
        return trimmed;
    // With no slash, lastIndexOf gives -1 and mid(0) returns the whole text.
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

} // namespace

ExternalSourcesViewModel ExternalSourcesViewModel::make(const QString &externalFolder,
                                                        const std::optional<QString> &externalSourceMessage)
{
    ExternalSourcesViewModel model;
    model.hasFolder = !externalFolder.isEmpty();
    if (model.hasFolder) {
        model.folderName = lastPathComponent(externalFolder);
        model.folderPath = externalFolder;
    }
    model.chooseButtonTitle = model.hasFolder ? QStringLiteral("Change Folder") : QStringLiteral("Choose Folder");
    model.showsClearButton = model.hasFolder;
    // An empty message counts as none, so no blank outcome line appears.
    if (externalSourceMessage && !externalSourceMessage->isEmpty()) {
        model.message = externalSourceMessage;
        // The tone depends on the wording: "Could not" in any letter case gives the error tone. A
        // failure phrased differently would show in the secondary colour.
        model.messageTone = externalSourceMessage->toLower().contains(QLatin1StringView("could not")) ? MessageTone::error
                                                                                                      : MessageTone::secondary;
    }
    return model;
}

} // namespace ondrel
