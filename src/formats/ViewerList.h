#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace ondrel {

// A viewer account of the web library; a read-only account is a guest.
struct ViewerAccount {
    QString username;
    bool readOnly = false;

    QString id() const { return username; }
    friend bool operator==(const ViewerAccount &, const ViewerAccount &) = default;
};

namespace formats {

// The accounts of a "list-viewers" reply, in the reply's order, duplicates kept. None unless
// "ok" is the Boolean true (the shown list then stays as it is); a reply without a list of
// objects under "users" gives an empty list. An entry without a string "username" is skipped;
// "readOnly" counts only as a Boolean.
std::optional<QList<ViewerAccount>> parseViewerList(const QJsonObject &reply);

} // namespace formats
} // namespace ondrel
