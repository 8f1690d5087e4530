#pragma once

#include <QStringView>

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finding the few characters a pass over a long text must act on (the marks of a remark, a
// bracket to turn round, a sign), comparing eight UTF-16 units at a time. The expressions of
// a large book are read and calculated several times over; a pass that looks at each
// character in turn costs five to eight instructions a character, this one one or two.

namespace QsCharScan {
#if defined(__SSE2__)
// The units of V that are one of Wanted or above Above, as a mask of byte pairs.
template <char16_t Above, size_t N>
Q_ALWAYS_INLINE __m128i Hits(__m128i V, const __m128i (&Wanted)[N])
{
    __m128i hit = _mm_cmpeq_epi16(V, Wanted[0]);
    for (size_t k = 1; k < N; ++k)
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(V, Wanted[k]));
    if constexpr (Above != 0xFFFF) {
        // A unit above Above leaves something after the saturating subtraction.
        const __m128i zero = _mm_setzero_si128();
        const __m128i left = _mm_subs_epu16(V, _mm_set1_epi16(short(Above)));
        hit = _mm_or_si128(hit, _mm_xor_si128(_mm_cmpeq_epi16(left, zero), _mm_cmpeq_epi16(zero, zero)));
    }
    return hit;
}
#endif
} // namespace QsCharScan

// The index of the first character at or after From that is one of Chars or, when Above is
// below 0xFFFF, above Above; -1 when there is none. From past the end answers -1.
template <char16_t Above = 0xFFFF, size_t N>
inline qsizetype IndexOfAnyChar(QStringView Text, qsizetype From, const char16_t (&Chars)[N])
{
    static_assert(N > 0);
    const char16_t *p = Text.utf16();
    const qsizetype size = Text.size();
    qsizetype i = From < 0 ? 0 : From;
#if defined(__SSE2__)
    __m128i wanted[N];
    for (size_t k = 0; k < N; ++k)
        wanted[k] = _mm_set1_epi16(short(Chars[k]));
    for (; i + 16 <= size; i += 16) {
        const __m128i a = QsCharScan::Hits<Above>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), wanted);
        const __m128i b = QsCharScan::Hits<Above>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 8)), wanted);
        if (const unsigned mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(a, b))))
            return i + __builtin_ctz(mask);
    }
#endif
    for (; i < size; ++i) {
        const char16_t ch = p[i];
        if (ch > Above)
            return i;
        for (size_t k = 0; k < N; ++k)
            if (ch == Chars[k])
                return i;
    }
    return -1;
}
