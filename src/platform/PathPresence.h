#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace ondrel::platform {

// What a look at a folder found: enough to tell that no entry was added, removed or renamed in
// it since an earlier look (or that the path now leads to another folder, or to none).
struct FolderStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    friend bool operator==(const FolderStamp &, const FolderStamp &) = default;
};

FolderStamp folderStamp(const QByteArray &path);

// The wall clock in nanoseconds since 1970.
qint64 wallClockNs();

// A stamp can be relied on only once its times lie clearly in the past: a change within the
// file system's time granularity of the look would leave the times as they were. `nowNs` is
// the wall clock in nanoseconds since 1970.
bool isSettled(const FolderStamp &stamp, qint64 nowNs);

// Whether each of a list of paths names a file or folder (following links), kept between
// refreshes. A refresh looks at every folder that holds one of the paths, and at a path again
// only when its folder changed or cannot be relied on, or when the entry is a link (its target
// may go without the folder changing). The work of a refresh thus follows what changed, plus one
// look per folder.
class PathPresence {
public:
    using PathAt = std::function<QString(qsizetype)>;

    // Takes `count` paths, given by `pathAt`; each is looked at on the next refresh.
    void reset(qsizetype count, const PathAt &pathAt);
    // `pathAt` gives the same paths as at the reset; `nowNs` is the wall clock before any look.
    // Blocks; spread over the utility pool.
    void refresh(const PathAt &pathAt, qint64 nowNs);

    bool isPresent(qsizetype index) const { return m_entries[size_t(index)].present; }
    qsizetype presentCount() const;
    // The paths looked at by the last refresh, folders not counted.
    qsizetype lastLookups() const { return m_lastLookups; }

private:
    struct Folder {
        QByteArray path;
        FolderStamp stamp;
        bool settled = false;   // the stamp can be relied on
        bool checked = false;   // its paths were looked at under that stamp
        size_t begin = 0;       // its entries in m_order
        size_t end = 0;
    };
    struct Entry {
        bool present = false;
        bool link = false;        // its target may go while its folder stays as it is
        bool folderName = false;  // "", "." or "..": the stamp of its folder does not cover it
    };

    std::vector<Folder> m_folders;
    std::vector<Entry> m_entries;
    std::vector<qsizetype> m_order;  // entry indexes grouped by folder
    qsizetype m_lastLookups = 0;
};

} // namespace ondrel::platform
