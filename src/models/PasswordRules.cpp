/*
 * Counts a text's characters by stepping through its grapheme boundaries.
 */
#include "PasswordRules.h"

#include <QTextBoundaryFinder>

namespace ondrel {

qsizetype userPerceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The start is not counted, only each boundary after it: "ab" gives 2, an empty text 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace ondrel
