#pragma once

#include <QString>

namespace ondrel::platform {

// Copies the file, link or folder at `source` to `destination`, which must not exist yet.
// The copy is assembled at `staging` (a free path beside the destination, on the same file
// system) and renamed into place only once it is complete, so that a copy that fails part-way
// (a full disk, an unreadable file) leaves nothing at `destination` and nothing at `staging`.
// Links are copied as links, never followed, and only those whose relative target stays inside
// `linkRoot` (the folder being copied from): a link that leads elsewhere would have the copy
// read and write outside its own folder, so it is left out. A folder keeps its hidden items;
// files and folders keep their permissions and modification times, and holes in a file stay
// holes. Sockets, pipes and devices are not data and are left out. The source is only read.
// Returns whether the copy is in place.
bool copyIntoPlace(const QString &source, const QString &destination, const QString &staging, const QString &linkRoot);

// Removes whatever is at `path` (a link itself, not its target), also a folder whose items
// were left without write access. Returns whether nothing is left there.
bool removeItem(const QString &path);

// Whether anything is at `path`, a link to nothing included.
bool itemExists(const QString &path);

} // namespace ondrel::platform
