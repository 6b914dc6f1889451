// Reading the log file whole: its pages mapped where it is UTF-8 (the text stays in the page
// cache), read into memory where it must be converted or cannot be mapped, then parsed.
#include "LogFileReader.h"

#include "LineScan.h"
#include "LogParser.h"
#include "RotatedLogs.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journalviewer {
namespace {

// The address space a mapped log is given: its text, the scans' padding, and room to grow
// while it is followed (at least 1 GiB, or as much again as it holds). Only address space:
// a followed log that outgrows it is read again whole.
constexpr std::size_t kMinimumGrowth = std::size_t(1) << 30;

std::size_t mappedRoom(std::size_t size) {
    return size + kScanPadding + std::max(size, kMinimumGrowth);
}

} // namespace

LogFile::~LogFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

LogFile LogFile::open(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    LogFile file;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        file.m_error = {ReadFailure::SystemError, errno};
        return file;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        file.m_error = {ReadFailure::SystemError, errno};
    else if (S_ISDIR(info.st_mode))
        file.m_error = {ReadFailure::SystemError, EISDIR};
    else if (!S_ISREG(info.st_mode))
        file.m_error = {ReadFailure::NotRegularFile, 0};
    else if (std::uint64_t(info.st_size) >= LogEntry::kMaxText)
        file.m_error = {ReadFailure::TooLarge, 0};
    if (!file.m_error.ok()) {
        ::close(fd);
        return file;
    }
    file.m_fd = fd;
    file.m_size = std::size_t(info.st_size);
    file.m_device = std::uint64_t(info.st_dev);
    file.m_inode = std::uint64_t(info.st_ino);
    return file;
}

ssize_t readAt(int fd, char *out, std::size_t size, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, out + done, size - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    return ssize_t(done);
}

ReadStatus LogData::load(const QString &path, const ProgressFunction &progress) {
    return read(LogFile::open(path), progress);
}

ReadStatus LogData::read(const LogFile &file, const ProgressFunction &progress) {
    return read(file, {}, progress);
}

ReadStatus LogData::read(const LogFile &file, const std::vector<TextFile> &older,
                         const ProgressFunction &progress) {
    if (!file.isOpen())
        return ReadStatus::Failed;
    LogData loaded;
    const ReadStatus status = loaded.readInto(file, older, progress);
    if (status == ReadStatus::Ok)
        *this = std::move(loaded);
    return status;
}

namespace {

std::size_t roundUp(std::size_t bytes, std::size_t to) {
    return (bytes + to - 1) / to * to;
}

bool isUtf16At(const char *bytes, std::size_t size) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
}

// The texts of one load laid out in one address space, each from a page of its own with the
// scans' padding after it: the older ones, then the followed file's.
struct Layout {
    std::vector<std::size_t> begins; // of the older texts
    std::size_t liveBegin = 0;
};

Layout layOut(const std::vector<TextFile> &older) {
    Layout layout;
    std::size_t at = 0;
    for (const TextFile &text : older) {
        layout.begins.push_back(at);
        at = roundUp(at + text.size() + kScanPadding, pageSize());
    }
    layout.liveBegin = at;
    return layout;
}

// Maps every text into `text`; the followed file's, when UTF-16, is converted into a copy
// first. False when the address space or a mapping is refused.
bool mapAll(const LogFile &file, const std::vector<TextFile> &older, const Layout &layout,
            LogText &text, bool &converted) {
    const std::size_t size = file.size();
    if (!text.mapped.reserve(layout.liveBegin + mappedRoom(size)))
        return false;
    for (std::size_t i = 0; i < older.size(); ++i)
        if (!text.mapped.map(older[i].descriptor(), 0, layout.begins[i], older[i].size()))
            return false;
    if (!text.mapped.map(file.descriptor(), 0, layout.liveBegin, size))
        return false;
    text.size = layout.liveBegin + size;
    converted = isUtf16At(text.data() + layout.liveBegin, size);
    if (!converted)
        return true;
    const auto copy = convertedCopy(text.data() + layout.liveBegin, size);
    if (!copy || copy->size() > text.mapped.capacity() - layout.liveBegin - kScanPadding ||
        !text.mapped.map(copy->descriptor(), 0, layout.liveBegin, copy->size()))
        return false;
    text.size = layout.liveBegin + copy->size();
    return true;
}

using linescan::EntryWriter;
using linescan::kRefused;
using linescan::reserveEntries;
using linescan::scan;

// Part of the text to cut into lines: [begin, end), beginning at a line's start.
struct Range {
    std::size_t begin;
    std::size_t end;
};

// Below this many bytes a load is parsed by the calling thread alone (a thread costs about
// what a megabyte of parsing does).
constexpr std::size_t kParallelFrom = std::size_t(4) << 20;

bool scanRanges(const char *base, const std::vector<Range> &ranges, EntryWriter &writer) {
    for (const Range &range : ranges)
        if (scan(base, range.begin, range.end, true, writer) == kRefused)
            return false;
    return true;
}

