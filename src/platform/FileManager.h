#pragma once

#include <QString>

#include <functional>

namespace ondrel::platform {

// How a file was handed to the desktop.
enum class FileManagerOutcome {
    shownSelected,   // a file manager answered org.freedesktop.FileManager1.ShowItems
    folderOpened,    // none did; the folder holding the file was opened instead
    nothingOpened,   // the folder could not be opened either
};

// Asks the desktop's file manager, over the session bus, to show the file selected in its
// folder; when no file manager answers, opens the containing folder. The file itself is never
// opened (that would play the movie). Returns at once; `done`, when given, runs on the calling
// thread with the way taken. An empty path does nothing and calls nothing.
void showInFileManager(const QString &filePath, std::function<void(FileManagerOutcome)> done = {});

} // namespace ondrel::platform
