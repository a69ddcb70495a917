/*
 * Finds out which of a list of paths exist and avoids asking the system about each one every time.
 * reset() groups the paths by parent folder; refresh() then stamps the folders, looks up the
 * entries whose folder stamp cannot vouch for them, and keeps the new stamps for the next round.
 * Both looks at the disk run in parallel, while the bookkeeping between them stays on the calling
 * thread. Results are stored under the caller's index, so the paths must keep their order from
 * reset() on.
 */
#include "PathPresence.h"

#include "Background.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <ctime>

#include <sys/stat.h>

namespace ondrel::platform {
namespace {

// Covers coarse file-system clocks (two seconds on FAT) and the kernel's coarse time stamps.
constexpr qint64 settleMarginNs = 3'000'000'000;
// Items per parallel task: 1000 folders make two tasks, 5000 lookups make three.
constexpr qsizetype folderRun = 512;
constexpr qsizetype lookupRun = 2048;

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Whether the entry exists (following a link), and whether it is a link.
struct Lookup {
    bool present = false;
    bool link = false;
};

// An ordinary entry costs one system call; only a link needs the second, which follows it. A link
// without a target gives {false, true}, so refresh() keeps asking in case the target comes back.
Lookup lookUp(const QByteArray &path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return {};
    if (!S_ISLNK(status.st_mode))
        return {true, false};
    return {::stat(path.constData(), &status) == 0, true};
}

// Runs function(begin, end) over [0, count) in runs spread over the utility pool.
void inRuns(qsizetype count, qsizetype runLength, const std::function<void(qsizetype, qsizetype)> &function)
{
    // Rounds up, so a shorter last run is not lost: 5000 items in runs of 2048 give three, the
    // last being [4096, 5000). A count of 0 gives no runs.
    const qsizetype runs = (count + runLength - 1) / runLength;
    forEachInParallel(runs, [&](qsizetype run) { function(run * runLength, std::min(count, (run + 1) * runLength)); });
}

} // namespace

qint64 wallClockNs()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// A folder reached through a link is stamped by its target. When there is no folder, the default
// stamp comes back; its zero times count as settled, so ordinary paths below it cost nothing more
// until a folder appears.
FolderStamp folderStamp(const QByteArray &path)
{
    struct stat status {};
    if (::stat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    return {true, quint64(status.st_dev), quint64(status.st_ino), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

bool isSettled(const FolderStamp &stamp, qint64 nowNs)
{
    // The change time is needed too, because a program can set the modification time back. With a
    // latest time of 10 s, a look at 12 s is unsettled (10 is not below 9) and one at 14 s is
    // settled (10 is below 11).
    return std::max(stamp.modifiedNs, stamp.changedNs) < nowNs - settleMarginNs;
}

void PathPresence::reset(qsizetype count, const PathAt &pathAt)
{
    m_folders.clear();
    m_entries.assign(size_t(count), Entry());
    m_order.clear();
    m_lastLookups = 0;

    // Marks the paths skipped below. They join no folder, so no refresh looks at them and they
    // stay absent.
    constexpr quint32 noFolder = ~quint32(0);
    std::vector<quint32> folderOf(size_t(count), noFolder);
    QHash<QString, quint32> folderIndexes;
    std::vector<size_t> sizes;
    for (qsizetype index = 0; index < count; ++index) {
        const QString path = pathAt(index);
        // A path with a NUL names no file; the system would read it only up to the NUL.
        if (path.isEmpty() || path.contains(QChar(0)))
            continue;
        // "a.txt" gives folder "." and name "a.txt", "/etc" gives "/" and "etc", "/a/b/" gives
        // "/a/b" and an empty name. Without a slash the index is -1, so the name starts at 0.
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
        const QStringView name = QStringView(path).sliced(slash + 1);
        Entry &entry = m_entries[size_t(index)];
        // "", "." and ".." name the folder or its parent, not an entry of it.
        entry.folderName = name.isEmpty() || name == u"." || name == u"..";
        auto place = folderIndexes.constFind(folder);
        if (place == folderIndexes.constEnd()) {
            place = folderIndexes.insert(folder, quint32(m_folders.size()));
            Folder created;
            created.path = QFile::encodeName(folder);
            m_folders.push_back(std::move(created));
            sizes.push_back(0);
        }
        folderOf[size_t(index)] = *place;
        ++sizes[*place];
    }

    // A counting sort: group sizes 2 and 3 give begins 0 and 2. Each `end` starts at its `begin`
    // and moves up as entries are placed, until it meets the next group.
    size_t position = 0;
    for (size_t folder = 0; folder < m_folders.size(); ++folder) {
        m_folders[folder].begin = m_folders[folder].end = position;
        position += sizes[folder];
    }
    m_order.resize(position);
    for (qsizetype index = 0; index < count; ++index) {
        if (folderOf[size_t(index)] != noFolder)
            m_order[m_folders[folderOf[size_t(index)]].end++] = index;
    }
}

void PathPresence::refresh(const PathAt &pathAt, qint64 now)
{
    // Stamps are taken before the entries are looked at. If a folder changes in between, the older
    // stamp is kept and the next refresh sees a difference; in the other order the change would go
    // unnoticed.
    std::vector<FolderStamp> stamps(m_folders.size());
    inRuns(qsizetype(m_folders.size()), folderRun, [&](qsizetype begin, qsizetype end) {
        for (qsizetype folder = begin; folder < end; ++folder)
            stamps[size_t(folder)] = folderStamp(m_folders[size_t(folder)].path);
    });

    std::vector<qsizetype> toLookAt;
    for (size_t index = 0; index < m_folders.size(); ++index) {
        const Folder &folder = m_folders[index];
        const bool changed = !folder.checked || !folder.settled || stamps[index] != folder.stamp;
        for (size_t position = folder.begin; position < folder.end; ++position) {
            const qsizetype entry = m_order[position];
            if (changed || m_entries[size_t(entry)].link || m_entries[size_t(entry)].folderName)
                toLookAt.push_back(entry);
        }
    }

    // Each path belongs to at most one folder and so is listed at most once; the tasks therefore
    // write to different entries and need no lock. `pathAt` is called from the pool's threads
    // here, and must allow calls at the same time.
    inRuns(qsizetype(toLookAt.size()), lookupRun, [&](qsizetype begin, qsizetype end) {
        for (qsizetype position = begin; position < end; ++position) {
            const qsizetype index = toLookAt[size_t(position)];
            const Lookup found = lookUp(QFile::encodeName(pathAt(index)));
            Entry &entry = m_entries[size_t(index)];
            entry.present = found.present;
            entry.link = found.link;
        }
    });
    m_lastLookups = qsizetype(toLookAt.size());

    // `now` was read before the stamps, so time spent on the lookups cannot make a fresh stamp
    // pass as settled.
    for (size_t index = 0; index < m_folders.size(); ++index) {
        Folder &folder = m_folders[index];
        folder.stamp = stamps[index];
        folder.settled = isSettled(stamps[index], now);
        folder.checked = true;
    }
}

qsizetype PathPresence::presentCount() const
{
    return std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &entry) { return entry.present; });
}

} // namespace ondrel::platform
