// Anonymous memory for the log's text and entries, and the text's decoding to UTF-8.
#include "TextMemory.h"

#include <cstdint>
#include <cstring>

#include <sys/mman.h>

namespace journalviewer {
namespace {

// MADV_POPULATE_WRITE (Linux 5.14), named here for older headers.
constexpr int kPopulateWrite = 23;

std::size_t roundUp(std::size_t bytes, std::size_t to) {
    return (bytes + to - 1) / to * to;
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
    if (!out.reserve(units * 3 + 4 + kScanPadding))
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

void populate(char *at, std::size_t size) {
    madvise(at, size, kPopulateWrite);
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

} // namespace journalviewer
