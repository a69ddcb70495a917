#pragma once

#include <QString>

namespace ondrel::platform {

// Copies the file, link or folder at `source` to `destination`, which must not exist yet.
// The copy is assembled at `staging` (a free path beside the destination, on the same file
// system) and renamed into place only once it is complete, so that a copy that fails part-way
// (a full disk, an unreadable file) leaves nothing at `destination` and nothing at `staging`.
// Links are copied as links, never followed; a folder keeps its hidden items, and files and
// folders keep their permissions and modification times. Sockets, pipes and devices are not
// data and are left out. The source is only read. Returns whether the copy is in place.
bool copyIntoPlace(const QString &source, const QString &destination, const QString &staging);

// Removes whatever is at `path` (a link itself, not its target), also a folder whose items
// were left without write access. Returns whether nothing is left there.
bool removeItem(const QString &path);

// Whether anything is at `path`, a link to nothing included.
bool itemExists(const QString &path);

} // namespace ondrel::platform
