#include "LoginItem.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace ondrel::platform {
namespace {

// An Exec argument as the Desktop Entry rules want it: "%" doubled (field codes), the whole
// argument in double quotes when it holds a reserved character, with '"', '`', '$' and '\'
// escaped inside the quotes.
QString quotedExecArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString text = argument;
    text.replace(u'%', QStringLiteral("%%"));
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return reserved.contains(c); }))
        return text;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : std::as_const(text)) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// The escapes of every string value, applied on top of the Exec quoting.
QString escapedStringValue(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

QString LoginItem::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/ondrel.desktop");
}

bool LoginItem::isRegistered()
{
    QFile entry(entryPath());
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!entry.atEnd()) {
        const QByteArray line = entry.readLine().trimmed();
        if (line.startsWith("Hidden") && line.mid(6).trimmed().startsWith('=')
            && line.mid(line.indexOf('=') + 1).trimmed() == "true")
            return false;
    }
    return true;
}

QByteArray LoginItem::entryContent(const QString &executablePath)
{
    const QString exec = escapedStringValue(quotedExecArgument(executablePath));
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Ondrel\n"
           "Exec=" + exec.toUtf8() + "\n"
           "Icon=ondrel\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::optional<QString> LoginItem::registerExecutable(const QString &executablePath)
{
    const QString path = entryPath();
    // A folder that cannot be made shows up as the write's own error.
    QDir().mkpath(QFileInfo(path).path());
    return writeFileAtomically(path, entryContent(executablePath));
}

std::optional<QString> LoginItem::unregister()
{
    const QFileInfo info(entryPath());
    // A dangling link is still an entry to remove.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    QFile entry(info.filePath());
    if (!entry.remove())
        return entry.errorString();
    return std::nullopt;
}

} // namespace ondrel::platform
