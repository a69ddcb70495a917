#pragma once

#include <QString>
#include <QStringView>

namespace ondrel::platform {

// Finds one piece of text in long UTF-16 texts, many times over: exact, code unit by code unit,
// as QStringView::indexOf with case sensitivity. Eight positions are tested at once, by their
// first and last code units, so that text with common letters is passed over as fast as text
// without them.
class TextFinder {
public:
    explicit TextFinder(QString needle);

    // Where the needle next starts at or after `from`, or -1.
    qsizetype indexIn(QStringView text, qsizetype from = 0) const;

    const QString &needle() const { return m_needle; }

private:
    QString m_needle;
};

} // namespace ondrel::platform
