#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace ondrel::formats {

// How much of the end of a log file is read: the logs grow forever, and 80 lines fit well.
inline constexpr qint64 logReadWindowBytes = 256 * 1024;

// The last 80 lines of the bytes read from the end of a log, decoded as UTF-8 with stray bytes
// shown as replacement characters. Lines end at a line feed; a carriage return and line feed
// together do not end one. A text ending with a line feed has an empty last line, which counts.
// When the bytes begin inside a line (the window cut it), that partial line is left out.
QString logTail(QByteArrayView bytes, bool startsInsideLine = false);

// The non-empty tails, one blank line apart, or "No recent log output.".
QString joinedLogTails(const QStringList &tails);

} // namespace ondrel::formats
