#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ondrel::formats {

// The newest released version a release feed names: the "version" string of the JSON object
// in the reply body. None for an empty body, a body that is not a JSON object, or a "version"
// that is missing or not a string. Other members are ignored.
std::optional<QString> releasedVersion(const QByteArray &body);

// The update status line for a feed reply. Versions are compared as whole strings, with no
// ordering: any difference, an older release included, is reported as available.
QString updateStatusForReply(const QByteArray &body, const QString &runningVersion);

} // namespace ondrel::formats
