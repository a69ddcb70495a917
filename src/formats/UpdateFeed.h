#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ondrel::formats {

// A feed reply is one small object; a larger body is not read further and counts as invalid.
inline constexpr qint64 feedReplySizeLimit = qint64(1) << 20;

// The longest version the Settings line shows.
inline constexpr qsizetype releasedVersionMaxLength = 64;

// The newest released version a release feed names: the "version" string of the JSON object
// in the reply body. None for an empty or oversized body, a body that is not a JSON object, or
// a "version" that is missing, not a string, longer than the maximum, empty, or holds anything
// but ASCII letters, digits, '.', '-', '+' and '_'. Other members are ignored.
std::optional<QString> releasedVersion(const QByteArray &body);

// The update status line for a feed reply. Versions are compared as whole strings, with no
// ordering: any difference, an older release included, is reported as available.
QString updateStatusForReply(const QByteArray &body, const QString &runningVersion);

} // namespace ondrel::formats
