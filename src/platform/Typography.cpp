/*
 * Finds fonts by probing the system's font folders, loads them into the application once, and
 * builds every QFont from the result. The family names found are kept in two function-local
 * strings, one for the medium face and one for the rest, which the later lookups read.
 * systemFont() and roundedFamily() start the loading themselves, so callers need no set-up call.
 * font() only maps a text style to a size and weight and hands them to systemFont().
 */
#include "Typography.h"

#include "Symbols.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStandardPaths>

namespace ondrel::platform {
namespace {

// Debian's fonts-quicksand.
const char *const roundedFontFiles[] = {
    "truetype/quicksand/Quicksand-Regular.ttf",
    "truetype/quicksand/Quicksand-Medium.ttf",
    "truetype/quicksand/Quicksand-Bold.ttf",
    "truetype/quicksand/Quicksand-Light.ttf",
};
const QString roundedFontFamily = QStringLiteral("Quicksand");
// Rounded text up to this size is set in the medium face.
constexpr int largestThinRoundedSize = 11;

QString &loadedRoundedFamily()
{
    static QString family;
    return family;
}

// Quicksand's medium weight comes as a family of its own.
QString &loadedRoundedMediumFamily()
{
    static QString family;
    return family;
}

QString addFont(const QString &relativePath)
{
    const QString path = systemFontFile(relativePath);
    if (path.isEmpty())
        return {};
    const int id = QFontDatabase::addApplicationFont(path);
    // A file Qt cannot load gets the id -1, which has no families, so a broken font ends up as the
    // same empty string as an absent one.
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

QString systemFontFile(const QString &relativePath)
{
    // The order is the precedence: the standard data locations come first, /usr/share last, and
    // the first regular file found wins.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    folders << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    for (const QString &folder : folders) {
        const QString path = folder + QStringLiteral("/fonts/") + relativePath;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void loadApplicationFonts()
{
    static bool loaded = false;
    if (loaded || !QGuiApplication::instance())
        return;
    // Set only once an application object exists, so a call made too early does not use up the
    // single attempt. A font that is missing now is not looked for again in this process.
    loaded = true;
    for (const char *file : roundedFontFiles) {
        const QString family = addFont(QString::fromLatin1(file));
        if (family.isEmpty())
            continue;
        // The medium face is kept apart, so it can never become the general family. Among the
        // others the first that loads wins, which is Regular when it is installed.
        if (QByteArray(file).contains("-Medium"))
            loadedRoundedMediumFamily() = family;
        else if (loadedRoundedFamily().isEmpty())
            loadedRoundedFamily() = family;
    }
    // Installed but in a folder of its own: fontconfig still knows it.
    if (loadedRoundedFamily().isEmpty() && QFontDatabase::hasFamily(roundedFontFamily))
        loadedRoundedFamily() = roundedFontFamily;
    loadSymbolFont();
}

QString roundedFamily()
{
    loadApplicationFonts();
    if (!loadedRoundedFamily().isEmpty())
        return loadedRoundedFamily();
    return QGuiApplication::font().family();
}

int pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return 26;
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::headline:
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::footnote:
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    return 13;
}

QFont systemFont(int size, QFont::Weight weight, FontDesign design)
{
    loadApplicationFonts();
    QFont font = QGuiApplication::font();
    switch (design) {
    case FontDesign::standard:
        break;
    case FontDesign::rounded:
        // Quicksand's regular strokes are too thin to read at caption sizes.
        if (size <= largestThinRoundedSize && weight < QFont::Medium)
            weight = QFont::Medium;
        // At size 11 a Normal weight has just been raised to Medium, so the medium family leads;
        // at size 12 Normal stays and the general family leads. DemiBold and heavier skip the
        // medium family too. The families after the first serve characters it lacks.
        if (weight >= QFont::Medium && weight < QFont::DemiBold && !loadedRoundedMediumFamily().isEmpty())
            font.setFamilies({loadedRoundedMediumFamily(), roundedFamily(), QGuiApplication::font().family()});
        else
            font.setFamilies({roundedFamily(), QGuiApplication::font().family()});
        break;
    case FontDesign::monospaced:
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    }
    // Size and weight come after the switch because the monospaced case replaces the whole font.
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

QFont font(TextStyle style, FontDesign design)
{
    return systemFont(pixelSize(style), style == TextStyle::headline ? QFont::DemiBold : QFont::Normal, design);
}

} // namespace ondrel::platform
