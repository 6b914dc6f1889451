// Reading, decoding, cutting and parsing the log into entries that view one buffer.
#include "LogParser.h"

#include "TermSearch.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

#include <immintrin.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace journalviewer {
namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Room past the text for the parse's vector loads.
constexpr std::size_t kReadPadding = 128;
// A read chunk covers the pages of one page table (the buffer is aligned to it): two threads
// filling pages under the same table would wait for each other's lock on it.
constexpr std::size_t kReadChunk = kHugePage;
// MADV_POPULATE_WRITE (Linux 5.14), named here for older headers.
constexpr int kPopulateWrite = 23;
constexpr std::size_t kPopulateStep = std::size_t(1) << 20;
constexpr std::size_t kProgressChunk = std::size_t(4) << 20;
constexpr std::size_t kMaxNear = 0xFF;
// "[]()()" and its line feed: no line that gives an entry is shorter.
constexpr std::size_t kShortestEntryLine = 7;
constexpr int kProgressFirst = 10;
constexpr int kProgressLast = 100;

std::size_t roundUp(std::size_t bytes, std::size_t to) {
    return (bytes + to - 1) / to * to;
}

// The memory a read may take at most: all of RAM and swap. A larger file cannot be held,
// and asking for it would only end in the system killing the program.
std::uint64_t machineMemory() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return UINT64_MAX;
    return (std::uint64_t(info.totalram) + info.totalswap) * info.mem_unit;
}

// Length of the white-space or line-break character that starts `s`, or 0. The set is
// U+0009 to U+000D, U+0085 and the Unicode space, line and paragraph separators.
std::size_t leadingSpace(const unsigned char *s, std::size_t n) {
    const unsigned char c = s[0];
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    if (c < 0xC2)
        return 0;
    if (c == 0xC2 && n >= 2 && (s[1] == 0x85 || s[1] == 0xA0))
        return 2;
    if (n < 3 || c < 0xE1 || c > 0xE3)
        return 0;
    if (c == 0xE1)
        return s[1] == 0x9A && s[2] == 0x80 ? 3 : 0;
    if (c == 0xE3)
        return s[1] == 0x80 && s[2] == 0x80 ? 3 : 0;
    if (s[1] == 0x80)
        return (s[2] >= 0x80 && s[2] <= 0x8A) || s[2] == 0xA8 || s[2] == 0xA9 || s[2] == 0xAF ? 3
                                                                                              : 0;
    return s[1] == 0x81 && s[2] == 0x9F ? 3 : 0;
}

// Length of the white-space or line-break character that ends `s` (of length n), or 0.
std::size_t trailingSpace(const unsigned char *s, std::size_t n) {
    const unsigned char c = s[n - 1];
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    if (c < 0x80)
        return 0;
    if (n >= 2 && s[n - 2] == 0xC2)
        return leadingSpace(s + n - 2, 2);
    if (n >= 3)
        return leadingSpace(s + n - 3, 3) == 3 ? 3 : 0;
    return 0;
}

