// The scans that cut a text into lines and parse each into an entry: the entry writer they
// share, and the portable and the AVX2 scan (LineScanPortable.cpp, LineScanAvx2.cpp). Both
// follow the line rule of LogLine.h and give exactly its entries.
#pragma once

#include "LogLine.h"
#include "LogParser.h"
#include "TextMemory.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace journalviewer::linescan {

// Progress is reported after about this many bytes each.
inline constexpr std::size_t kProgressChunk = std::size_t(4) << 20;
inline constexpr int kProgressFirst = 10;
inline constexpr int kProgressLast = 100;
// The offsets an entry holds of its values are 8 bits each; a line whose header reaches
// further is marked far.
inline constexpr std::size_t kMaxNear = 0xFF;
// "[]()()" and its line feed: no line that gives an entry is shorter.
inline constexpr std::size_t kShortestEntryLine = 7;
// What a scan returns when the memory for the entries is refused.
inline constexpr std::size_t kRefused = std::size_t(-1);

// Appends entries to the entry memory and reports progress by the text parsed so far.
class EntryWriter {
public:
    EntryWriter(AnonymousMemory &entries, const char *base, std::size_t size,
                const ProgressFunction &progress, std::size_t count = 0)
        : m_entries(entries)
        , m_base(base)
        , m_size(size)
        , m_progress(progress)
        , m_count(count)
        , m_populated(count * sizeof(LogEntry)) {}

    // False once the system refuses memory for more entries.
    [[gnu::always_inline]] bool add(const char *line, std::size_t length, const Delimiters &d) {
        if (m_count >= m_room && !makeRoom())
            return false;
        const auto start = std::uint64_t(line - m_base);
        const std::uint64_t position = start | (std::uint64_t(length) << LogEntry::kStartBits);
        const auto kind = levelKindInText(line + d.levelBegin, d.levelEnd - d.levelBegin);
        const auto lengthHigh =
            std::uint16_t((std::uint64_t(length) >> (64 - LogEntry::kStartBits)) |
                          (unsigned(kind) << LogEntry::kKindShift));
        const bool near = std::max({d.levelEnd, d.componentEnd, d.messageBegin}) <= kMaxNear;
        LogEntry *e = reinterpret_cast<LogEntry *>(static_cast<void *>(m_entries.data())) + m_count;
        if constexpr (std::endian::native == std::endian::little) {
            // The entry's two words made in registers and stored whole: a copy of the struct
            // from the stack, or a store per field, costs more once per line.
            const std::uint64_t offsets = d.timestampEnd | d.levelBegin << 8 | d.levelEnd << 16 |
                                          std::uint64_t(d.componentBegin) << 24 |
                                          std::uint64_t(d.componentEnd) << 32 |
                                          std::uint64_t(d.messageBegin) << 40;
            const std::uint64_t words[2] = {position, lengthHigh | (near ? offsets << 16 : 0)};
            static_assert(offsetof(LogEntry, lengthHigh) == 8 &&
                          offsetof(LogEntry, messageBegin) == 15);
            std::memcpy(static_cast<void *>(e), words, sizeof words);
        } else {
            e->position = position;
            e->lengthHigh = lengthHigh;
            e->timestampEnd = near ? std::uint8_t(d.timestampEnd) : 0;
            e->levelBegin = near ? std::uint8_t(d.levelBegin) : 0;
            e->levelEnd = near ? std::uint8_t(d.levelEnd) : 0;
            e->componentBegin = near ? std::uint8_t(d.componentBegin) : 0;
            e->componentEnd = near ? std::uint8_t(d.componentEnd) : 0;
            e->messageBegin = near ? std::uint8_t(d.messageBegin) : 0;
        }
        ++m_count;
        return true;
    }

    // Called with the offset reached; reports now and then.
    void reached(std::size_t done) {
        if (done < m_nextReport || !m_progress)
            return;
        m_nextReport = done + kProgressChunk;
        const int value =
            kProgressFirst + int((kProgressLast - kProgressFirst) * double(done) / double(m_size));
        if (value != m_shown) {
            m_shown = value;
            m_progress(value);
        }
    }

    // A non-empty line that gave no entry.
    void skip() { ++m_skipped; }

    // Appends the entries and skipped lines another writer made of the text after this
    // one's: a load cut into two halves parsed side by side. Their memory is given back as
    // they are copied, so the two lists are never held twice over. False when the memory for
    // the entries is refused.
    [[nodiscard]] bool take(AnonymousMemory &entries, std::size_t count, std::size_t skipped);

    std::size_t count() const { return m_count; }
    std::size_t skipped() const { return m_skipped; }

private:
    // Grows the entry memory when it is full and fills in the next pages at once, not one
    // fault each. False when the system refuses the memory.
    [[gnu::noinline]] bool makeRoom();

    AnonymousMemory &m_entries;
    const char *m_base;
    std::size_t m_size;
    const ProgressFunction &m_progress;
    std::size_t m_count = 0;
    std::size_t m_skipped = 0;
    std::size_t m_populated = 0; // bytes of entry memory known to be filled in
    std::size_t m_room = 0;      // entries that fit before makeRoom is needed
    std::size_t m_nextReport = kProgressChunk;
    int m_shown = kProgressFirst;
};

// Adds the entry of a trimmed line, or counts it as skipped when it is not empty. False
// when the memory for the entry is refused.
inline bool addLine(std::string_view line, EntryWriter &writer) {
    if (const auto d = findDelimiters(line))
        return writer.add(line.data(), line.size(), *d);
    if (!line.empty())
        writer.skip();
    return true;
}

// A scan cuts and parses the lines of base[pos, available). A line whose line feed is not
// there yet is left for the next call, unless `final`. It returns where the next call goes
// on, or kRefused when the memory for the entries is refused.

// The portable scan: memchr for each line feed, then the line rule line by line.
std::size_t scanPortable(const char *base, std::size_t pos, std::size_t available, bool final,
                         EntryWriter &writer);

#ifdef JOURNALVIEWER_X86_64_SCANS
// The AVX2 scan: line feeds and delimiters found 64 bytes at a time. Needs kScanPadding
// bytes readable past `available`, and a processor with AVX2.
std::size_t scanAvx2(const char *base, std::size_t pos, std::size_t available, bool final,
                     EntryWriter &writer);
#endif

// The scan of the path in use (ScanPaths.h).
std::size_t scan(const char *base, std::size_t pos, std::size_t available, bool final,
                 EntryWriter &writer);

// Room for the most entries a text can hold (a line of seven bytes each): only address
// space until used. When even that is refused, the entries grow as they come.
void reserveEntries(AnonymousMemory &entries, std::size_t textSize);

} // namespace journalviewer::linescan
