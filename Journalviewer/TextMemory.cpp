// Anonymous memory for the log's text and entries, and the text's decoding to UTF-8.
#include "TextMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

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
    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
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
    text.mapped = MappedText{};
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

namespace {

// The address spaces of the mapped texts, for the fault handler: a slot is free when its
// begin is 0. A program has a text or two (the one shown, the one being read).
constexpr int kGuardSlots = 16;
struct GuardSlot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
};
GuardSlot guardSlots[kGuardSlots];
std::atomic<bool> textCut{false};
int cutPipe[2] = {-1, -1};
struct sigaction previousBusAction {};

// Runs in the thread that read a page of a mapped file that is no longer there. Only
// async-signal-safe calls: mmap of a page of zeros over the lost one, a write to a pipe.
void onBusError(int signal, siginfo_t *info, void *context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (const GuardSlot &slot : guardSlots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= slot.end.load(std::memory_order_acquire))
            continue;
        const std::uintptr_t page = at & ~(std::uintptr_t(sysconf(_SC_PAGESIZE)) - 1);
        void *zeros = mmap(reinterpret_cast<void *>(page), std::size_t(sysconf(_SC_PAGESIZE)),
                           PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED)
            break;
        textCut.store(true, std::memory_order_release);
        const char note = 1;
        [[maybe_unused]] const ssize_t ignored = write(cutPipe[1], &note, 1);
        return; // the read runs again, on the zeros
    }
    // Not a text's: as it would have been without this handler.
    if ((previousBusAction.sa_flags & SA_SIGINFO) && previousBusAction.sa_sigaction) {
        previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN &&
        previousBusAction.sa_handler != nullptr) {
        previousBusAction.sa_handler(signal);
        return;
    }
    ::signal(SIGBUS, SIG_DFL); // the read faults again, and ends the program as before
}

// Installs the handler once, with the pipe that tells the event loop of a cut.
void installGuard() {
    static const bool installed = [] {
        if (pipe2(cutPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            cutPipe[0] = cutPipe[1] = -1;
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGBUS, &action, &previousBusAction) == 0;
    }();
    (void)installed;
}

int guard(char *data, std::size_t size) {
    installGuard();
    for (int i = 0; i < kGuardSlots; ++i) {
        std::uintptr_t expected = 0;
        GuardSlot &slot = guardSlots[i];
        // The end first, so that a handler that sees the begin sees the whole range.
        if (slot.begin.load(std::memory_order_relaxed) != 0)
            continue;
        slot.end.store(reinterpret_cast<std::uintptr_t>(data) + size, std::memory_order_release);
        if (slot.begin.compare_exchange_strong(expected, reinterpret_cast<std::uintptr_t>(data),
                                               std::memory_order_acq_rel))
            return i;
    }
    return -1;
}

void unguard(int slot) {
    if (slot >= 0)
        guardSlots[slot].begin.store(0, std::memory_order_release);
}

} // namespace

std::size_t pageSize() {
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

bool takeTextCut() {
    return textCut.exchange(false, std::memory_order_acq_rel);
}

int textCutDescriptor() {
    installGuard();
    return cutPipe[0];
}

MappedText::~MappedText() {
    if (!m_data)
        return;
    unguard(m_slot);
    munmap(m_data, m_capacity);
}

void MappedText::swap(MappedText &other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_slot, other.m_slot);
}

bool MappedText::reserve(std::size_t bytes) {
    if (m_data)
        return bytes <= m_capacity;
    const std::size_t size = roundUp(std::max<std::size_t>(bytes, 1), pageSize());
    // Read-only zeros: no memory is taken until a file is mapped in, and none then.
    void *area = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED)
        return false;
    m_data = static_cast<char *>(area);
    m_capacity = size;
    m_slot = guard(m_data, m_capacity);
    if (m_slot < 0) {
        // Without the guard a cut file would end the program: no mapping, then.
        munmap(m_data, m_capacity);
        m_data = nullptr;
        m_capacity = 0;
        return false;
    }
    return true;
}

bool MappedText::map(int fd, std::uint64_t fileOffset, std::size_t at, std::size_t length) {
    const std::size_t page = pageSize();
    if (!m_data || at % page != fileOffset % page || at > m_capacity || length > m_capacity - at)
        return false;
    if (length == 0)
        return true;
    const std::size_t within = at % page;
    void *mapped = mmap(m_data + at - within, length + within, PROT_READ, MAP_PRIVATE | MAP_FIXED,
                        fd, off_t(fileOffset - within));
    return mapped != MAP_FAILED;
}

void populate(char *at, std::size_t size) {
    madvise(at, size, kPopulateWrite);
}

void release(char *at, std::size_t size) {
    const auto begin = roundUp(reinterpret_cast<std::uintptr_t>(at), pageSize());
    const auto end = (reinterpret_cast<std::uintptr_t>(at) + size) / pageSize() * pageSize();
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
}

bool isUtf16(const LogText &text) {
    const auto *b = reinterpret_cast<const unsigned char *>(text.data());
    return text.size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
}

std::size_t textStart(const char *bytes, std::size_t size) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
}

bool hasUtf8Mark(const LogText &text) {
    return textStart(text.data(), text.size) != 0;
}

std::size_t textStart(const LogText &text) {
    return hasUtf8Mark(text) ? 3 : 0;
}

bool decodeToUtf8(LogText &text) {
    const auto *b = reinterpret_cast<const unsigned char *>(text.data());
    if (hasUtf8Mark(text)) {
        // Overwrite the mark with line feeds, which the cutting passes over like blanks; a
        // mapped text cannot be written, and its lines begin after the mark.
        if (!text.mapped.data())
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
