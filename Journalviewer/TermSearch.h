// Finding a search term in a stretch of text, fast enough to scan a whole log per keystroke.
#pragma once

#include <string_view>

namespace journalviewer {

// The first occurrence of `term` (not empty) in [begin, end), byte for byte, or nullptr.
// With `foldCase`, `term` must be in lower case (foldAsciiCase) and the letters A to Z of
// the text match their lower-case forms; every other byte matches only itself. Runs the scan
// path in use (ScanPaths.h).
const char *findTerm(const char *begin, const char *end, std::string_view term,
                     bool foldCase = false);

// The letters A to Z to lower case, every other byte as it is.
inline char foldAsciiCase(char c) {
    return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
}

} // namespace journalviewer