void appendUtf8(char *&out, char32_t cp) {
    auto put = [&out](unsigned v) { *out++ = static_cast<char>(v); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

// UTF-16 (after its byte-order mark) to UTF-8; unpaired surrogates and a trailing odd
// byte become U+FFFD.
bool utf16ToUtf8(LogText &text, bool bigEndian) {
    const auto *in = reinterpret_cast<const unsigned char *>(text.memory.data());
    const std::size_t units = (text.size - 2) / 2;
    const bool oddByte = (text.size - 2) % 2 != 0;
    AnonymousMemory out;
    if (!out.reserve(units * 3 + 4 + kReadPadding))
        return false;
    char *o = out.data();
    auto unitAt = [&](std::size_t i) -> char16_t {
        const unsigned char a = in[2 + 2 * i];
        const unsigned char b = in[3 + 2 * i];
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    constexpr char32_t kReplacement = 0xFFFD;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char16_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(o, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(o, u >= 0xD800 && u <= 0xDFFF ? kReplacement : char32_t(u));
    }
    if (oddByte)
        appendUtf8(o, kReplacement);
    text.size = std::size_t(o - out.data());
    text.memory = std::move(out);
    return true;
}

// Offset within `s` of the first `c`, or npos.
std::size_t findIn(std::string_view s, std::size_t from, char c) {
    if (from >= s.size())
        return std::string_view::npos;
    const void *hit = std::memchr(s.data() + from, c, s.size() - from);
    return hit ? std::size_t(static_cast<const char *>(hit) - s.data()) : std::string_view::npos;
}

// The delimiters of a line, as offsets within it.
struct Delimiters {
    std::size_t timestampEnd;   // the first "]"
    std::size_t levelBegin;     // after the first "(" of R1
    std::size_t levelEnd;       // the first ")" after it
    std::size_t componentBegin; // after the first "(" of R2
    std::size_t componentEnd;   // the first ")" after it
    std::size_t messageBegin;   // after the first ")" of R2
};

std::optional<Delimiters> findDelimiters(std::string_view line) {
    constexpr auto npos = std::string_view::npos;
    if (line.size() < 3 || line[0] != '[')
        return std::nullopt;
    Delimiters d{};
    d.timestampEnd = findIn(line, 1, ']');
    if (d.timestampEnd == npos)
        return std::nullopt;
    const std::size_t r1 = d.timestampEnd + 1;
    const std::size_t levelOpen = findIn(line, r1, '(');
    if (levelOpen == npos)
        return std::nullopt;
    d.levelBegin = levelOpen + 1;
    d.levelEnd = findIn(line, d.levelBegin, ')');
    if (d.levelEnd == npos)
        return std::nullopt;
    // R2 begins after the first ")" of R1, which may stand before the level's "(".
    const std::size_t firstClose = findIn(line, r1, ')');
    const std::size_t r2 = firstClose + 1;
    const std::size_t componentOpen = findIn(line, r2, '(');
    if (componentOpen == npos)
        return std::nullopt;
    d.componentBegin = componentOpen + 1;
    d.componentEnd = findIn(line, d.componentBegin, ')');
    if (d.componentEnd == npos)
        return std::nullopt;
    d.messageBegin = findIn(line, r2, ')') + 1;
    return d;
}

LogFields fieldsOf(std::string_view line, const Delimiters &d) {
    return {line.substr(1, d.timestampEnd - 1),
            line.substr(d.levelBegin, d.levelEnd - d.levelBegin),
            line.substr(d.componentBegin, d.componentEnd - d.componentBegin),
            line.substr(d.messageBegin)};
}

std::atomic<std::uint64_t> nextGeneration{1};

} // namespace

AnonymousMemory::~AnonymousMemory() {
    if (m_data)
        munmap(m_data, m_capacity);
}

bool AnonymousMemory::reserve(std::size_t bytes) {
    if (bytes <= m_capacity)
        return true;
    const std::size_t size = roundUp(bytes, kHugePage);
    void *block = MAP_FAILED;
    if (m_data) {
        block = mremap(m_data, m_capacity, size, MREMAP_MAYMOVE);
    } else {
        // Aligned to a huge page, so a kernel that backs memory with huge pages by itself can.
        void *area = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (area != MAP_FAILED) {
            const auto at = reinterpret_cast<std::uintptr_t>(area);
            const std::uintptr_t aligned = roundUp(at, kHugePage);
            if (aligned > at)
                munmap(area, aligned - at);
            munmap(reinterpret_cast<void *>(aligned + size), kHugePage - (aligned - at));
            block = reinterpret_cast<void *>(aligned);
        }
    }
    if (block == MAP_FAILED)
        return false;
    // No MADV_HUGEPAGE: on the virtual machines the kit is measured on, faulting in fresh
    // huge pages costs more than the 4 KiB faults it saves (a 10M-line, 1.17 GB log loaded
    // in 2.2-4.1 s with the advice and 0.75-0.9 s without it).
    m_data = static_cast<char *>(block);
    m_capacity = size;
    return true;
}

bool isUtf16(const LogText &text) {
    const auto *b = reinterpret_cast<const unsigned char *>(text.memory.data());
    return text.size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
}

bool decodeToUtf8(LogText &text) {
    const auto *b = reinterpret_cast<const unsigned char *>(text.memory.data());
    if (text.size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        // Overwrite the mark with line feeds, which the cutting passes over like blanks.
        std::memset(text.memory.data(), '\n', 3);
        return true;
    }
    if (text.size >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return utf16ToUtf8(text, false);
    if (text.size >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return utf16ToUtf8(text, true);
    return true;
}

std::string_view trimmed(std::string_view line) {
    const auto *s = reinterpret_cast<const unsigned char *>(line.data());
    std::size_t begin = 0;
    std::size_t end = line.size();
    while (begin < end) {
        const std::size_t n = leadingSpace(s + begin, end - begin);
        if (n == 0)
            break;
        begin += n;
    }
    while (end > begin) {
        const std::size_t n = trailingSpace(s + begin, end - begin);
        if (n == 0)
            break;
        end -= n;
    }
    return line.substr(begin, end - begin);
}

std::optional<LogFields> parseLine(std::string_view line) {
    const auto d = findDelimiters(line);
    if (!d)
        return std::nullopt;
    return fieldsOf(line, *d);
}

QString displayText(std::string_view value) {
    // Stateless, and a byte-order mark is a character like any other: a value shows every
    // character a search can find in it.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(value.data(), qsizetype(value.size())));
}

LevelKind levelKind(std::string_view level) {
    auto startsWith = [level](std::string_view word) {
        if (level.size() < word.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if ((level[i] | 0x20) != word[i])
                return false;
        return true;
    };
    if (level.empty())
        return LevelKind::Other;
    // By the first letter first: this runs once for every line of a load.
    switch (level[0] | 0x20) {
    case 'e':
        return startsWith("err") || startsWith("emerg") ? LevelKind::Error : LevelKind::Other;
    case 'c':
        return startsWith("crit") ? LevelKind::Error : LevelKind::Other;
    case 'f':
        return startsWith("fatal") ? LevelKind::Error : LevelKind::Other;
    case 'a':
        return startsWith("alert") ? LevelKind::Error : LevelKind::Other;
    case 'p':
        return startsWith("panic") ? LevelKind::Error : LevelKind::Other;
    case 'w':
        return startsWith("warn") ? LevelKind::Warning : LevelKind::Other;
    case 'd':
        return startsWith("debug") ? LevelKind::Debug : LevelKind::Other;
    case 't':
        return startsWith("trace") ? LevelKind::Debug : LevelKind::Other;
    default:
        return LevelKind::Other;
    }
}

void LogData::clear() {
    *this = LogData{};
    m_generation = nextGeneration++;
}

void LogData::noteTail() {
    const std::string_view text = m_text.view();
    const std::size_t lastLf = text.rfind('\n');
    m_complete = lastLf == std::string_view::npos ? 0 : lastLf + 1;
    m_tailEntry = m_tailSkipped = false;
    const std::string_view tail = trimmed(text.substr(m_complete));
    if (!tail.empty())
        (parseLine(tail) ? m_tailEntry : m_tailSkipped) = true;
}

namespace {

constexpr std::uint64_t packedWord(std::string_view word) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < word.size(); ++i)
        value |= std::uint64_t(static_cast<unsigned char>(word[i])) << (8 * i);
    return value;
}

// The level words that levelKindInText knows, by their first letter (its low five bits):
// two at most share one, and a place without a word never matches.
struct LevelWords {
    std::uint64_t bytes[2] = {1, 1}; // packed as a little-endian load reads them
    std::uint64_t mask[2] = {0, 0};
    std::uint64_t size[2] = {0, 0};
    unsigned kind[2] = {0, 0};
};

constexpr std::array<LevelWords, 32> levelTable() {
    std::array<LevelWords, 32> table{};
    const std::pair<std::string_view, LevelKind> words[] = {
        {"err", LevelKind::Error},   {"emerg", LevelKind::Error}, {"crit", LevelKind::Error},
        {"fatal", LevelKind::Error}, {"alert", LevelKind::Error}, {"panic", LevelKind::Error},
        {"warn", LevelKind::Warning}, {"debug", LevelKind::Debug}, {"trace", LevelKind::Debug}};
    for (const auto &[word, kind] : words) {
        LevelWords &place = table[static_cast<unsigned char>(word[0]) & 0x1F];
        const int i = place.mask[0] == 0 ? 0 : 1;
        place.bytes[i] = packedWord(word);
        place.mask[i] = (std::uint64_t(1) << (8 * word.size())) - 1;
        place.size[i] = word.size();
        place.kind[i] = unsigned(kind);
    }
    return table;
}

// levelKind for a level that lies in the text, where the 8 bytes from its start can be
// read: the same answer without a branch per letter (this runs once for every line).
inline LevelKind levelKindInText(const char *level, std::size_t size) {
    if constexpr (std::endian::native != std::endian::little) {
        return levelKind({level, size});
    } else {
        static constexpr std::array<LevelWords, 32> kTable = levelTable();
        std::uint64_t w = 0;
        std::memcpy(&w, level, sizeof w);
        w |= 0x2020202020202020u; // the same folding as levelKind: each byte OR 0x20
        const LevelWords &place = kTable[w & 0x1F];
        const bool first = (size >= place.size[0]) & ((w & place.mask[0]) == place.bytes[0]);
        const bool second = (size >= place.size[1]) & ((w & place.mask[1]) == place.bytes[1]);
        return LevelKind(unsigned(first) * place.kind[0] | unsigned(second) * place.kind[1]);
    }
}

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
        const auto lengthHigh = std::uint16_t((std::uint64_t(length) >> (64 - LogEntry::kStartBits)) |
                                              (unsigned(kind) << LogEntry::kKindShift));
        const bool near = std::max({d.levelEnd, d.componentEnd, d.messageBegin}) <= kMaxNear;
        LogEntry *e = reinterpret_cast<LogEntry *>(static_cast<void *>(m_entries.data())) + m_count;
        if constexpr (std::endian::native == std::endian::little) {
            // The entry's two words made in registers and stored whole: a copy of the struct
            // from the stack, or a store per field, costs more once per line.
            const std::uint64_t offsets =
                d.timestampEnd | d.levelBegin << 8 | d.levelEnd << 16 |
                std::uint64_t(d.componentBegin) << 24 | std::uint64_t(d.componentEnd) << 32 |
                std::uint64_t(d.messageBegin) << 40;
            const std::uint64_t words[2] = {position, lengthHigh | (near ? offsets << 16 : 0)};
            static_assert(offsetof(LogEntry, lengthHigh) == 8 && offsetof(LogEntry, messageBegin) == 15);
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

    std::size_t count() const { return m_count; }
    std::size_t skipped() const { return m_skipped; }

private:
    // Grows the entry memory when it is full and fills in the next pages at once, not one
    // fault each. False when the system refuses the memory.
    [[gnu::noinline]] bool makeRoom() {
        const std::size_t needed = (m_count + 1) * sizeof(LogEntry);
        if (needed > m_entries.capacity() &&
            !m_entries.reserve(std::max<std::size_t>(m_entries.capacity() * 2, kHugePage)))
            return false;
        if (needed > m_populated) {
            const std::size_t from = m_populated / kPopulateStep * kPopulateStep;
            madvise(m_entries.data() + from,
                    std::min(kPopulateStep, m_entries.capacity() - from), kPopulateWrite);
            m_populated = from + kPopulateStep;
        }
        m_room = std::min(m_entries.capacity(), m_populated) / sizeof(LogEntry);
        return true;
    }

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

constexpr std::size_t kRefused = std::size_t(-1);

// Adds the entry of a trimmed line, or counts it as skipped when it is not empty. False
// when the memory for the entry is refused.
bool addLine(std::string_view line, EntryWriter &writer) {
    if (const auto d = findDelimiters(line))
        return writer.add(line.data(), line.size(), *d);
    if (!line.empty())
        writer.skip();
    return true;
}

// Cuts and parses the lines of base[pos, available). A line whose line feed is not there
// yet is left for the next call, unless `final`. Returns where the next call goes on, or
// kRefused when the memory for the entries is refused.
std::size_t parseGeneric(const char *base, std::size_t pos, std::size_t available, bool final,
                         EntryWriter &writer) {
    while (pos < available) {
        const void *hit = std::memchr(base + pos, '\n', available - pos);
        if (!hit && !final)
            break;
        const std::size_t end =
            hit ? std::size_t(static_cast<const char *>(hit) - base) : available;
        if (!addLine(trimmed({base + pos, end - pos}), writer))
            return kRefused;
        pos = end + 1;
        writer.reached(pos);
    }
    return std::min(pos, available);
}

using Mask = std::uint64_t;
constexpr int kWindowBits = 64;

// The first set bit at or after `pos`, or -1.
inline int firstFrom(Mask m, int pos) {
    if (pos >= kWindowBits)
        return -1;
    m &= ~Mask(0) << pos;
    return m ? __builtin_ctzll(m) : -1;
}

struct WindowMasks {
    Mask lf = 0, bracket = 0, open = 0, close = 0;
};

__attribute__((target("avx2"))) inline Mask maskOf(__m256i low, __m256i high, char c) {
    const __m256i v = _mm256_set1_epi8(c);
    const auto lo = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, v)));
    const auto hi = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, v)));
    return Mask(lo) | (Mask(hi) << 32);
}

