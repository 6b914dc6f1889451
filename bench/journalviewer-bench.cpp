// Times Journalviewer's own load, filter and follow on a log:
//   journalviewer-bench [--append LINES] LOG SEARCH...
// Prints one figure a line: entries, skipped, load_seconds; per search text a
// filter_seconds/shown line (filtered from the full entry list, as when pasted, with the
// level counts) and a narrow_seconds/shown line (the last keystroke of that text, starting
// from the result without it); with --append, an append line: LINES lines (about 120 bytes
// each) are written to LOG at once, and the time runs from the write until the file's change
// notice has been taken and the new lines are parsed and filtered by the first search text.
// LOG is cut back to its size afterwards: give --append only a scratch log. Last, the peak
// resident memory.
#include "LogFilter.h"
#include "LogParser.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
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

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int arg = 1;
    long appendCount = 0;
    if (argc > 2 && std::strcmp(argv[1], "--append") == 0) {
        appendCount = std::strtol(argv[2], nullptr, 10);
        arg = 3;
    }
    if (argc <= arg || appendCount < 0) {
        std::fprintf(stderr, "usage: journalviewer-bench [--append LINES] LOG SEARCH...\n");
        return 2;
    }
    using namespace journalviewer;
    const QString path = QString::fromLocal8Bit(argv[arg]);
    const auto loadStart = Clock::now();
    LogData data;
    if (data.load(path) != ReadStatus::Ok) {
        std::fprintf(stderr, "journalviewer-bench: could not load %s\n", argv[arg]);
        return 1;
    }
    const double loadSeconds = secondsSince(loadStart);
    std::printf("entries %zu\n", data.size());
    std::printf("skipped %zu\n", data.skippedLines());
    std::printf("load_seconds %.3f\n", loadSeconds);
    // Filters for `search` (after `before`, when narrowing) and prints the figure.
    auto timeFilter = [&data](const char *figure, const QString &search, const QString *before) {
        LogFilter filter;
        ShownList shown;
        if (before)
            filter.filter(data, *before, shown);
        const auto start = Clock::now();
        filter.filter(data, search, shown);
        const LevelCounts counts = countLevels(data, shown);
        const double seconds = secondsSince(start);
        std::printf("%s %.3f shown %zu errors %zu warnings %zu\n", figure, seconds, shown.size(),
                    counts.errors, counts.warnings);
    };
    for (int i = arg + 1; i < argc; ++i) {
        const QString search = QString::fromLocal8Bit(argv[i]);
        timeFilter("filter_seconds", search, nullptr);
        const QString withoutLast = search.chopped(search.isEmpty() ? 0 : 1);
        timeFilter("narrow_seconds", search, &withoutLast);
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
    return 0;
}
