// The log's load step without widgets: reading the file into one buffer, decoding it to
// UTF-8, cutting it into trimmed lines and parsing each line into an entry that is a set
// of views into that buffer.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace journalviewer {

// Anonymous memory that grows in place where the system can and is advised for huge
// pages (reading into it costs far fewer page faults). It never maps a file: a log
// truncated while mapped would kill the program.
class AnonymousMemory {
public:
    AnonymousMemory() = default;
    AnonymousMemory(AnonymousMemory &&other) noexcept { swap(other); }
    AnonymousMemory &operator=(AnonymousMemory &&other) noexcept {
        AnonymousMemory(std::move(other)).swap(*this);
        return *this;
    }
    AnonymousMemory(const AnonymousMemory &) = delete;
    AnonymousMemory &operator=(const AnonymousMemory &) = delete;
    ~AnonymousMemory();

    // Makes room for at least `bytes`, keeping the contents; false when the system
    // refuses the memory (the old block is then kept as it was).
    [[nodiscard]] bool reserve(std::size_t bytes);
    char *data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }
    void swap(AnonymousMemory &other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_capacity, other.m_capacity);
    }

private:
    char *m_data = nullptr;
    std::size_t m_capacity = 0;
};

// The log's text, UTF-8 after decoding.
struct LogText {
    AnonymousMemory memory;
    std::size_t size = 0;
    std::string_view view() const { return {memory.data(), size}; }
};

enum class ReadStatus { Ok, Failed };

// True when the text begins with a UTF-16 byte-order mark.
bool isUtf16(const LogText &text);

// Decodes the read bytes to UTF-8 in place: a UTF-8 byte-order mark is dropped, a file
// with a UTF-16 byte-order mark is converted, anything else is taken as UTF-8 as it is.
// False when the memory for a conversion is refused.
[[nodiscard]] bool decodeToUtf8(LogText &text);

// The four values of one parsed line, views into the line.
struct LogFields {
    std::string_view timestamp;
    std::string_view level;
    std::string_view component;
    std::string_view message;
};

// A value as the window shows it: UTF-8 decoded with each undecodable byte sequence as
// U+FFFD, and a leading byte-order mark kept as the character U+FEFF.
QString displayText(std::string_view value);

// Trims white-space and line-break characters, ASCII and Unicode, from both ends.
std::string_view trimmed(std::string_view line);

// Cuts text at every line feed, trims each piece and hands on the pieces that are not
// empty, in order.
template <typename OnLine> void cutLines(std::string_view text, OnLine &&onLine) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto rest = text.substr(pos);
        const auto lf = rest.find('\n');
        const auto piece = rest.substr(0, lf);
        const auto line = trimmed(piece);
        if (!line.empty())
            onLine(line);
        if (lf == std::string_view::npos)
            break;
        pos += lf + 1;
    }
}

// Parses one trimmed line of the form "[timestamp] (level) (component) message". Lines
// shorter than three characters, lines that do not begin with "[" and lines that lack
// a later delimiter give nothing.
std::optional<LogFields> parseLine(std::string_view line);

// How a level reads at a glance: errors and warnings stand out, debug output recedes.
enum class LevelKind : std::uint8_t { Other, Error, Warning, Debug };
LevelKind levelKind(std::string_view level);

// One parsed line in 16 bytes: where its line lies in the text (start in 40 bits, length in
// 38), how its level reads (2 bits) and where its values lie within the line (8 bits each).
// A line whose header is longer is marked far (timestampEnd 0) and parsed again when its
// values are asked for.
struct LogEntry {
    static constexpr int kStartBits = 40;
    static constexpr std::uint64_t kStartMask = (std::uint64_t(1) << kStartBits) - 1;
    static constexpr int kKindShift = 14;
    static constexpr std::uint16_t kLengthHighMask = (1u << kKindShift) - 1;
    // No text is longer, so no line is either.
    static constexpr std::uint64_t kMaxText = std::uint64_t(1) << 38;

    std::uint64_t position; // start (the line's "[") below, the length's low 24 bits above
    std::uint16_t lengthHigh; // the length's high 14 bits below, the level's kind above
    std::uint8_t timestampEnd;
    std::uint8_t levelBegin;
    std::uint8_t levelEnd;
    std::uint8_t componentBegin;
    std::uint8_t componentEnd;
    std::uint8_t messageBegin;

