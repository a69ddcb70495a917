/*
 * Extracts codec, frame size and a quality label from FFmpeg's text output. parseTechnicalDetails
 * decodes the bytes, picks the first line with "Video:" and hands it to codecOf and resolutionOf.
 * The quality is derived from the resolution string, not from the line, so the resolution has to
 * be found first. A detail that cannot be read becomes "Unknown" without affecting the codec or
 * size found beside it.
 */
#include "TechnicalInfo.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

namespace ondrel::formats {
namespace {

const QString unknown = QStringLiteral("Unknown");
const QChar multiplicationSign(0x00D7);

bool isBlank(QChar character)
{
    // Tab is a control character outside the space separator category, so it needs its own test.
    return character == u'\t' || character.category() == QChar::Separator_Space;
}

QString trimmedOfBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString codecOf(const QString &line)
{
    const QString marker = QStringLiteral("Video: ");
    const qsizetype at = line.indexOf(marker);
    if (at < 0)
        return unknown;
    // "Video: h264 (High), yuv420p, 1920x1080" gives "h264 (High)": the text up to the first
    // comma, with surrounding blanks removed.
    const QStringList pieces = line.mid(at + marker.size()).split(u',', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return unknown;
    return trimmedOfBlanks(pieces.first());
}

QString resolutionOf(const QString &line)
{
    // Digits and word boundaries in the Unicode sense, as the frame size is read elsewhere too.
    static const QRegularExpression frameSize(QStringLiteral("\\b(\\d{3,5})x(\\d{3,5})\\b"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    if (!frameSize.isValid())
        return unknown;
    const QRegularExpressionMatch match = frameSize.match(line);
    if (!match.hasMatch())
        return unknown;
    return match.captured(1) + multiplicationSign + match.captured(2);
}

bool isDecimalInteger(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar character : text) {
        if (character < u'0' || character > u'9')
            return false;
    }
    return true;
}

QString qualityOf(const QString &resolution)
{
    // "1920×1080" yields "1080". "Unknown" has no multiplication sign, so the whole word becomes
    // the last piece and fails the digit test below. That test takes ASCII digits only, so a size
    // in other Unicode digits keeps its resolution but gets an unknown quality.
    const QStringList pieces = resolution.split(multiplicationSign, Qt::SkipEmptyParts);
    const QString height = pieces.isEmpty() ? QStringLiteral("0") : pieces.last();
    // The frame size has at most five digits, so the value always fits.
    if (!isDecimalInteger(height) || height.size() > 9)
        return unknown;
    const int value = height.toInt();
    // Each limit is a minimum, tested from the top: 1600 reads "1440p" and 1079 reads "720p".
    // Below 720 the height itself is the label, as in "480p".
    if (value >= 2160)
        return QStringLiteral("4K / 2160p");
    if (value >= 1440)
        return QStringLiteral("1440p");
    if (value >= 1080)
        return QStringLiteral("1080p");
    if (value >= 720)
        return QStringLiteral("720p");
    if (value >= 1)
        return QString::number(value) + u'p';
    return unknown;
}

} // namespace

std::optional<TechnicalDetails> parseTechnicalDetails(const QByteArray &ffmpegStandardError)
{
    // Stateless makes a multi-byte sequence cut off at the end count as an error instead of being
    // held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and assigning it to a QString runs the conversion. The error
    // test below means something only after that.
    const QString text = decoder.decode(ffmpegStandardError);
    if (decoder.hasError())
        return std::nullopt;

    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.contains(QStringLiteral("Video:")))
            continue;
        TechnicalDetails details;
        details.codec = codecOf(line);
        details.resolution = resolutionOf(line);
        details.quality = qualityOf(details.resolution);
        return details;
    }
    return std::nullopt;
}

} // namespace ondrel::formats
