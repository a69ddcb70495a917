#pragma once

#include <QByteArray>
#include <QString>

namespace ondrel::formats {

// The file holds the running transcodes and the last attempt; a larger one is not the backend's.
inline constexpr qint64 transcodeStatusSizeLimit = qint64(1) << 20;

// One line on what the backend transcodes now, from its "transcode-status.json": the first
// running stream ("Heat · Medium · 4 Mbps · x264"), the count of running transcodes, or the
// most recent attempt; "Idle" when none of these is there or the bytes are not a JSON object.
QString transcodeStatusText(const QByteArray &bytes);

} // namespace ondrel::formats