__attribute__((target("avx2"))) inline WindowMasks windowMasks(const char *s) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32));
    return {maskOf(low, high, '\n'), maskOf(low, high, ']'), maskOf(low, high, '('),
            maskOf(low, high, ')')};
}

__attribute__((target("avx2"))) inline Mask lineFeeds(const char *s) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32));
    return maskOf(low, high, '\n');
}

enum class WindowResult { Found, Absent, BeyondWindow };

// The first set bit of `m` above bit `after` (0 to 64), or 64 when there is none.
inline unsigned firstAbove(Mask m, unsigned after) {
    return unsigned(std::countr_zero(m & (~Mask(1) << std::min(after, unsigned(kWindowBits - 1)))));
}

// The delimiters of a line of `length` bytes from the masks of its first 64 bytes. A
// delimiter that is missing reads as 64, and so does every one searched for after it: one
// test at the end tells whether all were found.
inline WindowResult delimitersFromMasks(const WindowMasks &m, std::size_t length, Delimiters &d) {
    const Mask inLine = length >= std::size_t(kWindowBits) ? ~Mask(0) : (Mask(1) << length) - 1;
    const Mask open = m.open & inLine;
    const Mask close = m.close & inLine;
    const unsigned timestampEnd = firstAbove(m.bracket & inLine, 0);
    const unsigned levelOpen = firstAbove(open, timestampEnd);
    const unsigned levelEnd = firstAbove(close, levelOpen);
    const unsigned firstClose = firstAbove(close, timestampEnd);
    const unsigned componentOpen = firstAbove(open, firstClose);
    const unsigned componentEnd = firstAbove(close, componentOpen);
    if ((levelEnd | componentEnd) & unsigned(kWindowBits))
        return length > std::size_t(kWindowBits) ? WindowResult::BeyondWindow
                                                 : WindowResult::Absent;
    d.timestampEnd = timestampEnd;
    d.levelBegin = levelOpen + 1;
    d.levelEnd = levelEnd;
    d.componentBegin = componentOpen + 1;
    d.componentEnd = componentEnd;
    d.messageBegin = firstAbove(close, firstClose) + 1;
    return WindowResult::Found;
}

