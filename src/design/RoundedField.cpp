/*
 * Styles text fields from the current palette and makes ready fields with that look, the password
 * field being a rounded field with another echo mode. The colours are written into a style sheet
 * when the look is applied, so a field needs applyRoundedFieldLook() again to follow a palette
 * change.
 */
#include "RoundedField.h"

#include "OndrelPalette.h"
#include "platform/Typography.h"

namespace ondrel::design {

void applyRoundedFieldLook(QWidget *field)
{
    const OndrelPalette &palette = OndrelPalette::current();
    // Selected text as everywhere else: on the accent, in the colour that reads there.
    const QColor selectedText = palette.widgetPalette().color(QPalette::HighlightedText);
    field->setFont(platform::font(platform::TextStyle::body, platform::FontDesign::rounded));
    // %4, the accent, serves both the selection background and the focused border. name() gives
    // #rrggbb, so a colour's alpha is not carried over.
    field->setStyleSheet(QStringLiteral("QLineEdit, QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 6px; padding: 4px 7px;"
                                        " selection-background-color: %4; selection-color: %5; }"
                                        "QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid %4; }")
                             .arg(palette.paper.name(), palette.text().primary.name(), palette.line.name(),
                                  palette.accent.name(), selectedText.name()));
}

QLineEdit *roundedField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    // The placeholder disappears once there is text; the accessible name keeps saying what the
    // field is for.
    field->setAccessibleName(placeholder);
    applyRoundedFieldLook(field);
    return field;
}

QLineEdit *secureField(const QString &placeholder, QWidget *parent)
{
    QLineEdit *field = roundedField(placeholder, parent);
    // Password mode already refuses copying and dragging the text out.
    field->setEchoMode(QLineEdit::Password);
    return field;
}

} // namespace ondrel::design
