/*
 * Maps the screens' symbol names to glyphs of an icon font and draws them as text. A name passes
 * through symbolCodepoint() and symbolText() to become a string, which paintSymbol() draws in the
 * font from symbolFont(); symbolPixmap() does the same onto a transparent image. The font file is
 * loaded on first need, and its path and family are kept in function-local statics that the later
 * calls read.
 */
#include "Symbols.h"

#include "Typography.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

namespace ondrel::platform {
namespace {

const QString symbolFontRelativePath =
    QStringLiteral("truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
const QString symbolFontFamily = QStringLiteral("Material Icons");

QString &loadedFile()
{
    static QString file;
    return file;
}

QString &loadedFamily()
{
    // Starts as the default family name, so symbolFont() has something to ask for when no file was
    // loaded; loadSymbolFont() replaces it with the name Qt reports for the file.
    static QString family = symbolFontFamily;
    return family;
}

} // namespace

// Names are unique but glyphs are not: "person.crop.circle" and "person.crop.circle.fill" share
// 0xe853, so a codepoint cannot be turned back into one name.
const QList<SymbolGlyph> &symbolTable()
{
    // Codepoints from the font's list (scss/_variables.scss of the package).
    static const QList<SymbolGlyph> table = {
        {"play.rectangle", "slideshow", 0xe41b},
        {"play.rectangle.fill", "smart_display", 0xf06a},
        {"play.rectangle.on.rectangle", "video_library", 0xe04a},
        {"play.circle.fill", "play_circle_filled", 0xe038},
        {"folder", "folder_open", 0xe2c8},
        {"folder.fill", "folder", 0xe2c7},
        {"folder.badge.plus", "create_new_folder", 0xe2cc},
        {"externaldrive", "storage", 0xe1db},
        {"externaldrive.badge.exclamationmark", "sd_card_alert", 0xf057},
        {"externaldrive.fill.badge.checkmark", "sd_storage", 0xe1c2},
        {"person.2", "group", 0xe7ef},
        {"person.2.slash", "group_off", 0xe747},
        {"person.crop.circle", "account_circle", 0xe853},
        {"person.crop.circle.fill", "account_circle", 0xe853},
        {"person.crop.circle.badge.checkmark", "how_to_reg", 0xe174},
        {"network", "lan", 0xeb2f},
        {"network.badge.shield.half.filled", "vpn_lock", 0xe62f},
        {"gearshape", "settings", 0xe8b8},
        {"gearshape.2", "miscellaneous_services", 0xf10c},
        {"stethoscope", "monitor_heart", 0xeaa2},
        {"checkmark", "check", 0xe5ca},
        {"checkmark.circle", "check_circle_outline", 0xe92d},
        {"checkmark.circle.fill", "check_circle", 0xe86c},
        {"checkmark.seal.fill", "verified", 0xef76},
        {"checkmark.shield", "verified_user", 0xe8e8},
        {"power", "power_settings_new", 0xe8ac},
        {"film", "movie", 0xe02c},
        {"film.stack", "local_movies", 0xe54d},
        {"wifi", "wifi", 0xe63e},
        {"lock.shield", "security", 0xe32a},
        {"checklist", "checklist", 0xe6b1},
        {"exclamationmark.triangle.fill", "warning", 0xe002},
        {"exclamationmark.triangle", "warning_amber", 0xf083},
        {"xmark.circle", "highlight_off", 0xe888},
        {"xmark.circle.fill", "cancel", 0xe5c9},
        {"ellipsis.circle", "pending", 0xef64},
        {"bolt.horizontal.circle", "offline_bolt", 0xe932},
        {"server.rack", "dns", 0xe875},
        {"iphone.and.arrow.forward", "mobile_screen_share", 0xe0e7},
        {"info.circle", "info_outline", 0xe88f},
        {"chevron.right", "chevron_right", 0xe5cc},
        {"arrow.down.circle", "arrow_circle_down", 0xf181},
        {"arrow.clockwise", "refresh", 0xe5d5},
        {"circle", "radio_button_unchecked", 0xe836},
        {"magnifyingglass", "search", 0xe8b6},
        {"trash", "delete_outline", 0xe92e},
    };
    return table;
}

QStringList symbolNames()
{
    QStringList names;
    for (const SymbolGlyph &glyph : symbolTable())
        names << QString::fromLatin1(glyph.name);
    return names;
}

// Scans the table in order and compares exactly, with case; an unlisted name gives no value, which
// symbolText() turns into an empty string.
std::optional<char32_t> symbolCodepoint(QStringView name)
{
    for (const SymbolGlyph &glyph : symbolTable()) {
        if (name == QLatin1StringView(glyph.name))
            return glyph.codepoint;
    }
    return std::nullopt;
}

QString symbolText(QStringView name)
{
    const std::optional<char32_t> codepoint = symbolCodepoint(name);
    if (!codepoint)
        return {};
    // The codepoints in the table all fit in one UTF-16 unit, so "folder" becomes a string of
    // length 1 holding 0xe2c8.
    return QString::fromUcs4(&*codepoint, 1);
}

void loadSymbolFont()
{
    static bool loaded = false;
    // A call made before the application object exists leaves the flag unset, so a later call can
    // still load the font.
    if (loaded || !QGuiApplication::instance())
        return;
    // Set before the attempt, so a missing or unreadable font file is looked for once and not on
    // every draw.
    loaded = true;
    const QString path = systemFontFile(symbolFontRelativePath);
    if (path.isEmpty())
        return;
    // A file that cannot be loaded gives the id -1, for which the family list is empty, so the
    // check below covers that failure as well.
    const QStringList families = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(path));
    if (families.isEmpty())
        return;
    loadedFile() = path;
    loadedFamily() = families.first();
}

QString symbolFontFile()
{
    loadSymbolFont();
    return loadedFile();
}

QFont symbolFont(int pixelSize)
{
    loadSymbolFont();
    QFont font(loadedFamily());
    font.setPixelSize(pixelSize);
    // Keeps Qt from taking a glyph the icon font lacks from some other font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paintSymbol(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color)
{
    const QString text = symbolText(name);
    if (text.isEmpty())
        return;
    painter.save();
    // The shorter side sets the size, so the glyph's em square fits both ways: 20 by 16.4 gives 16
    // pixels. The lower bound of 1 is for empty rectangles, since setPixelSize() needs a value
    // above zero.
    painter.setFont(symbolFont(qMax(1, qRound(qMin(rect.width(), rect.height())))));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

QPixmap symbolPixmap(QStringView name, int pixelSize, const QColor &color, qreal devicePixelRatio)
{
    // Allocated in device pixels but painted in logical ones: size 16 at ratio 1.5 makes a 24 by
    // 24 image, while the painter below still works in a 16 by 16 square. An unknown name leaves
    // it fully transparent.
    QPixmap pixmap(QSize(pixelSize, pixelSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintSymbol(painter, QRectF(0, 0, pixelSize, pixelSize), name, color);
    return pixmap;
}

} // namespace ondrel::platform
