// Finding a search term in a stretch of text, fast enough to scan a whole log per keystroke.
#pragma once

#include <string_view>

namespace journalviewer {

// The first occurrence of `term` (not empty) in [begin, end), exact and byte for byte, or
// nullptr. Uses the widest vector unit the processor has.
const char *findTerm(const char *begin, const char *end, std::string_view term);

} // namespace journalviewer
