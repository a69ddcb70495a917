/*
 * Cuts decoded log text down to its last lines by scanning for line ends from the back, and joins
 * several such tails for display.
 */
#include "LogTail.h"

namespace ondrel::formats {
namespace {

constexpr int tailLines = 80;

bool endsLineAt(const QString &text, qsizetype index)
{
    return text.at(index) == u'\n' && (index == 0 || text.at(index - 1) != u'\r');
}

} // namespace

QString logTail(QByteArrayView bytes, bool startsInsideLine)
{
    // A character cut by the window's start decodes to replacement characters, which go away with
    // the partial line.
    QString text = QString::fromUtf8(bytes);
    if (startsInsideLine) {
        // Without a line end the loop removes nothing, so a single overlong line is still shown.
        for (qsizetype index = 0; index < text.size(); ++index) {
            if (endsLineAt(text, index)) {
                text.remove(0, index + 1);
                break;
            }
        }
    }
    // The last 80 lines begin after the 80th line end counted from the back.
    int lineEnds = 0;
    for (qsizetype index = text.size() - 1; index >= 0; --index) {
        if (endsLineAt(text, index) && ++lineEnds == tailLines)
            return text.mid(index + 1);
    }
    return text;
}

QString joinedLogTails(const QStringList &tails)
{
    QStringList shown;
    for (const QString &tail : tails) {
        if (!tail.isEmpty())
            shown << tail;
    }
    return shown.isEmpty() ? QStringLiteral("No recent log output.") : shown.join(QStringLiteral("\n\n"));
}

} // namespace ondrel::formats
