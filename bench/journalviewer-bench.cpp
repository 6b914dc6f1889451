// Times Journalviewer's own load and filter on a log: journalviewer-bench LOG SEARCH...
// Prints one figure a line: entries, load_seconds, one filter_seconds/shown line per
// search text (each filtered from the full entry list, as when pasted), peak_rss_bytes.
#include "LogFilter.h"
#include "LogParser.h"

#include <QString>

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: journalviewer-bench LOG SEARCH...\n");
        return 2;
    }
    using namespace journalviewer;
    const auto loadStart = std::chrono::steady_clock::now();
    LogData data;
    if (data.load(QString::fromLocal8Bit(argv[1])) != ReadStatus::Ok) {
        std::fprintf(stderr, "journalviewer-bench: could not load %s\n", argv[1]);
        return 1;
    }
    const double loadSeconds = secondsSince(loadStart);
    std::printf("entries %zu\n", data.size());
    std::printf("load_seconds %.3f\n", loadSeconds);
    for (int i = 2; i < argc; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const ShownList shown = filterEntries(data, searchTerms(QString::fromLocal8Bit(argv[i])));
        const double seconds = secondsSince(start);
        std::printf("filter_seconds %.3f shown %zu\n", seconds, shown.size());
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_bytes %lld\n", static_cast<long long>(usage.ru_maxrss) * 1024);
    return 0;
}
