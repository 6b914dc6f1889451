// Opening the log file, saying why it cannot be read, and reading it at an offset.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>

#include <sys/types.h>

namespace journalviewer {

// Why a log could not be read, as far as it can be told.
enum class ReadFailure : std::uint8_t {
    None,
    SystemError,    // the system refused it; systemError says why (a folder: EISDIR)
    NotRegularFile, // a device, a pipe or a socket
    TooLarge,       // larger than the machine's memory
    NotReadWhole,   // a read error, or the memory for its text or entries refused
};

struct ReadResult {
    ReadFailure failure = ReadFailure::None;
    int systemError = 0; // errno, for SystemError
    bool ok() const { return failure == ReadFailure::None; }
    bool operator==(const ReadResult &) const = default;
};

// The log file, open for reading: a regular file that fits in the machine's memory, or,
// when it is not, why.
class LogFile {
public:
    static LogFile open(const QString &path);
    LogFile(LogFile &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
        , m_size(other.m_size)
        , m_device(other.m_device)
        , m_inode(other.m_inode)
        , m_error(other.m_error) {}
    LogFile &operator=(LogFile &&) = delete;
    ~LogFile();

    bool isOpen() const { return m_fd >= 0; }
    // Why it is not open (ok() when it is).
    const ReadResult &error() const { return m_error; }

    int descriptor() const { return m_fd; }
    // The size when it was opened.
    std::size_t size() const { return m_size; }
    // Which file it is: a rotation puts another in its place.
    std::uint64_t device() const { return m_device; }
    std::uint64_t inode() const { return m_inode; }

private:
    LogFile() = default;
    int m_fd = -1;
    std::size_t m_size = 0;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    ReadResult m_error;
};

// An open file that holds a text to map: a rotation of the log, or a temporary copy of one's
// text. Closed with the object.
class TextFile {
public:
    TextFile(int fd, std::size_t size)
        : m_fd(fd)
        , m_size(size) {}
    TextFile(TextFile &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
        , m_size(other.m_size) {}
    TextFile &operator=(TextFile &&) = delete;
    ~TextFile();
    int descriptor() const { return m_fd; }
    std::size_t size() const { return m_size; }

private:
    int m_fd;
    std::size_t m_size;
};

// Reads [offset, offset + size) of the file `fd` into `out`; the bytes read (fewer at the
// end of the file), or -1 on an error.
ssize_t readAt(int fd, char *out, std::size_t size, std::uint64_t offset);

} // namespace journalviewer
