/*
 * Searches for a fixed needle by testing its first and last code units at each start, and compares
 * the units between only where both match. indexIn() leaves needles under two units to Qt, takes
 * eight starts at a time where SSE2 is available, and finishes the remaining starts one by one.
 */
#include "TextFinder.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ondrel::platform {

TextFinder::TextFinder(QString needle)
    : m_needle(std::move(needle))
{
}

qsizetype TextFinder::indexIn(QStringView text, qsizetype from) const
{
    const qsizetype length = m_needle.size();
    if (from < 0)
        from = 0;
    // One unit, or none: Qt's own search already tests many units at once.
    if (length < 2 || from > text.size())
        return text.indexOf(m_needle, from);
    if (text.size() - from < length)
        return -1;

    const char16_t *units = text.utf16();
    const auto *needle = reinterpret_cast<const char16_t *>(m_needle.utf16());
    const char16_t first = needle[0];
    const char16_t last = needle[length - 1];
    // Zero for a two-unit needle: memcmp() then reports equality and the two end units decide
    // alone.
    const size_t middleBytes = size_t(length - 2) * sizeof(char16_t);
    // The last start where the whole needle still fits.
    const qsizetype lastStart = text.size() - length;
    qsizetype at = from;
#if defined(__SSE2__)
    constexpr qsizetype lanes = 8;
    const __m128i firsts = _mm_set1_epi16(short(first));
    const __m128i lasts = _mm_set1_epi16(short(last));
    // All eight starts must fit, which also keeps both loads inside the text. With 20 units and a
    // needle of 5, lastStart is 15, so the block at 8 still runs and its second load reads units
    // 12 to 19.
    for (; at + lanes - 1 <= lastStart; at += lanes) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at + length - 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi16(starts, firsts), _mm_cmpeq_epi16(ends, lasts));
        // Two bits a position, both set or both clear.
        for (unsigned mask = unsigned(_mm_movemask_epi8(both)); mask != 0; mask &= mask - 1, mask &= mask - 1) {
            // A match in lane 3 sets bits 6 and 7; the lowest set bit, 6, halves to 3. Taking low
            // bits first returns the leftmost match.
            const qsizetype candidate = at + std::countr_zero(mask) / 2;
            if (std::memcmp(units + candidate + 1, needle + 1, middleBytes) == 0)
                return candidate;
        }
    }
#endif
    for (; at <= lastStart; ++at) {
        if (units[at] == first && units[at + length - 1] == last
            && std::memcmp(units + at + 1, needle + 1, middleBytes) == 0)
            return at;
    }
    return -1;
}

} // namespace ondrel::platform