    std::uint64_t start() const { return position & kStartMask; }
    std::uint64_t length() const {
        return (position >> kStartBits) |
               (std::uint64_t(lengthHigh & kLengthHighMask) << (64 - kStartBits));
    }
    LevelKind kind() const { return LevelKind(lengthHigh >> kKindShift); }
};
static_assert(sizeof(LogEntry) == 16);

// Receives the load's progress, 10 to 100, while lines are parsed.
using ProgressFunction = std::function<void(int)>;

// The log file, open for reading: a regular file that fits in the machine's memory.
class LogFile {
public:
    // Nothing when the file is missing, unreadable, not a regular file or larger than the
    // machine's memory.
    static std::optional<LogFile> open(const QString &path);
    LogFile(LogFile &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
        , m_size(other.m_size)
        , m_device(other.m_device)
        , m_inode(other.m_inode) {}
    LogFile &operator=(LogFile &&) = delete;
    ~LogFile();

private:
    LogFile() = default;
    friend class LogData;
    int m_fd = -1;
    std::size_t m_size = 0;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

// What a look at a followed log found.
enum class AppendStatus {
    Unchanged, // nothing new (or the file is gone for now, as during a rotation)
    Appended,  // new lines were read and parsed
    Replaced,  // the file was truncated, rewritten or replaced: read it again whole
    Failed,    // the new bytes could not be read or held; the data is as it was
};

// All entries of one load, in file order, and the text they view.
class LogData {
public:
    LogData() = default;

    // Reads the log file at `path` whole and replaces the entries with its entries. When
    // the file cannot be opened (see LogFile) or read, or memory is refused, the result is
    // Failed and the data is left as it was.
    ReadStatus load(const QString &path, const ProgressFunction &progress = {});
    // Reads `file` whole into fresh memory and replaces the entries with its entries. On
    // Failed (a read error, or memory refused) the data is left as it was.
    ReadStatus read(const LogFile &file, const ProgressFunction &progress = {});
    // Replaces the entries with those of `text`, which must be UTF-8. False when the
    // memory for the entries is refused; the data is then empty.
    [[nodiscard]] bool parse(LogText text, const ProgressFunction &progress = {});
    void clear();

    // Reads what was appended to the log at `path` since the last read, and parses the
    // lines it completes: the cost is that of the new bytes. A last line without its line
    // feed waits for it; an entry that a load made of such a line is made again once the
    // line is whole, so `firstChanged` is the first entry that is new or made again.
    AppendStatus append(const QString &path, std::size_t &firstChanged);

    std::size_t size() const { return m_count; }
    // Non-empty lines (after trimming) that gave no entry.
    std::size_t skippedLines() const { return m_skipped; }
    bool empty() const { return m_count == 0; }
    const LogEntry &entry(std::size_t index) const { return entries()[index]; }
    std::string_view text() const { return m_text.view(); }
    // A number that differs for every parse, so a filter knows its last result is stale.
    std::uint64_t generation() const { return m_generation; }

    std::string_view line(std::size_t index) const;
    LogFields fields(std::size_t index) const {
        const LogEntry &e = entry(index);
        if (e.timestampEnd == 0)
            return farFields(index);
        const char *s = m_text.memory.data() + e.start();
        return {{s + 1, std::size_t(e.timestampEnd) - 1},
                {s + e.levelBegin, std::size_t(e.levelEnd - e.levelBegin)},
                {s + e.componentBegin, std::size_t(e.componentEnd - e.componentBegin)},
                {s + e.messageBegin, std::size_t(e.length() - e.messageBegin)}};
    }

private:
    const LogEntry *entries() const {
        return reinterpret_cast<const LogEntry *>(static_cast<const void *>(m_entries.data()));
    }
    LogFields farFields(std::size_t index) const;
    ReadStatus readInto(const LogFile &file, const ProgressFunction &progress);
    // After a whole read or parse: where the complete lines end, and what the last line
    // without a line feed gave.
    void noteTail();

    LogText m_text;
    AnonymousMemory m_entries;
    std::size_t m_count = 0;
    std::size_t m_skipped = 0;
    std::uint64_t m_generation = 0;
    // Following: which file the text came from, and where its complete lines end.
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    bool m_fromFile = false;
    bool m_converted = false; // the file was UTF-16: its text is not its bytes
    std::size_t m_fileSize = 0; // the bytes of the file read
    std::size_t m_complete = 0;
    bool m_tailEntry = false;   // the last entry is a line without its line feed
    bool m_tailSkipped = false; // a line without its line feed counted as skipped
};

} // namespace journalviewer
