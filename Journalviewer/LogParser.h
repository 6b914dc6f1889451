// The log's entries: one UTF-8 text and, for each of its lines that follows the line rule
// (LogLine.h), a 16-byte entry that views it. LogData is made by parsing a text, by reading
// a log file (LogFileReader.cpp) and, while the log is followed, by taking what was
// appended to it (LogFollow.cpp).
#pragma once

#include "LogLine.h"
#include "TextMemory.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace journalviewer {

class LogFile;
class TextFile;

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

    std::uint64_t position;   // start (the line's "[") below, the length's low 24 bits above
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

enum class ReadStatus { Ok, Failed };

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
    // Reads `file` whole and replaces the entries with its entries. On Failed (a read error,
    // or memory refused) the data is left as it was.
    ReadStatus read(const LogFile &file, const ProgressFunction &progress = {});
    // The same, with the texts of `older` (the log's rotations, oldest first) before the
    // file's, as one log: their entries first, in their order. The file is the one followed.
    ReadStatus read(const LogFile &file, const std::vector<TextFile> &older,
                    const ProgressFunction &progress = {});
    // Replaces the entries with those of `text`, which must be UTF-8. False when the
    // memory for the entries is refused; the data is then empty.
    [[nodiscard]] bool parse(LogText text, const ProgressFunction &progress = {});
    void clear();

    // Reads what was appended to the log at `path` since the last read, and parses the
    // lines it completes: the cost is that of the new bytes. A last line without its line
    // feed waits for it; an entry that a load made of such a line is made again once the
    // line is whole, so `firstChanged` is the first entry that is new or made again.
    AppendStatus append(const QString &path, std::size_t &firstChanged);
    // True when the file the text was read from is still at `path` but was cut short or
    // written again from its start (a rotation by copy and truncate): a mapped text then shows
    // what the file holds now, or zeros past its new end, and wants a reload.
    bool wasCutInPlace(const QString &path) const;
    // True when the text is the file's own pages, not a copy.
    bool isMapped() const { return m_text.mapped.data() != nullptr; }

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
        const char *s = m_text.data() + e.start();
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
    ReadStatus readInto(const LogFile &file, const std::vector<TextFile> &older,
                        const ProgressFunction &progress);
    // A generation no data has had yet.
    static std::uint64_t newGeneration();
    // After a whole read or parse: where the complete lines end, and what the last line
    // without a line feed gave.
    void noteTail();
    // After a read or an append: the copy of the file's last bytes (m_tailBytes).
    void noteTailBytes();

    LogText m_text;
    AnonymousMemory m_entries;
    std::size_t m_count = 0;
    std::size_t m_skipped = 0;
    std::uint64_t m_generation = 0;
    // Following: which file the text came from, and where its complete lines end.
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    bool m_fromFile = false;
    std::size_t m_liveBegin = 0; // where the followed file's text begins, after the older ones
    std::size_t m_liveLines = 0; // where its lines begin: after a UTF-8 byte-order mark
    bool m_converted = false;    // the file was UTF-16: its text is not its bytes
    std::size_t m_fileSize = 0;  // the bytes of the file read
    std::size_t m_complete = 0;
    // The file's last bytes as read (up to kTailCheck of them, from m_tailFrom on): a later
    // look compares the file with them, to tell an append from a rewrite. A copy, since a
    // mapped text shows the file as it is now.
    static constexpr std::size_t kTailCheck = 64;
    char m_tailBytes[kTailCheck] = {};
    std::size_t m_tailFrom = 0;
    bool m_tailEntry = false;   // the last entry is a line without its line feed
    bool m_tailSkipped = false; // a line without its line feed counted as skipped
};

} // namespace journalviewer
