// Reading the log file whole: two threads read its chunks into fresh memory while the calling
// thread parses them in file order.
#include "LogFileReader.h"

#include "LineScan.h"
#include "LogParser.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace journalviewer {
namespace {

// A read chunk covers the pages of one page table (the buffer is aligned to it): two threads
// filling pages under the same table would wait for each other's lock on it.
constexpr std::size_t kReadChunk = kHugePage;

// The memory a read may take at most: all of RAM and swap. A larger file cannot be held,
// and asking for it would only end in the system killing the program.
std::uint64_t machineMemory() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return UINT64_MAX;
    return (std::uint64_t(info.totalram) + info.totalswap) * info.mem_unit;
}

// Reads a file into a buffer in chunks, taken in any order by the calling thread and one
// helper thread, while the caller consumes them in file order. Reading into fresh memory
// is bound by its page faults, which two cores take in half the time. The helper lives only
// as long as the reader: the load stays one synchronous call.
class ChunkReader {
public:
    ChunkReader(int fd, char *buffer, std::size_t size)
        : m_fd(fd)
        , m_buffer(buffer)
        , m_size(size)
        , m_chunks((size + kReadChunk - 1) / kReadChunk)
        , m_got(std::make_unique<std::atomic<std::int64_t>[]>(m_chunks)) {
        for (std::size_t k = 0; k < m_chunks; ++k)
            m_got[k].store(kNotRead, std::memory_order_relaxed);
        if (m_chunks < 2)
            return;
        try {
            m_helper = std::jthread([this](const std::stop_token &stop) {
                while (!stop.stop_requested() && readNext()) {
                }
            });
        } catch (const std::system_error &) {
            // No second thread: this one reads every chunk.
        }
    }
    ChunkReader(const ChunkReader &) = delete;
    ChunkReader &operator=(const ChunkReader &) = delete;
    ~ChunkReader() { stop(); }

    // Waits for the next chunk in file order (reading chunks meanwhile) and answers how many
    // bytes from the start are read; `end` when that is all there is (the file's size when
    // opened, or less when it was cut meanwhile). Nothing on a read error.
    std::optional<std::size_t> advance(bool &end) {
        while (m_inOrder < m_chunks) {
            const std::int64_t got = m_got[m_inOrder].load(std::memory_order_acquire);
            if (got == kNotRead) {
                if (!readNext())
                    std::this_thread::yield(); // every chunk is taken: the helper has this one
                continue;
            }
            if (got < 0) {
                stop();
                return std::nullopt;
            }
            m_contiguous = m_inOrder * kReadChunk + std::size_t(got);
            ++m_inOrder;
            if (std::size_t(got) < chunkSize(m_inOrder - 1)) {
                stop(); // the file was cut: it ends here
                m_inOrder = m_chunks;
                break;
            }
            // Hand back what is there, unless the next chunk is ready too.
            if (m_inOrder < m_chunks &&
                m_got[m_inOrder].load(std::memory_order_acquire) != kNotRead)
                continue;
            end = m_inOrder == m_chunks;
            return m_contiguous;
        }
        end = true;
        return m_contiguous;
    }

private:
    static constexpr std::int64_t kNotRead = -2;

    std::size_t chunkSize(std::size_t k) const {
        return std::min(kReadChunk, m_size - k * kReadChunk);
    }

    // Reads the next chunk nobody has taken; false when all are taken.
    bool readNext() {
        const std::size_t k = m_next.fetch_add(1, std::memory_order_relaxed);
        if (k >= m_chunks)
            return false;
        char *chunk = m_buffer + k * kReadChunk;
        // Filled in at once: one call costs a fraction of a fault per page.
        populate(chunk, chunkSize(k));
        const ssize_t got = readAt(m_fd, chunk, chunkSize(k), k * kReadChunk);
        m_got[k].store(got, std::memory_order_release);
        return true;
    }

    void stop() {
        if (m_helper.joinable()) {
            m_helper.request_stop();
            m_helper.join();
        }
    }

    int m_fd;
    char *m_buffer;
    std::size_t m_size;
    std::size_t m_chunks;
    std::unique_ptr<std::atomic<std::int64_t>[]> m_got; // bytes read, -1 error, kNotRead
    std::atomic<std::size_t> m_next{0};
    std::size_t m_inOrder = 0;
    std::size_t m_contiguous = 0;
    std::jthread m_helper;
};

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
    else if (std::uint64_t(info.st_size) >= std::min(machineMemory(), LogEntry::kMaxText))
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

ReadStatus LogData::readInto(const LogFile &file, const ProgressFunction &progress) {
    using namespace linescan;
    try {
        // The file is read up to the size it had when opened: a log that grows meanwhile
        // cannot keep the load going; one truncated meanwhile ends where it ends.
        const std::size_t expected = file.size();
        LogText text;
        if (!text.memory.reserve(expected + kScanPadding))
            return ReadStatus::Failed;
        AnonymousMemory entries;
        reserveEntries(entries, expected);
        EntryWriter writer(entries, text.memory.data(), expected, progress);
        // Chunks are read by this thread and a helper (each pays for its own page faults),
        // and parsed here in file order as soon as they are there, while still in the cache.
        ChunkReader reader(file.descriptor(), text.memory.data(), expected);
        std::size_t parsed = 0;
        bool utf16 = false;
        bool checkedMark = false;
        for (bool end = false; !end;) {
            const auto contiguous = reader.advance(end);
            if (!contiguous)
                return ReadStatus::Failed;
            text.size = *contiguous;
            if (!checkedMark && (text.size >= 3 || end)) {
                checkedMark = true;
                utf16 = isUtf16(text);
                if (!utf16 && !decodeToUtf8(text))
                    return ReadStatus::Failed;
            }
            if (checkedMark && !utf16) {
                parsed = scan(text.memory.data(), parsed, text.size, false, writer);
                if (parsed == kRefused)
                    return ReadStatus::Failed;
            }
        }
        const std::size_t fileSize = text.size;
        if (utf16) {
            if (!decodeToUtf8(text))
                return ReadStatus::Failed;
            LogData decoded;
            if (!decoded.parse(std::move(text), progress))
                return ReadStatus::Failed;
            *this = std::move(decoded);
        } else {
            if (scan(text.memory.data(), parsed, text.size, true, writer) == kRefused)
                return ReadStatus::Failed;
            m_text = std::move(text);
            m_entries = std::move(entries);
            m_count = writer.count();
            m_skipped = writer.skipped();
            m_generation = newGeneration();
            noteTail();
        }
        m_fromFile = true;
        m_converted = utf16;
        m_fileSize = fileSize;
        m_device = file.device();
        m_inode = file.inode();
    } catch (const std::bad_alloc &) {
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

} // namespace journalviewer
