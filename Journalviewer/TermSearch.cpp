// Term search: the choice of path for each search.
#include "TermSearch.h"

#include "ScanPaths.h"
#include "TermSearchPaths.h"

namespace journalviewer {

const char *findTerm(const char *begin, const char *end, std::string_view term, bool foldCase) {
    using namespace termsearch;
    const std::size_t n = term.size();
    // An empty term finds nothing, and a text shorter than the term holds none; this check also
    // keeps stop below from falling before begin.
    if (n == 0 || end - begin < std::ptrdiff_t(n))
        return nullptr;
    // One past the last start: with 10 bytes of text and a 3-byte term, starts 0 to 7 are tried
    // and stop is begin + 8.
    const char *stop = end - n + 1;
    if (foldCase) {
        // The vector paths need a term of two bytes or more, so a single folded byte goes byte by
        // byte.
        if (n == 1)
            return findPortable<true>(begin, stop, term);
#ifdef JOURNALVIEWER_X86_64_SCANS
        switch (scanPath()) {
        case ScanPath::Avx2:
            return findAvx2<true>(begin, stop, term);
        case ScanPath::Sse2:
            return findSse2<true>(begin, stop, term);
        case ScanPath::Portable:
            break;
        }
#endif
        return findPortable<true>(begin, stop, term);
    }
    if (n == 1)
        return static_cast<const char *>(
            std::memchr(begin, term.front(), std::size_t(end - begin)));
#ifdef JOURNALVIEWER_X86_64_SCANS
    switch (scanPath()) {
    case ScanPath::Avx2:
        return findAvx2<false>(begin, stop, term);
    case ScanPath::Sse2:
        return findSse2<false>(begin, stop, term);
    case ScanPath::Portable:
        break;
    }
#endif
    return findPortable<false>(begin, stop, term);
}

} // namespace journalviewer
