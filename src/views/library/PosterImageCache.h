#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace ondrel {

// Poster images of the artwork cache, read and decoded off the main thread and kept by file
// (path, modification time, size) and the state's change counter, which every poster replacement
// or removal moves on: reopening a sheet shows its poster at once, a changed file is read afresh.
class PosterImageCache {
public:
    struct Key {
        QString path;
        int revision = 0;
        qint64 modifiedMs = 0;
        qint64 size = -1;

        // The key of the file as it is now.
        static Key of(const QString &path, int revision);
        QString text() const;
        friend bool operator==(const Key &, const Key &) = default;
    };

    // The decoded image when it is cached; a null image when the file was read and did not decode.
    static std::optional<QImage> cached(const Key &key);
    // Reads and decodes the file on the utility pool, then calls `done` on the main thread
    // unless `context` is gone by then. The result is cached, also when it is a null image.
    static void load(const Key &key, QObject *context, std::function<void(const QImage &)> done);
    static void clear();

    // Images are kept no larger than this (three times the largest poster the sheet shows).
    static constexpr int maximumWidth = 750;
    static constexpr int maximumHeight = 1080;
};

} // namespace ondrel
