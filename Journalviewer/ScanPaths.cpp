// The scan path in use, and which paths the build and the processor have.
#include "ScanPaths.h"

#include <algorithm>
#include <atomic>

namespace journalviewer {
namespace {

std::vector<ScanPath> detectPaths() {
    std::vector<ScanPath> paths = {ScanPath::Portable};
#ifdef JOURNALVIEWER_X86_64_SCANS
    paths.push_back(ScanPath::Sse2); // every x86-64 processor has it
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        paths.push_back(ScanPath::Avx2);
#endif
    return paths;
}

ScanPath widestAvailable() {
    return availableScanPaths().back();
}

// The path chosen by useScanPath, or the widest there is.
std::atomic<ScanPath> chosen{ScanPath::Avx2};

} // namespace

const std::vector<ScanPath> &availableScanPaths() {
    static const std::vector<ScanPath> paths = detectPaths();
    return paths;
}

ScanPath scanPath() {
    static const ScanPath widest = widestAvailable();
    return std::min(chosen.load(std::memory_order_relaxed), widest);
}

void useScanPath(ScanPath path) {
    chosen.store(path, std::memory_order_relaxed);
}

const char *scanPathName(ScanPath path) {
    switch (path) {
    case ScanPath::Portable:
        return "portable";
    case ScanPath::Sse2:
        return "sse2";
    case ScanPath::Avx2:
        return "avx2";
    }
    return "portable";
}

} // namespace journalviewer
