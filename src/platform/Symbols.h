#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QRectF;

namespace ondrel::platform {

// The symbols the screens name ("checkmark.circle.fill", …) are glyphs of the Material Icons
// font (Debian's fonts-material-design-icons-iconfont), so they look the same on every desktop.
struct SymbolGlyph {
    const char *name;         // the name the screens use
    const char *materialName; // the glyph's name in the font's codepoint list
    char32_t codepoint;
};

// Every symbol of the table, in table order.
const QList<SymbolGlyph> &symbolTable();
QStringList symbolNames();
std::optional<char32_t> symbolCodepoint(QStringView name);
// The glyph as text in the symbol font; empty for an unknown name.
QString symbolText(QStringView name);

// Loads the font file when it is installed; called by loadApplicationFonts().
void loadSymbolFont();
// The font file that was loaded, or empty (then fontconfig's "Material Icons", if any, is used).
QString symbolFontFile();
QFont symbolFont(int pixelSize);

// Draws the symbol centred in the rectangle, sized to its height.
void paintSymbol(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color);
QPixmap symbolPixmap(QStringView name, int pixelSize, const QColor &color, qreal devicePixelRatio = 1.0);

} // namespace ondrel::platform
