// The AVX2 scan, built for x86-64 only: a run of 64-byte blocks is searched for its line
// feeds at once, and each line's delimiters are read from the masks of its first 64 bytes.
#include "LineScan.h"

#include <immintrin.h>

namespace journalviewer::linescan {
namespace {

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

// The same as scanPortable, with the delimiters within each line's first 64 bytes found in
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

} // namespace

std::size_t scanAvx2(const char *base, std::size_t pos, std::size_t available, bool final,
                     EntryWriter &writer) {
    return parseBlocks(base, pos, available, final, writer);
}

} // namespace journalviewer::linescan