inline bool plainByte(unsigned char c) {
    return c > ' ' && c < 0x80;
}

// The same as parseGeneric, with the delimiters within each line's first 64 bytes found in
// a few vector compares. Needs kWindowBits bytes readable past `available`.
__attribute__((target("avx2"))) std::size_t parseAvx2(const char *base, std::size_t pos,
                                                      std::size_t available, bool final,
                                                      EntryWriter &writer) {
    while (pos < available) {
        const char *s = base + pos;
        const std::size_t left = available - pos;
        // Reading past what is read so far would map the next memory as zero pages, and
        // writing there after costs a second fault: leave the last lines for the next call.
        if (!final && left < std::size_t(2 * kWindowBits))
            break;
        const WindowMasks m = windowMasks(s);
        const Mask inText = left >= std::size_t(kWindowBits) ? ~Mask(0) : (Mask(1) << left) - 1;
        const int lf = firstFrom(m.lf & inText, 0);
        std::size_t end = left; // no line feed: the line runs to the end of the text
        if (lf >= 0) {
            end = std::size_t(lf);
        } else {
            // Most lines end within the next 64 bytes; longer ones are searched on.
            const Mask next = left > std::size_t(kWindowBits) ? lineFeeds(s + kWindowBits) : 0;
            const std::size_t nextLeft = left > std::size_t(kWindowBits) ? left - kWindowBits : 0;
            const Mask nextInText =
                nextLeft >= std::size_t(kWindowBits) ? ~Mask(0) : (Mask(1) << nextLeft) - 1;
            const int nextLf = firstFrom(next & nextInText, 0);
            const void *hit = nullptr;
            if (nextLf >= 0)
                hit = s + kWindowBits + nextLf;
            else if (nextLeft > std::size_t(kWindowBits))
                hit = std::memchr(s + 2 * kWindowBits, '\n', nextLeft - kWindowBits);
            if (hit)
                end = std::size_t(static_cast<const char *>(hit) - s);
            else if (!final)
                break; // the rest of this line is not read yet
        }
        if (end >= 3 && s[0] == '[' && plainByte(static_cast<unsigned char>(s[end - 1]))) {
            // Already trimmed: the masks apply to the line as it stands.
            Delimiters d{};
            const WindowResult found = delimitersFromMasks(m, end, d);
            bool ok = found == WindowResult::Found;
            if (found == WindowResult::BeyondWindow) {
                const auto slow = findDelimiters({s, end});
                ok = slow.has_value();
                if (ok)
                    d = *slow;
            }
            if (!ok)
                writer.skip();
            else if (!writer.add(s, end, d))
                return kRefused;
        } else if (!addLine(trimmed({s, end}), writer)) {
            return kRefused;
        }
        pos += end + 1;
        writer.reached(pos);
    }
    return std::min(pos, available);
}

