// Term search: compare a block of positions at once for the term's first and last byte,
// and only where both agree compare the rest.
#include "TermSearch.h"

#include <atomic>
#include <cstring>

#include <immintrin.h>

namespace journalviewer {
namespace {

std::atomic<bool> vectorAllowed{true};

bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

template <bool Fold> bool sameFrom(const char *p, const char *term, std::size_t n) {
    if constexpr (!Fold) {
        return std::memcmp(p, term, n) == 0;
    } else {
        for (std::size_t i = 0; i < n; ++i)
            if (foldAsciiCase(p[i]) != term[i])
                return false;
        return true;
    }
}

// `stop` is one past the last position where the term may begin.
template <bool Fold>
const char *findScalar(const char *p, const char *stop, std::string_view term) {
    const char first = term.front();
    const std::size_t n = term.size();
    if constexpr (!Fold) {
        while (p < stop) {
            const void *hit = std::memchr(p, first, std::size_t(stop - p));
            if (!hit)
                return nullptr;
            p = static_cast<const char *>(hit);
            if (std::memcmp(p + 1, term.data() + 1, n - 1) == 0)
                return p;
            ++p;
        }
    } else {
        for (; p < stop; ++p)
            if (foldAsciiCase(*p) == first && sameFrom<true>(p + 1, term.data() + 1, n - 1))
                return p;
    }
    return nullptr;
}

// Bytes equal to `c`, or with Fold and a letter `c`, equal to it in either case.
template <bool Fold> __m128i matches16(__m128i v, char c) {
    if (Fold && isLower(c))
        return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(c));
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}

template <bool Fold>
__attribute__((target("avx2"))) __m256i matches32(__m256i v, char c) {
    if (Fold && isLower(c))
        return _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(c));
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

template <bool Fold>
const char *findSse2(const char *p, const char *stop, std::string_view term) {
    const std::size_t n = term.size();
    while (p + 16 <= stop) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(matches16<Fold>(a, term.front()), matches16<Fold>(b, term.back()))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (sameFrom<Fold>(p + bit + 1, term.data() + 1, n - 2))
                return p + bit;
            mask &= mask - 1;
        }
        p += 16;
    }
    return findScalar<Fold>(p, stop, term);
}

template <bool Fold>
__attribute__((target("avx2"))) const char *findAvx2(const char *p, const char *stop,
                                                     std::string_view term) {
    const std::size_t n = term.size();
    while (p + 32 <= stop) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + n - 1));
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(
            matches32<Fold>(a, term.front()), matches32<Fold>(b, term.back()))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (sameFrom<Fold>(p + bit + 1, term.data() + 1, n - 2))
                return p + bit;
            mask &= mask - 1;
        }
        p += 32;
    }
    return findSse2<Fold>(p, stop, term);
}

bool hasAvx2() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

} // namespace

void setVectorPathsAllowed(bool allowed) {
    vectorAllowed = allowed;
}

bool vectorPathsAllowed() {
    return vectorAllowed && hasAvx2();
}

const char *findTerm(const char *begin, const char *end, std::string_view term, bool foldCase) {
    const std::size_t n = term.size();
    if (n == 0 || end - begin < std::ptrdiff_t(n))
        return nullptr;
    const char *stop = end - n + 1;
    if (foldCase) {
        if (n == 1)
            return findScalar<true>(begin, stop, term);
        return vectorPathsAllowed() ? findAvx2<true>(begin, stop, term)
                                    : findSse2<true>(begin, stop, term);
    }
    if (n == 1)
        return static_cast<const char *>(
            std::memchr(begin, term.front(), std::size_t(end - begin)));
    return vectorPathsAllowed() ? findAvx2<false>(begin, stop, term)
                                : findSse2<false>(begin, stop, term);
}

} // namespace journalviewer
