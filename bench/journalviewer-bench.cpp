// Times Journalviewer's own load, filter and follow on a log:
//   journalviewer-bench [--load-only] [--rotated] [--cold] [--append LINES] LOG SEARCH...
// Prints one figure a line: entries, skipped, load_seconds (with --rotated, the log's
// rotations are read before it, as "Include Rotated Logs" does, and a rotations line says how
// many were read and left out); per search text a filter_seconds/shown line (filtered from
// the full entry list, as when pasted, with the level counts) and a narrow_seconds/shown line
// (the last keystroke of that text, starting from the result without it); with --cold, the
// same two again (filter_cold_seconds, narrow_cold_seconds) after the log's pages were put
// out of the page cache; with --append, an append line: LINES lines (about 120 bytes each)
// are written to LOG at once, and the time runs from the write until the file's change notice
// has been taken and the new lines are parsed and filtered by the first search text. LOG is
// cut back to its size afterwards: give --append only a scratch log. Last, the peak resident
// memory (page cache of the mapped log included) and the peak private memory (without it:
// what the process holds of its own, sampled every millisecond). --load-only stops after the
// load line, for timing the whole process beside another.
#include "LogFileReader.h"
#include "LogFilter.h"
#include "LogParser.h"
#include "RotatedLogs.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string appendedLines(long lines) {
    const char *const levels[] = {"info", "info", "debug", "warning", "error"};
    const char *const components[] = {"smtp", "queue", "delivery", "pop3", "imap"};
    std::string text;
    for (long i = 0; i < lines; ++i) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "[2024-03-29 00:%02ld:%02ld.%03ld] (%s) (%s) <APPENDED%06ld> from=<victor%ld@"
                      "example.org> to=<heidi%ld@example.net> size=%ld status=sent\n",
                      (i / 60) % 60, i % 60, i % 1000, levels[i % 5], components[i % 5], i, i % 100,
                      (i * 7) % 100, 200 + i % 90000);
        text += line;
    }
    return text;
}

// The most private memory (resident, not backed by a file) the process held while it ran,
// sampled every millisecond from /proc/self/statm: resident minus shared pages.
class PrivateMemoryPeak {
public:
    PrivateMemoryPeak()
        : m_sampler([this](const std::stop_token &stop) {
            while (!stop.stop_requested()) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }) {}
    std::size_t peak() {
        sample();
        return m_peak.load();
    }

private:
    void sample() {
        std::FILE *statm = std::fopen("/proc/self/statm", "r");
        if (!statm)
            return;
        unsigned long size = 0, resident = 0, shared = 0;
        if (std::fscanf(statm, "%lu %lu %lu", &size, &resident, &shared) == 3) {
            const std::size_t bytes = (resident - shared) * std::size_t(sysconf(_SC_PAGESIZE));
            std::size_t seen = m_peak.load();
            while (bytes > seen && !m_peak.compare_exchange_weak(seen, bytes)) {
            }
        }
        std::fclose(statm);
    }
    std::atomic<std::size_t> m_peak{0};
    std::jthread m_sampler;
};

// Puts the log's pages out of the page cache: unmapped from the text first (a mapped page
// stays cached), then dropped, so the next read comes from the disk.
void dropFromCache(const journalviewer::LogData &data, const char *path) {
    const std::string_view text = data.text();
    if (data.isMapped() && !text.empty())
        madvise(const_cast<char *>(text.data()), text.size(), MADV_DONTNEED);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

} // namespace