// Adds the line s[0, length) whose first 64 bytes gave `window` (its line feed bits unused).
// False when the memory for the entry is refused.
inline bool addFromWindow(const char *s, std::size_t length, const WindowMasks &window,
                          EntryWriter &writer) {
    if (length >= 3 && s[0] == '[' && plainByte(static_cast<unsigned char>(s[length - 1]))) {
        Delimiters d{};
        const WindowResult found = delimitersFromMasks(window, length, d);
        if (found == WindowResult::Found)
            return writer.add(s, length, d);
        if (found == WindowResult::BeyondWindow) {
            if (const auto slow = findDelimiters({s, length}))
                return writer.add(s, length, *slow);
        }
        writer.skip();
        return true;
    }
    return addLine(trimmed({s, length}), writer);
}

// The delimiter masks of the 64 bytes at `s` (line feeds left out).
__attribute__((target("avx2"))) inline WindowMasks delimiterMasks(const char *s) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 32));
    return {0, maskOf(low, high, ']'), maskOf(low, high, '('), maskOf(low, high, ')')};
}

// Where the line feeds of a run of 64-byte blocks are, as offsets from the run's start;
// room for one in every byte, and for the unconditional writes past the count.
struct LineFeedRun {
    static constexpr std::size_t kBlocks = 64;
    std::uint32_t feeds[kBlocks * kWindowBits + 8];
};

