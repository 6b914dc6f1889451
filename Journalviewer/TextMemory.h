// The memory a log's text lives in, and the text's decoding to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace journalviewer {

// The unit anonymous memory grows by, and the alignment it starts at.
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Room past a text for the scans' loads: a line's first 64 bytes and the 64 after them.
inline constexpr std::size_t kScanPadding = 128;

// Anonymous memory that grows in place where the system can, aligned so that a kernel that
// backs memory with huge pages by itself can. Holds a text made in memory (a decoded one, or
// one given whole) and the entries.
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

// Address space for a log's text that reads as zeros until a file's pages are mapped into
// it, read-only: the text then lives in the page cache, shared with every reader of the
// file, and costs the process no memory of its own. The room past the mapped bytes holds
// the scans' padding, and the growth of a followed log.
//
// A file cut short while mapped makes a read past its new end fault (SIGBUS). Such a fault
// inside a text's address space is answered with a page of zeros in place of the lost one,
// and noted (takeTextCut, textCutDescriptor): the program goes on, and reads the log again.
class MappedText {
public:
    MappedText() = default;
    MappedText(MappedText &&other) noexcept { swap(other); }
    MappedText &operator=(MappedText &&other) noexcept {
        MappedText(std::move(other)).swap(*this);
        return *this;
    }
    MappedText(const MappedText &) = delete;
    MappedText &operator=(const MappedText &) = delete;
    ~MappedText();

    // Takes `bytes` of address space (rounded up to pages); false when it is refused. Once.
    [[nodiscard]] bool reserve(std::size_t bytes);
    // Maps bytes [fileOffset, fileOffset + length) of the open file `fd` at data() + at; `at`
    // and `fileOffset` lie at the same place within a page. False when it is refused, or
    // when it would reach past the room.
    [[nodiscard]] bool map(int fd, std::uint64_t fileOffset, std::size_t at, std::size_t length);
    char *data() const { return m_data; }
    std::size_t capacity() const { return m_capacity; }
    void swap(MappedText &other) noexcept;

private:
    char *m_data = nullptr;
    std::size_t m_capacity = 0;
    int m_slot = -1; // where the cut guard knows this space
};

// The size of a page, which mapped files are placed by.
std::size_t pageSize();

// True once a mapped text lost pages to a file cut short since the last call; clears it.
bool takeTextCut();
// A descriptor that becomes readable when a mapped text loses pages (drain it, then
// takeTextCut); -1 when there is none.
int textCutDescriptor();

// Fills in the pages of [at, at + size) of fresh memory in one call: the first write to each
// would otherwise take a fault per page. Kernels without it (before Linux 5.14) fault as
// usual.
void populate(char *at, std::size_t size);
// Gives the whole pages within [at, at + size) back to the system; they read as zeros after.
void release(char *at, std::size_t size);

// The log's text, UTF-8 after decoding: the file's own pages where they are UTF-8 already,
// else a text made in memory.
struct LogText {
    AnonymousMemory memory;
    MappedText mapped;
    std::size_t size = 0;
    char *data() const { return mapped.data() ? mapped.data() : memory.data(); }
    std::string_view view() const { return {data(), size}; }
};

// True when the text begins with a UTF-16 byte-order mark.
bool isUtf16(const LogText &text);

// Where the text's lines begin: after a UTF-8 byte-order mark, which is dropped; else 0.
std::size_t textStart(const LogText &text);
// The same for the `size` bytes at `bytes`: 3 after a UTF-8 byte-order mark, else 0.
std::size_t textStart(const char *bytes, std::size_t size);

// Decodes the read bytes to UTF-8: a UTF-8 byte-order mark is dropped (overwritten with line
// feeds in memory; a mapped text keeps it, and its lines begin at textStart), a text with a
// UTF-16 byte-order mark is converted into memory of its own, with kScanPadding bytes of
// room past it, anything else is taken as UTF-8 as it is. False when the memory for a
// conversion is refused.
[[nodiscard]] bool decodeToUtf8(LogText &text);

} // namespace journalviewer
