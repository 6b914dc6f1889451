// Parsing a text into entries, and the values of an entry.
#include "LogParser.h"

#include "LineScan.h"

#include <atomic>

namespace journalviewer {

std::uint64_t LogData::newGeneration() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

void LogData::clear() {
    *this = LogData{};
    m_generation = newGeneration();
}

bool LogData::parse(LogText text, const ProgressFunction &progress) {
    using namespace linescan;
    clear();
    // The vector scan reads a window past each line start: make sure that much exists.
    if (!text.mapped.data() && !text.memory.reserve(text.size + kScanPadding))
        return false;
    AnonymousMemory entries;
    reserveEntries(entries, text.size);
    EntryWriter writer(entries, text.data(), text.size, progress);
    if (scan(text.data(), 0, text.size, true, writer) == kRefused)
        return false;
    m_text = std::move(text);
    m_entries = std::move(entries);
    m_count = writer.count();
    m_skipped = writer.skipped();
    noteTail();
    return true;
}

std::string_view LogData::line(std::size_t index) const {
    const LogEntry &e = entry(index);
    return text().substr(e.start(), e.length());
}

LogFields LogData::farFields(std::size_t index) const {
    const auto l = line(index);
    // A mapped text changes with its file: a line written over since it was parsed may no
    // longer follow the rule. Its values read as empty until the log is read again.
    const auto d = findDelimiters(l);
    return d ? fieldsOf(l, *d) : LogFields{};
}

} // namespace journalviewer
