// Reading the log file whole: its pages mapped where it is UTF-8 (the text stays in the page
// cache), read into memory where it must be converted or cannot be mapped, then parsed.
#include "LogFileReader.h"

#include "LineScan.h"
#include "LogParser.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <new>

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
    if (!file.isOpen())
        return ReadStatus::Failed;
    LogData loaded;
    const ReadStatus status = loaded.readInto(file, progress);
    if (status == ReadStatus::Ok)
        *this = std::move(loaded);
    return status;
}

namespace {

// The file's bytes as a text: mapped, or else read.
bool readWhole(const LogFile &file, LogText &text) {
    const std::size_t size = file.size();
    // Mapped: the text is the file's own pages. A file cut short meanwhile reads as zeros
    // past its new end (MappedText), and is read again.
    if (text.mapped.reserve(mappedRoom(size)) && text.mapped.map(file.descriptor(), 0, 0, size)) {
        madvise(text.mapped.data(), size, MADV_SEQUENTIAL);
        text.size = size;
        return true;
    }
    text.mapped = MappedText{};
    if (!text.memory.reserve(size + kScanPadding))
        return false;
    populate(text.memory.data(), size);
    const ssize_t got = readAt(file.descriptor(), text.memory.data(), size, 0);
    if (got < 0)
        return false;
    text.size = std::size_t(got); // a file cut meanwhile ends where it ends
    return true;
}

} // namespace

ReadStatus LogData::readInto(const LogFile &file, const ProgressFunction &progress) {
    using namespace linescan;
    try {
        // The file is read up to the size it had when opened: a log that grows meanwhile
        // cannot keep the load going.
        LogText text;
        if (!readWhole(file, text))
            return ReadStatus::Failed;
        const std::size_t fileSize = text.size;
        const bool utf16 = isUtf16(text);
        if (!decodeToUtf8(text))
            return ReadStatus::Failed;
        AnonymousMemory entries;
        reserveEntries(entries, text.size);
        EntryWriter writer(entries, text.data(), text.size, progress);
        if (scan(text.data(), textStart(text), text.size, true, writer) == kRefused)
            return ReadStatus::Failed;
        m_text = std::move(text);
        m_entries = std::move(entries);
        m_count = writer.count();
        m_skipped = writer.skipped();
        m_generation = newGeneration();
        m_fromFile = true;
        m_converted = utf16;
        m_fileSize = fileSize;
        m_device = file.device();
        m_inode = file.inode();
        noteTail();
    } catch (const std::bad_alloc &) {
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

} // namespace journalviewer
