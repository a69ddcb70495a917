#pragma once

#include "formats/ViewerList.h"

#include <QList>
#include <QStringList>
#include <QtTest>

#include <optional>

using Accounts = QList<ondrel::ViewerAccount>;
Q_DECLARE_METATYPE(std::optional<Accounts>)

namespace ondrel {

// "none", or the accounts as "[ann, bo (guest)]", in failure messages.
inline char *toString(const std::optional<Accounts> &accounts)
{
    if (!accounts)
        return qstrdup("none");
    QStringList names;
    for (const ViewerAccount &account : *accounts)
        names << (account.readOnly ? account.username + QStringLiteral(" (guest)") : account.username);
    return qstrdup(qPrintable(u'[' + names.join(QStringLiteral(", ")) + u']'));
}

} // namespace ondrel