// The same as parseAvx2, reading the text in runs of 64-byte blocks: a run's line feeds
// are found first, then its lines are taken one after the other without a branch per
// block, each with the delimiters of its first 64 bytes, which were just read and are in
// the cache. A run is taken only when the block after it is there too, so no line's first
// 64 bytes reach past what is read. The last lines are left to parseAvx2.
__attribute__((target("avx2"))) std::size_t parseBlocks(const char *base, std::size_t pos,
                                                        std::size_t available, bool final,
                                                        EntryWriter &writer) {
    constexpr std::size_t kBlock = kWindowBits;
    constexpr std::size_t kPrefetchAhead = 16 * kBlock;
    const char *s = base + pos;
    const std::size_t left = available - pos;
    LineFeedRun run;
    std::size_t runStart = 0;  // from s
    std::size_t lineStart = 0; // the line not yet ended, from s
    for (;;) {
        const std::size_t whole = (left - runStart) / kBlock;
        if (whole < 2)
            break;
        const std::size_t blocks = std::min(LineFeedRun::kBlocks, whole - 1);
        std::uint32_t *feed = run.feeds;
        for (std::size_t k = 0; k < blocks; ++k) {
            // Chunks read by the other thread come from the shared cache or memory.
            _mm_prefetch(s + runStart + k * kBlock + kPrefetchAhead, _MM_HINT_T0);
            Mask lf = lineFeeds(s + runStart + k * kBlock);
            const auto offset = std::uint32_t(k * kBlock);
            const int count = __builtin_popcountll(lf);
            // Two written whether there or not: most blocks hold at most that many.
            for (int i = 0; i < 2; ++i) {
                feed[i] = offset + std::uint32_t(__builtin_ctzll(lf | (Mask(1) << 63)));
                lf &= lf - 1;
            }
            for (int i = 2; i < count; ++i) {
                feed[i] = offset + std::uint32_t(__builtin_ctzll(lf));
                lf &= lf - 1;
            }
            feed += count;
        }
        for (const std::uint32_t *f = run.feeds; f != feed; ++f) {
            const std::size_t end = runStart + *f;
            if (!addFromWindow(s + lineStart, end - lineStart, delimiterMasks(s + lineStart),
                               writer))
                return kRefused;
            lineStart = end + 1;
        }
        runStart += blocks * kBlock;
        writer.reached(pos + runStart);
    }
    return parseAvx2(base, pos + lineStart, available, final, writer);
}

