// Which implementation the parse and the term search run: the portable one, which every
// build has, or the vector ones that x86-64 builds add (SSE2, and AVX2 where the processor
// has it). Every path gives the same results; tests and benchmarks compare them.
#pragma once

#include <cstdint>
#include <vector>

namespace journalviewer {

// From the plainest to the widest. The parse has no SSE2 path: there it runs the portable one.
enum class ScanPath : std::uint8_t { Portable, Sse2, Avx2 };

// The paths this build can run on this processor, from the portable one up.
const std::vector<ScanPath> &availableScanPaths();

// The path the scans run: the widest available, unless useScanPath chose another.
ScanPath scanPath();

// Makes the scans run `path`, or the widest available below it when this build or processor
// lacks it.
void useScanPath(ScanPath path);

// "portable", "sse2" or "avx2".
const char *scanPathName(ScanPath path);

} // namespace journalviewer