// Cuts the ranges in two at the first line feed after the middle of their bytes, so that
// each half holds whole lines; the second is empty when there is no such line feed.
std::pair<std::vector<Range>, std::vector<Range>> halves(const char *base,
                                                         const std::vector<Range> &ranges) {
    std::size_t total = 0;
    for (const Range &range : ranges)
        total += range.end - range.begin;
    std::pair<std::vector<Range>, std::vector<Range>> out;
    std::size_t before = 0;
    bool cut = false;
    for (const Range &range : ranges) {
        const std::size_t size = range.end - range.begin;
        if (cut) {
            out.second.push_back(range);
        } else if (before + size <= total / 2) {
            out.first.push_back(range);
        } else {
            const std::size_t middle = range.begin + (total / 2 - before);
            const void *lf = std::memchr(base + middle, '\n', range.end - middle);
            const std::size_t at =
                lf ? std::size_t(static_cast<const char *>(lf) - base) + 1 : range.end;
            out.first.push_back({range.begin, at});
            if (at < range.end)
                out.second.push_back({at, range.end});
            cut = true;
        }
        before += size;
    }
    return out;
}

// Parses the ranges through `writer`: in two halves side by side on a large
// text (the calling thread reports the progress of its half), else alone. False when the
// memory for the entries is refused.
bool parseRanges(const char *base, std::size_t size, const std::vector<Range> &ranges,
                 EntryWriter &writer) {
    std::size_t total = 0;
    for (const Range &range : ranges)
        total += range.end - range.begin;
    if (total < kParallelFrom)
        return scanRanges(base, ranges, writer);
    // Named, not bound: clang before 16 cannot capture a structured binding in a lambda.
    const auto split = halves(base, ranges);
    const std::vector<Range> &first = split.first;
    const std::vector<Range> &second = split.second;
    AnonymousMemory secondEntries;
    reserveEntries(secondEntries, size);
    const ProgressFunction noProgress;
    EntryWriter secondWriter(secondEntries, base, size, noProgress);
    bool secondOk = true;
    std::jthread helper;
    try {
        helper = std::jthread([&] { secondOk = scanRanges(base, second, secondWriter); });
    } catch (const std::system_error &) {
        return scanRanges(base, ranges, writer); // no second thread: this one parses all
    }
    const bool firstOk = scanRanges(base, first, writer);
    helper.join();
    return firstOk && secondOk &&
           writer.take(secondEntries, secondWriter.count(), secondWriter.skipped());
}

} // namespace

ReadStatus LogData::readInto(const LogFile &file, const std::vector<TextFile> &older,
                             const ProgressFunction &progress) {
    using namespace linescan;
    try {
        // The file is read up to the size it had when opened: a log that grows meanwhile
        // cannot keep the load going. A file cut short meanwhile reads as zeros past its new
        // end (MappedText), and is read again.
        const Layout layout = layOut(older);
        LogText text;
        bool converted = false;
        std::size_t liveBegin = layout.liveBegin;
        if (!mapAll(file, older, layout, text, converted)) {
            // No mapping: the followed file alone, read into memory.
            if (!older.empty())
                return ReadStatus::Failed;
            text = LogText{};
            liveBegin = 0;
            if (!text.memory.reserve(file.size() + kScanPadding))
                return ReadStatus::Failed;
            populate(text.memory.data(), file.size());
            const ssize_t got = readAt(file.descriptor(), text.memory.data(), file.size(), 0);
            if (got < 0)
                return ReadStatus::Failed;
            text.size = std::size_t(got);
            converted = isUtf16(text);
            if (!decodeToUtf8(text))
                return ReadStatus::Failed;
        }
        AnonymousMemory entries;
        reserveEntries(entries, text.size);
        const char *base = text.data();
        std::vector<Range> ranges;
        for (std::size_t i = 0; i < older.size(); ++i) {
            const std::size_t begin = layout.begins[i];
            const std::size_t size = older[i].size();
            ranges.push_back({begin + textStart(base + begin, size), begin + size});
        }
        // A converted text's first character is its own, not a mark: the file's mark is gone.
        const std::size_t liveLines =
            liveBegin + (converted ? 0 : textStart(base + liveBegin, text.size - liveBegin));
        ranges.push_back({liveLines, text.size});
        EntryWriter writer(entries, base, text.size, progress);
        if (!parseRanges(base, text.size, ranges, writer))
            return ReadStatus::Failed;
        m_fileSize = converted ? file.size() : text.size - liveBegin;
        m_text = std::move(text);
        m_entries = std::move(entries);
        m_count = writer.count();
        m_skipped = writer.skipped();
        m_generation = newGeneration();
        m_fromFile = true;
        m_converted = converted;
        m_liveBegin = liveBegin;
        m_liveLines = liveLines;
        m_device = file.device();
        m_inode = file.inode();
        noteTail();
    } catch (const std::bad_alloc &) {
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

} // namespace journalviewer