std::size_t parseRange(const char *base, std::size_t pos, std::size_t available, bool final,
                       EntryWriter &writer) {
    return vectorPathsAllowed() ? parseBlocks(base, pos, available, final, writer)
                     : parseGeneric(base, pos, available, final, writer);
}

// Room for the most entries a text can hold (a line of seven bytes each): only address
// space until used. When even that is refused, the entries grow as they come.
void reserveEntries(AnonymousMemory &entries, std::size_t textSize) {
    if (!entries.reserve(textSize / kShortestEntryLine * sizeof(LogEntry) + sizeof(LogEntry)))
        entries = AnonymousMemory{};
}

} // namespace

bool LogData::parse(LogText text, const ProgressFunction &progress) {
    clear();
    // The vector parse reads a window past each line start: make sure that much exists.
    if (!text.memory.reserve(text.size + kReadPadding))
        return false;
    AnonymousMemory entries;
    reserveEntries(entries, text.size);
    EntryWriter writer(entries, text.memory.data(), text.size, progress);
    if (parseRange(text.memory.data(), 0, text.size, true, writer) == kRefused)
        return false;
    m_text = std::move(text);
    m_entries = std::move(entries);
    m_count = writer.count();
    m_skipped = writer.skipped();
    noteTail();
    return true;
}

LogFile::~LogFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<LogFile> LogFile::open(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    LogFile file;
    file.m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.m_fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(file.m_fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        std::uint64_t(info.st_size) >= std::min(machineMemory(), LogEntry::kMaxText))
        return std::nullopt;
    file.m_size = std::size_t(info.st_size);
    file.m_device = std::uint64_t(info.st_dev);
    file.m_inode = std::uint64_t(info.st_ino);
    return file;
}

ReadStatus LogData::load(const QString &path, const ProgressFunction &progress) {
    const auto file = LogFile::open(path);
    return file ? read(*file, progress) : ReadStatus::Failed;
}

ReadStatus LogData::read(const LogFile &file, const ProgressFunction &progress) {
    LogData loaded;
    const ReadStatus status = loaded.readInto(file, progress);
    if (status == ReadStatus::Ok)
        *this = std::move(loaded);
    return status;
}

