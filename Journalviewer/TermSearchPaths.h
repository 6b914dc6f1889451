// The term search's paths, for findTerm to choose from: the portable one, which the vector
// paths also finish with, and the x86-64 ones (TermSearchX86.cpp, in x86-64 builds only).
#pragma once

#include "TermSearch.h"

#include <cstring>

namespace journalviewer::termsearch {

inline bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

// Whether the n bytes at `p` match `term`.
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

// The portable search, byte by byte (or memchr for the first byte). `stop` is one past the
// last position where the term may begin.
template <bool Fold>
const char *findPortable(const char *p, const char *stop, std::string_view term) {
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

#ifdef JOURNALVIEWER_X86_64_SCANS
// The same as findPortable, comparing 16 (SSE2) or 32 (AVX2) positions at once for the
// term's first and last byte; for terms of two bytes or more.
template <bool Fold> const char *findSse2(const char *p, const char *stop, std::string_view term);
template <bool Fold>
__attribute__((target("avx2"))) const char *findAvx2(const char *p, const char *stop,
                                                     std::string_view term);
#endif

} // namespace journalviewer::termsearch
