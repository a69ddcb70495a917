#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace ondrel::platform {

// The open and save panels the screens show. Every panel is modal over the parent's window and
// answers none when the owner cancels. Tests replace the process-wide instance to answer the
// panels themselves.
struct FileDialogs {
    virtual ~FileDialogs() = default;

    // One existing folder.
    virtual std::optional<QString> chooseFolder(QWidget *parent, const QString &title, const QString &message,
                                                const QString &prompt);
    // One folder, the panel opening in startFolder (when it is not empty); new folders can be
    // made from the panel.
    virtual std::optional<QString> chooseFolderAt(QWidget *parent, const QString &title, const QString &message,
                                                  const QString &prompt, const QString &startFolder);
    // One existing file of the given kinds: MIME types ("image/png") or file name suffixes ("json").
    // An empty list allows every file.
    virtual std::optional<QString> chooseFile(QWidget *parent, const QString &title, const QString &message,
                                              const QString &prompt, const QStringList &mimeOrSuffixFilters);
    // A file to write, proposing a name in the home folder.
    virtual std::optional<QString> chooseSaveFile(QWidget *parent, const QString &title, const QString &message,
                                                  const QString &prompt, const QString &proposedName);

    static FileDialogs &instance();
    // Replaces the instance; nullptr brings the desktop's panels back. The caller keeps ownership.
    static void setInstance(FileDialogs *dialogs);

    // The name filter that a filter list gives, such as "Supported files (*.png *.jpg *.jpeg)";
    // empty for an empty list.
    static QString nameFilter(const QStringList &mimeOrSuffixFilters);
};

} // namespace ondrel::platform
