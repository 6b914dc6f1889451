// Term search on x86-64: compare a block of positions at once for the term's first and last
// byte, and only where both agree compare the rest.
#include "TermSearchPaths.h"

#include <immintrin.h>

namespace journalviewer::termsearch {
namespace {

// Bytes equal to `c`, or with Fold and a letter `c`, equal to it in either case.
template <bool Fold> __m128i matches16(__m128i v, char c) {
    // Or-ing 0x20 maps A to Z onto a to z; it is kept to letters because it would also make '@'
    // equal '`'.
    if (Fold && isLower(c))
        return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(c));
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

// The target attribute lets this function use AVX2 in a build that does not enable it everywhere,
// so it may run only where the processor has AVX2.
template <bool Fold> __attribute__((target("avx2"))) __m256i matches32(__m256i v, char c) {
    if (Fold && isLower(c))
        return _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(c));
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

} // namespace

template <bool Fold> const char *findSse2(const char *p, const char *stop, std::string_view term) {
    const std::size_t n = term.size();
    while (p + 16 <= stop) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Lane i of b holds the byte where the term would end if it began at p + i; since p + 16
        // <= stop, the last byte loaded is at most end - 1.
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(matches16<Fold>(a, term.front()), matches16<Fold>(b, term.back()))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            // First and last bytes already agree, so only the n - 2 middle ones are compared (none
            // for n = 2); the lowest bit is taken first, so the first occurrence wins.
            if (sameFrom<Fold>(p + bit + 1, term.data() + 1, n - 2))
                return p + bit;
            mask &= mask - 1;
        }
        p += 16;
    }
    // Fewer than 16 starts remain; the portable loop finishes them.
    return findPortable<Fold>(p, stop, term);
}

template <bool Fold>
__attribute__((target("avx2"))) const char *findAvx2(const char *p, const char *stop,
                                                     std::string_view term) {
    const std::size_t n = term.size();
    while (p + 32 <= stop) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + n - 1));
        unsigned mask = unsigned(_mm256_movemask_epi8(
            _mm256_and_si256(matches32<Fold>(a, term.front()), matches32<Fold>(b, term.back()))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (sameFrom<Fold>(p + bit + 1, term.data() + 1, n - 2))
                return p + bit;
            mask &= mask - 1;
        }
        p += 32;
    }
    // Under 32 starts left: SSE2 takes blocks of 16, then the portable loop the rest.
    return findSse2<Fold>(p, stop, term);
}

// The templates are defined only here, so the four forms findTerm calls are instantiated
// explicitly.
template const char *findSse2<false>(const char *, const char *, std::string_view);
template const char *findSse2<true>(const char *, const char *, std::string_view);
template const char *findAvx2<false>(const char *, const char *, std::string_view);
template const char *findAvx2<true>(const char *, const char *, std::string_view);

} // namespace journalviewer::termsearch
