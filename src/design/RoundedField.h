#pragma once

#include <QLineEdit>

namespace ondrel::design {

// A one-line text field with the rounded border of the palette, the accent when it has the
// focus. A secure field hides what is typed and lets none of it be copied out.
QLineEdit *roundedField(const QString &placeholder, QWidget *parent = nullptr);
// That look on a field or a text area made elsewhere.
void applyRoundedFieldLook(QWidget *field);
QLineEdit *secureField(const QString &placeholder, QWidget *parent = nullptr);

} // namespace ondrel::design
