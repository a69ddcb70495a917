#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ondrel::formats {

// A movie file's video codec, frame size ("1920×1080") and quality label ("1080p"), each
// "Unknown" when FFmpeg's description does not tell.
struct TechnicalDetails {
    QString codec;
    QString resolution;
    QString quality;

    friend bool operator==(const TechnicalDetails &, const TechnicalDetails &) = default;
};

// Reads what "ffmpeg -hide_banner -i FILE" writes to standard error: the first line holding
// "Video:" describes the file. None when the text is not UTF-8 or has no such line.
std::optional<TechnicalDetails> parseTechnicalDetails(const QByteArray &ffmpegStandardError);

} // namespace ondrel::formats
