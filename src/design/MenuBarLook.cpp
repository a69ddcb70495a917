/*
 * Writes a palette's colours into one style sheet covering menu bars and menus alike, then applies
 * sheet, widget palette and font to each widget. Both entry points use the same sheet, so a
 * separate pop-up matches the drop-down menus. The colours end up as plain text in the sheet, so
 * it does not follow later palette changes by itself.
 */
#include "MenuBarLook.h"

#include "platform/Typography.h"

#include <QMenu>
#include <QMenuBar>

namespace ondrel::design {
namespace {

QString css(const QColor &color)
{
    // The alpha is written as a fraction with three fixed decimals, 0.9 as 0.900, so a tiny value
    // never turns into exponent notation.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

// Style sheets rather than the palette alone: desktop styles draw menu bars in their own colours.
QString styleSheet(const OndrelPalette &palette)
{
    const QColor disabled = palette.semantic().tertiaryLabel;
    // The colours are matched to %1 to %6 by position, and several places are used more than once:
    // %2, the ink, serves both bar and menus. Reordering the arguments recolours unrelated rules.
    return QStringLiteral("QMenuBar { background: %1; color: %2; border: none; padding: 2px 8px 0 8px; }"
                          "QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 7px; }"
                          "QMenuBar::item:selected, QMenuBar::item:pressed { background: %3; }"
                          "QMenu { background: %4; color: %2; border: 1px solid %5; padding: 5px; }"
                          "QMenu::item { background: transparent; padding: 5px 26px 5px 12px; border-radius: 7px; }"
                          "QMenu::item:selected { background: %3; }"
                          "QMenu::item:disabled { color: %6; }"
                          "QMenu::separator { height: 1px; background: %5; margin: 4px 8px; }")
        .arg(css(palette.wood), css(palette.ink), css(withOpacity(palette.highlight, 0.9)), css(palette.paper),
             css(palette.line), css(disabled));
}

} // namespace

void applyMenuLook(QMenu &menu, const OndrelPalette &palette)
{
    menu.setStyleSheet(styleSheet(palette));
    menu.setPalette(palette.widgetPalette());
    menu.setFont(platform::font(platform::TextStyle::body, platform::FontDesign::rounded));
}

void applyMenuBarLook(QMenuBar &menuBar, const OndrelPalette &palette)
{
    const QFont font = platform::font(platform::TextStyle::body, platform::FontDesign::rounded);
    const QPalette colours = palette.widgetPalette();
    const QString sheet = styleSheet(palette);
    menuBar.setStyleSheet(sheet);
    menuBar.setPalette(colours);
    menuBar.setFont(font);
    // Drop-down menus are windows of their own: they inherit neither font nor palette.
    for (QMenu *menu : menuBar.findChildren<QMenu *>()) {
        // The search is recursive but finds just the menus that exist now; one added to the bar
        // afterwards needs another call.
        menu->setStyleSheet(sheet);
        menu->setPalette(colours);
        menu->setFont(font);
    }
}

} // namespace ondrel::design
