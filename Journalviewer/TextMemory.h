// The memory a log's text lives in, and the text's decoding to UTF-8.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace journalviewer {

// The unit anonymous memory grows by, and the alignment it starts at.
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Room past a text for the scans' loads: a line's first 64 bytes and the 64 after them.
inline constexpr std::size_t kScanPadding = 128;

// Anonymous memory that grows in place where the system can, aligned so that a kernel that
// backs memory with huge pages by itself can. It never maps a file: a log truncated while
// mapped would kill the program.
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

// Fills in the pages of [at, at + size) of fresh memory in one call: the first write to each
// would otherwise take a fault per page. Kernels without it (before Linux 5.14) fault as
// usual.
void populate(char *at, std::size_t size);

// The log's text, UTF-8 after decoding.
struct LogText {
    AnonymousMemory memory;
    std::size_t size = 0;
    std::string_view view() const { return {memory.data(), size}; }
};

// True when the text begins with a UTF-16 byte-order mark.
bool isUtf16(const LogText &text);

// Decodes the read bytes to UTF-8 in place: a UTF-8 byte-order mark is dropped, a file
// with a UTF-16 byte-order mark is converted, anything else is taken as UTF-8 as it is.
// A converted text has kScanPadding bytes of room past it. False when the memory for a
// conversion is refused.
[[nodiscard]] bool decodeToUtf8(LogText &text);

} // namespace journalviewer
