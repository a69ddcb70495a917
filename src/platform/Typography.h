#pragma once

#include <QFont>
#include <QString>

namespace ondrel::platform {

// The text styles of the screens, with their sizes in device-independent pixels.
enum class TextStyle { largeTitle, title, title2, title3, headline, body, callout, subheadline, footnote, caption, caption2 };

// The standard design is the system sans; the rounded design is Quicksand when it is installed.
enum class FontDesign { standard, rounded, monospaced };

// Loads the rounded font and the symbol font from the system's font folders into the
// application. Safe to call more than once; a missing font leaves the system sans in its place.
void loadApplicationFonts();

// The font of a text style (headline is semibold, every other style regular).
QFont font(TextStyle style, FontDesign design = FontDesign::standard);
// A font of an explicit size and weight. Rounded text of 11 pixels or less is at least medium.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::standard);

int pixelSize(TextStyle style);
// The family of the rounded design; the system sans when no rounded font is available.
QString roundedFamily();
// Where a font file of the system's font folders is, or empty.
QString systemFontFile(const QString &relativePath);

} // namespace ondrel::platform
