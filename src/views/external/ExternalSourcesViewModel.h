#pragma once

#include <QString>

#include <optional>

namespace ondrel {

// What the External screen shows, derived from the state's External folder and outcome line.
struct ExternalSourcesViewModel {
    // The colour of the outcome line: the palette's secondary colour, or red for a failure.
    enum class MessageTone { secondary, error };

    bool hasFolder = false;
    QString folderName;          // the folder's last path component
    QString folderPath;          // the full path, selectable
    QString chooseButtonTitle;   // "Choose Folder" or "Change Folder"
    bool showsClearButton = false;
    std::optional<QString> message;  // none: no outcome line
    MessageTone messageTone = MessageTone::secondary;

    static ExternalSourcesViewModel make(const QString &externalFolder, const std::optional<QString> &externalSourceMessage);

    // The fixed texts and symbols of the screen.
    static inline const QString title = QStringLiteral("External");
    static inline const QString subtitle = QStringLiteral("Keep a second video folder separate from your main movie library.");
    static inline const QString folderCardTitle = QStringLiteral("External video folder");
    static inline const QString folderCardSymbol = QStringLiteral("externaldrive");
    static inline const QString emptySymbol = QStringLiteral("folder.badge.plus");
    static inline const QString emptyTitle = QStringLiteral("No External folder selected");
    static inline const QString emptyDescription =
        QStringLiteral("Choose a folder on your drive. Videos inside it will appear only in External and will not be "
                       "added to the main movie library.");
    static inline const QString folderSymbol = QStringLiteral("folder.fill");
    static inline const QString clearButtonTitle = QStringLiteral("Clear");
    static inline const QString explanationTitle = QStringLiteral("How it works");
    static inline const QString explanationSymbol = QStringLiteral("play.rectangle.on.rectangle");
    static inline const QString explanation =
        QStringLiteral("Ondrel scans this folder separately from your main library. Supported video files appear under "
                       "External on phone, iPad, Apple TV and the web library, and playback is served by this computer "
                       "just like your normal local videos.");
    static inline const QString formatsNote =
        QStringLiteral("Subfolders are included. MP4, M4V and MOV files are supported. External items are not mixed "
                       "into the main library catalogue.");
};

} // namespace ondrel
