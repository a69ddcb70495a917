#include "ApplicationIcon.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace ondrel {

QIcon applicationIcon()
{
    const QString name = QStringLiteral("ondrel");
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    QIcon icon;
    const QString themeFolder = platform::Paths::iconThemeFolder();
    if (themeFolder.isEmpty())
        return icon;
    const QDir theme(themeFolder);
    for (const QString &sizeFolder : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file = theme.filePath(sizeFolder + QStringLiteral("/apps/ondrel.png"));
        // With its size given the icon reads each file only when that size is drawn.
        if (QFileInfo::exists(file))
            icon.addFile(file, QImageReader(file).size());
    }
    return icon;
}

} // namespace ondrel
