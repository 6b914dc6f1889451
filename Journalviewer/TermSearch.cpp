// Term search: compare a block of positions at once for the term's first and last byte,
// and only where both agree compare the rest.
#include "TermSearch.h"

#include <cstring>

#include <immintrin.h>

namespace journalviewer {
namespace {

const char *findScalar(const char *p, const char *stop, std::string_view term) {
    const char first = term.front();
    const std::size_t n = term.size();
    while (p < stop) {
        const void *hit = std::memchr(p, first, std::size_t(stop - p));
        if (!hit)
            return nullptr;
        p = static_cast<const char *>(hit);
        if (std::memcmp(p + 1, term.data() + 1, n - 1) == 0)
            return p;
        ++p;
    }
    return nullptr;
}

// `stop` is one past the last position where the term may begin.
const char *findSse2(const char *p, const char *stop, std::string_view term) {
    const std::size_t n = term.size();
    const __m128i first = _mm_set1_epi8(term.front());
    const __m128i last = _mm_set1_epi8(term.back());
    while (p + 16 <= stop) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 1));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(p + bit + 1, term.data() + 1, n - 2) == 0)
                return p + bit;
            mask &= mask - 1;
        }
        p += 16;
    }
    return findScalar(p, stop, term);
}

__attribute__((target("avx2"))) const char *findAvx2(const char *p, const char *stop,
                                                     std::string_view term) {
    const std::size_t n = term.size();
    const __m256i first = _mm256_set1_epi8(term.front());
    const __m256i last = _mm256_set1_epi8(term.back());
    while (p + 32 <= stop) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + n - 1));
        unsigned mask = unsigned(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(p + bit + 1, term.data() + 1, n - 2) == 0)
                return p + bit;
            mask &= mask - 1;
        }
        p += 32;
    }
    return findSse2(p, stop, term);
}

using Finder = const char *(*)(const char *, const char *, std::string_view);

Finder chooseFinder() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? findAvx2 : findSse2;
}

} // namespace

const char *findTerm(const char *begin, const char *end, std::string_view term) {
    const std::size_t n = term.size();
    if (n == 0 || end - begin < std::ptrdiff_t(n))
        return nullptr;
    if (n == 1)
        return static_cast<const char *>(
            std::memchr(begin, term.front(), std::size_t(end - begin)));
    static const Finder finder = chooseFinder();
    return finder(begin, end - n + 1, term);
}

} // namespace journalviewer
