#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace ondrel::formats {

// The backend's "cache/scan-status.json", as the application reads it. Every member is
// optional; a member of the wrong type takes its default.
struct ScanStatus {
    bool scanning = false;
    QString phase = QStringLiteral("idle");
    int discovered = 0;
    int processed = 0;
    int total = 0;
    QString currentFile;
    std::optional<double> startedAt;   // seconds since 1970
    std::optional<double> completedAt;
    int added = 0;
    int updated = 0;
    int unchanged = 0;
    int removed = 0;
    QStringList unavailableRoots;
    std::optional<QString> lastError;

    friend bool operator==(const ScanStatus &, const ScanStatus &) = default;
};

// None when the bytes are not JSON or their top level is not an object.
std::optional<ScanStatus> parseScanStatus(const QByteArray &bytes);

// "Elapsed 2m 5s", "Elapsed 45s", or empty without a start time. A running scan is measured
// up to nowSeconds (seconds since 1970).
QString scanElapsedText(const ScanStatus &status, double nowSeconds);

// What the phase makes of the scan card; a value left empty keeps what is shown.
struct ScanPhaseTexts {
    std::optional<double> progress;           // 0 to 1
    std::optional<QString> progressText;
    std::optional<QString> completionSummary;
    bool progressIsServerLine = false;        // the progress text is the server line too

    friend bool operator==(const ScanPhaseTexts &, const ScanPhaseTexts &) = default;
};
ScanPhaseTexts scanPhaseTexts(const ScanStatus &status);

} // namespace ondrel::formats