namespace {

// Reads [offset, offset + size) of the file into `out`; the bytes read (fewer at the end
// of the file), or -1 on an error.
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
        // Fresh memory takes a fault per page when first written; one call that fills in the
        // chunk's pages at once costs a fraction of that. Kernels without it fault as usual.
        madvise(chunk, chunkSize(k), kPopulateWrite);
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

ReadStatus LogData::readInto(const LogFile &file, const ProgressFunction &progress) {
    const int fd = file.m_fd;
    try {
        // The file is read up to the size it had when opened: a log that grows meanwhile
        // cannot keep the load going; one truncated meanwhile ends where it ends.
        const std::size_t expected = file.m_size;
        LogText text;
        if (!text.memory.reserve(expected + kReadPadding))
            return ReadStatus::Failed;
        AnonymousMemory entries;
        reserveEntries(entries, expected);
        EntryWriter writer(entries, text.memory.data(), expected, progress);
        // Chunks are read by this thread and a helper (each pays for its own page faults),
        // and parsed here in file order as soon as they are there, while still in the cache.
        ChunkReader reader(fd, text.memory.data(), expected);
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
                parsed = parseRange(text.memory.data(), parsed, text.size, false, writer);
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
            if (parseRange(text.memory.data(), parsed, text.size, true, writer) == kRefused)
                return ReadStatus::Failed;
            m_text = std::move(text);
            m_entries = std::move(entries);
            m_count = writer.count();
            m_skipped = writer.skipped();
            m_generation = nextGeneration++;
            noteTail();
        }
        m_fromFile = true;
        m_converted = utf16;
        m_fileSize = fileSize;
        m_device = file.m_device;
        m_inode = file.m_inode;
    } catch (const std::bad_alloc &) {
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

namespace {

// How many bytes before the old end are compared, to tell an append from a rewrite.
constexpr std::size_t kCheckedTail = 64;

} // namespace

AppendStatus LogData::append(const QString &path, std::size_t &firstChanged) {
    firstChanged = m_count;
    const auto file = LogFile::open(path);
    if (!file)
        return AppendStatus::Unchanged; // gone for now; a new file is read whole when it comes
    if (!m_fromFile)
        return AppendStatus::Replaced; // nothing read from it yet: read it whole
    if (file->m_device != m_device || file->m_inode != m_inode || file->m_size < m_fileSize)
        return AppendStatus::Replaced;
    if (m_converted)
        return file->m_size == m_fileSize ? AppendStatus::Unchanged : AppendStatus::Replaced;
    // The bytes before the old end must be those read: a log truncated and written again
    // past its old size is a new log.
    const std::size_t checkFrom =
        m_fileSize > kCheckedTail ? m_fileSize - kCheckedTail : std::min<std::size_t>(m_fileSize, 3);
    char tail[kCheckedTail];
    const std::size_t checked = m_fileSize - checkFrom;
    if (readAt(file->m_fd, tail, checked, checkFrom) != ssize_t(checked) ||
        std::memcmp(tail, m_text.memory.data() + checkFrom, checked) != 0)
        return AppendStatus::Replaced;
    if (file->m_size == m_fileSize)
        return AppendStatus::Unchanged;

    const std::size_t oldSize = m_text.size;
    const std::size_t wanted = file->m_size - m_fileSize;
    // Grows by half at least, so appends cost their own bytes and not the log's.
    const std::size_t needed = oldSize + wanted + kReadPadding;
    if (needed > m_text.memory.capacity() &&
        !m_text.memory.reserve(std::max(needed, m_text.memory.capacity() / 2 * 3)))
        return AppendStatus::Failed;
    const ssize_t got = readAt(file->m_fd, m_text.memory.data() + oldSize, wanted, m_fileSize);
    if (got < 0)
        return AppendStatus::Failed;
    if (got == 0)
        return AppendStatus::Unchanged;

    // The last line so far may have been made an entry, or skipped, without its line feed:
    // it is taken again with what follows.
    const std::size_t count = m_count - (m_tailEntry ? 1 : 0);
    const std::size_t skipped = m_skipped - (m_tailSkipped ? 1 : 0);
    const std::size_t size = oldSize + std::size_t(got);
    const char *base = m_text.memory.data();
    const void *lastLf = memrchr(base + m_complete, '\n', size - m_complete);
    std::size_t complete = m_complete;
    const ProgressFunction noProgress;
    EntryWriter writer(m_entries, base, size, noProgress, count);
    if (lastLf) {
        complete = std::size_t(static_cast<const char *>(lastLf) - base) + 1;
        if (parseRange(base, m_complete, complete, true, writer) == kRefused) {
            // The entries before `count` are untouched; the last line is taken again at
            // the next look, with the text as it was.
            m_count = count;
            m_skipped = skipped;
            m_tailEntry = m_tailSkipped = false;
            firstChanged = count;
            return AppendStatus::Failed;
        }
    }
    m_text.size = size;
    m_fileSize += std::size_t(got);
    m_count = writer.count();
    m_skipped = skipped + writer.skipped();
    m_complete = complete;
    m_tailEntry = m_tailSkipped = false;
    firstChanged = count;
    return AppendStatus::Appended;
}

std::string_view LogData::line(std::size_t index) const {
    const LogEntry &e = entry(index);
    return text().substr(e.start(), e.length());
}

LogFields LogData::farFields(std::size_t index) const {
    const auto l = line(index);
    return fieldsOf(l, *findDelimiters(l));
}

} // namespace journalviewer
