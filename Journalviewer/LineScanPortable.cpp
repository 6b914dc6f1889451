// What every build has of the scans: the entry writer's room for entries, the portable scan
// (the line rule applied line by line, each line found by memchr) and the choice of scan.
#include "LineScan.h"

#include "ScanPaths.h"

namespace journalviewer::linescan {

bool EntryWriter::makeRoom() {
    const std::size_t needed = (m_count + 1) * sizeof(LogEntry);
    if (needed > m_entries.capacity() &&
        !m_entries.reserve(std::max<std::size_t>(m_entries.capacity() * 2, kHugePage)))
        return false;
    // Entries are filled in a step at a time, ahead of the writes.
    constexpr std::size_t kPopulateStep = std::size_t(1) << 20;
    if (needed > m_populated) {
        const std::size_t from = m_populated / kPopulateStep * kPopulateStep;
        populate(m_entries.data() + from, std::min(kPopulateStep, m_entries.capacity() - from));
        m_populated = from + kPopulateStep;
    }
    m_room = std::min(m_entries.capacity(), m_populated) / sizeof(LogEntry);
    return true;
}

bool EntryWriter::take(AnonymousMemory &entries, std::size_t count, std::size_t skipped) {
    const std::size_t needed = (m_count + count) * sizeof(LogEntry);
    if (needed > m_entries.capacity() &&
        !m_entries.reserve(std::max<std::size_t>(m_entries.capacity() * 2, needed)))
        return false;
    // A step at a time: filled in here, copied, and given back there.
    constexpr std::size_t kStep = std::size_t(32) << 20;
    const std::size_t bytes = count * sizeof(LogEntry);
    char *to = m_entries.data() + m_count * sizeof(LogEntry);
    for (std::size_t done = 0; done < bytes; done += kStep) {
        const std::size_t step = std::min(kStep, bytes - done);
        const std::size_t end = m_count * sizeof(LogEntry) + done + step;
        if (end > m_populated) {
            populate(m_entries.data() + m_populated, end - m_populated);
            m_populated = end;
        }
        std::memcpy(to + done, entries.data() + done, step);
        release(entries.data() + done, step);
    }
    m_count += count;
    m_skipped += skipped;
    m_room = std::min(m_entries.capacity(), m_populated) / sizeof(LogEntry);
    return true;
}

std::size_t scanPortable(const char *base, std::size_t pos, std::size_t available, bool final,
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

std::size_t scan(const char *base, std::size_t pos, std::size_t available, bool final,
                 EntryWriter &writer) {
#ifdef JOURNALVIEWER_X86_64_SCANS
    if (scanPath() == ScanPath::Avx2)
        return scanAvx2(base, pos, available, final, writer);
#endif
    return scanPortable(base, pos, available, final, writer);
}

void reserveEntries(AnonymousMemory &entries, std::size_t textSize) {
    if (!entries.reserve(textSize / kShortestEntryLine * sizeof(LogEntry) + sizeof(LogEntry)))
        entries = AnonymousMemory{};
}

} // namespace journalviewer::linescan
