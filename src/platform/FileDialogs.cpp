/*
 * Shows modal file and folder panels and returns the chosen path, or none. Each choose method
 * builds a QFileDialog on the stack, sets its mode and start folder, lets prepare() add the texts,
 * and hands it to firstSelection(), which blocks until the panel closes. Callers reach these
 * methods through instance(), which yields a replacement object when one has been set and the
 * built-in panels otherwise.
 */
#include "FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>

namespace ondrel::platform {
namespace {

// Returns a reference to the pointer itself, so that setInstance() can assign through it and
// instance() can read it.
FileDialogs *&replacement()
{
    static FileDialogs *dialogs = nullptr;
    return dialogs;
}

// The desktop's own panels (through the portal) show no message; Qt's panel shows it on top.
void prepare(QFileDialog &dialog, const QString &title, const QString &message, const QString &prompt)
{
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::WindowModal);
    // Without a prompt of its own the panel keeps its "Open" or "Save" button title.
    if (!prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setAccessibleDescription(message);
    // Without a grid layout to extend, the message is carried by the accessible description alone.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()); grid && !message.isEmpty()) {
        auto *label = new QLabel(message, &dialog);
        label->setWordWrap(true);
        // rowCount() is one past the last row, so the label gets a new row across the full width
        // and covers none of the panel's own widgets.
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
}

std::optional<QString> firstSelection(QFileDialog &dialog)
{
    // exec() runs a nested event loop, so other events of the application are still handled while
    // the caller waits here.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    // An accepted panel can still come back without a usable name; callers get the same none as
    // for a cancel and never an empty path.
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

} // namespace

std::optional<QString> FileDialogs::chooseFolder(QWidget *parent, const QString &title, const QString &message,
                                                 const QString &prompt)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setDirectory(QDir::homePath());
    prepare(dialog, title, message, prompt);
    return firstSelection(dialog);
}

std::optional<QString> FileDialogs::chooseFolderAt(QWidget *parent, const QString &title, const QString &message,
                                                   const QString &prompt, const QString &startFolder)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The panels start at home, as the desktop's own do, not in whatever folder Ondrel was started from.
    dialog.setDirectory(startFolder.isEmpty() ? QDir::homePath() : startFolder);
    prepare(dialog, title, message, prompt);
    return firstSelection(dialog);
}

std::optional<QString> FileDialogs::chooseFile(QWidget *parent, const QString &title, const QString &message,
                                               const QString &prompt, const QStringList &mimeOrSuffixFilters)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(QDir::homePath());
    const QString filter = nameFilter(mimeOrSuffixFilters);
    // With no filter set, the panel keeps its default of listing all files.
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    prepare(dialog, title, message, prompt);
    return firstSelection(dialog);
}

std::optional<QString> FileDialogs::chooseSaveFile(QWidget *parent, const QString &title, const QString &message,
                                                   const QString &prompt, const QString &proposedName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QDir::homePath());
    // Comes after setDirectory(), so that a bare file name is proposed inside the home folder.
    dialog.selectFile(proposedName);
    prepare(dialog, title, message, prompt);
    return firstSelection(dialog);
}

FileDialogs &FileDialogs::instance()
{
    static FileDialogs desktop;
    // The replacement is looked up on each call, so a change takes effect at the next instance();
    // references taken earlier still point to the previous object.
    return replacement() ? *replacement() : desktop;
}

void FileDialogs::setInstance(FileDialogs *dialogs)
{
    replacement() = dialogs;
}

QString FileDialogs::nameFilter(const QStringList &mimeOrSuffixFilters)
{
    QStringList patterns;
    const QMimeDatabase mimeTypes;
    for (const QString &filter : mimeOrSuffixFilters) {
        // A slash marks a MIME type, since a suffix cannot hold one. The type expands to its glob
        // patterns, and duplicates are dropped while the order is kept: "image/png" followed by
        // "png" gives "*.png" once.
        if (filter.contains(u'/')) {
            for (const QString &pattern : mimeTypes.mimeTypeForName(filter).globPatterns()) {
                if (!patterns.contains(pattern))
                    patterns.append(pattern);
            }
        } else if (!filter.isEmpty()) {
            const QString pattern = QStringLiteral("*.") + filter;
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    }
    // Also reached when the list holds only blanks or unknown MIME types, which yield no pattern;
    // chooseFile() then filters nothing.
    if (patterns.isEmpty())
        return {};
    return QStringLiteral("Supported files (%1)").arg(patterns.join(u' '));
}

} // namespace ondrel::platform