int main(int argc, char **argv) {
    PrivateMemoryPeak privatePeak;
    QCoreApplication app(argc, argv);
    int arg = 1;
    long appendCount = 0;
    bool loadOnly = false, rotated = false, cold = false;
    for (; arg < argc; ++arg) {
        if (std::strcmp(argv[arg], "--load-only") == 0)
            loadOnly = true;
        else if (std::strcmp(argv[arg], "--rotated") == 0)
            rotated = true;
        else if (std::strcmp(argv[arg], "--cold") == 0)
            cold = true;
        else if (std::strcmp(argv[arg], "--append") == 0 && arg + 1 < argc)
            appendCount = std::strtol(argv[++arg], nullptr, 10);
        else
            break;
    }
    if (argc <= arg || appendCount < 0) {
        std::fprintf(stderr, "usage: journalviewer-bench [--load-only] [--rotated] [--cold] "
                             "[--append LINES] LOG SEARCH...\n");
        return 2;
    }
    using namespace journalviewer;
    const QString path = QString::fromLocal8Bit(argv[arg]);
    const auto loadStart = Clock::now();
    LogData data;
    std::size_t rotationsRead = 0, rotationsLeft = 0;
    {
        std::vector<TextFile> older;
        if (rotated) {
            const RotationScan found = findRotations(path);
            rotationsLeft = found.missing;
            for (std::optional<TextFile> &text : openRotations(found.found)) {
                if (text)
                    older.push_back(std::move(*text));
                else
                    ++rotationsLeft;
            }
            rotationsRead = older.size();
        }
        if (data.read(LogFile::open(path), older) != ReadStatus::Ok) {
            std::fprintf(stderr, "journalviewer-bench: could not load %s\n", argv[arg]);
            return 1;
        }
    }
    const double loadSeconds = secondsSince(loadStart);
    std::printf("entries %zu\n", data.size());
    std::printf("skipped %zu\n", data.skippedLines());
    std::printf("load_seconds %.3f\n", loadSeconds);
    if (rotated)
        std::printf("rotations read %zu left_out %zu\n", rotationsRead, rotationsLeft);
    if (loadOnly)
        return 0;
    // Filters for `search` (after `before`, when narrowing) and prints the figure.
    auto timeFilter = [&](const char *figure, const QString &search, const QString *before,
                          bool fromDisk) {
        LogFilter filter;
        ShownList shown;
        if (before)
            filter.filter(data, *before, shown);
        if (fromDisk)
            dropFromCache(data, argv[arg]);
        const auto start = Clock::now();
        filter.filter(data, search, shown);
        const LevelCounts counts = countLevels(data, shown);
        const double seconds = secondsSince(start);
        std::printf("%s %.3f shown %zu errors %zu warnings %zu\n", figure, seconds, shown.size(),
                    counts.errors, counts.warnings);
    };
    for (int i = arg + 1; i < argc; ++i) {
        const QString search = QString::fromLocal8Bit(argv[i]);
        timeFilter("filter_seconds", search, nullptr, false);
        const QString withoutLast = search.chopped(search.isEmpty() ? 0 : 1);
        timeFilter("narrow_seconds", search, &withoutLast, false);
        if (cold) {
            timeFilter("filter_cold_seconds", search, nullptr, true);
            timeFilter("narrow_cold_seconds", search, &withoutLast, true);
        }
    }

    if (appendCount > 0) {
        const QString search = argc > arg + 1 ? QString::fromLocal8Bit(argv[arg + 1]) : QString();
        LogFilter filter;
        ShownList shown;
        filter.filter(data, search, shown);
        const std::size_t entriesBefore = data.size();
        const std::string lines = appendedLines(appendCount);
        const int fd = ::open(argv[arg], O_WRONLY | O_APPEND | O_CLOEXEC);
        const off_t oldSize = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : -1;
        if (fd < 0 || oldSize < 0) {
            std::fprintf(stderr, "journalviewer-bench: cannot append to %s\n", argv[arg]);
            return 1;
        }
        QFileSystemWatcher watcher({path});
        Clock::time_point written;
        double seconds = -1;
        std::size_t shownAdded = 0;
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &app, [&] {
            std::size_t firstChanged = 0;
            if (data.append(path, firstChanged) != AppendStatus::Appended)
                return;
            const ShownList added = filter.filterAppended(data, firstChanged);
            shown.insert(shown.end(), added.begin(), added.end());
            shownAdded += added.size();
            if (data.size() >= entriesBefore + std::size_t(appendCount)) {
                seconds = secondsSince(written);
                QCoreApplication::quit();
            }
        });
        QTimer::singleShot(0, &app, [&] {
            written = Clock::now();
            if (::write(fd, lines.data(), lines.size()) != ssize_t(lines.size()))
                QCoreApplication::exit(1);
        });
        QTimer::singleShot(30'000, &app, [] { QCoreApplication::exit(1); });
        const int status = QCoreApplication::exec();
        const bool cut = ::ftruncate(fd, oldSize) == 0;
        ::close(fd);
        if (status != 0 || !cut || seconds < 0) {
            std::fprintf(stderr, "journalviewer-bench: the appended lines were not taken\n");
            return 1;
        }
        std::printf("append_lines %ld shown %zu append_seconds %.4f\n", appendCount, shownAdded,
                    seconds);
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_bytes %lld\n", static_cast<long long>(usage.ru_maxrss) * 1024);
    std::printf("peak_private_bytes %zu\n", privatePeak.peak());
    return 0;
}
