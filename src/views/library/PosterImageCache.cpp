/*
 * Finds decoded posters in one process-wide cache and fills it from disk. A caller builds a key
 * with Key::of(), asks cached(), and on a miss calls load(), which runs readPoster() on the pool
 * and stores the result when its watcher finishes. QCache has no locking, so lookups, inserts and
 * clear() belong on the main thread; readPoster() never touches the cache.
 */
#include "PosterImageCache.h"

#include "platform/Background.h"

#include <QCache>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

namespace ondrel {
namespace {

// About sixty posters of the largest kept size.
constexpr qsizetype cacheCostKiB = 192 * 1024;

QCache<QString, QImage> &images()
{
    static QCache<QString, QImage> cache(cacheCostKiB);
    return cache;
}

// Runs on the pool: a file that cannot be read gives none (nothing is cached for it, so the
// next appearance tries again); bytes that do not decode give a null image.
std::optional<QImage> readPoster(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QImage image = QImage::fromData(bytes);
    // Shrinks to fit both limits with the proportions kept: 1500 × 1500 becomes 750 × 750. A null
    // image has width and height 0 and passes through unscaled.
    if (image.width() > PosterImageCache::maximumWidth || image.height() > PosterImageCache::maximumHeight)
        image = image.scaled(PosterImageCache::maximumWidth, PosterImageCache::maximumHeight, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

} // namespace

PosterImageCache::Key PosterImageCache::Key::of(const QString &path, int revision)
{
    const QFileInfo info(path);
    // A missing file gets size -1, which sets it apart from an empty one with size 0.
    return {path, revision, info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0,
            info.exists() ? info.size() : -1};
}

QString PosterImageCache::Key::text() const
{
    // The line breaks keep neighbouring numbers apart: revision 1 with time 23 and revision 12
    // with time 3 give different texts.
    return QStringLiteral("%1\n%2\n%3\n%4").arg(path).arg(revision).arg(modifiedMs).arg(size);
}

std::optional<QImage> PosterImageCache::cached(const Key &key)
{
    // The cache keeps ownership of the object and may evict it at a later insert, so a copy is
    // handed out; it shares the pixels.
    if (const QImage *image = images().object(key.text()))
        return *image;
    return std::nullopt;
}

void PosterImageCache::load(const Key &key, QObject *context, std::function<void(const QImage &)> done)
{
    using Result = std::optional<QImage>;
    auto *watcher = new QFutureWatcher<Result>(context);
    // Connected before setFuture(), so a quick read cannot finish unnoticed. The watcher is a
    // child of `context` and goes with it, and then neither the insert nor `done` happens.
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, watcher,
                     [watcher, cacheKey = key.text(), done = std::move(done)] {
                         watcher->deleteLater();
                         const Result image = watcher->result();
                         // For an unreadable file `done` is not called at all.
                         if (!image)
                             return;
                         // The cost is in KiB, like the cache's limit: 750 × 1080 at 4 bytes a
                         // pixel costs 3164. The minimum of 1 makes a null image count too. The
                         // cache takes ownership of the new QImage.
                         images().insert(cacheKey, new QImage(*image), qMax<qsizetype>(1, image->sizeInBytes() / 1024));
                         done(*image);
                     });
    watcher->setFuture(QtConcurrent::run(platform::utilityPool(), readPoster, key.path));
}

void PosterImageCache::clear()
{
    images().clear();
}

} // namespace ondrel
