// Following a growing log: reading only what was appended, finishing a line that waited for
// its line feed, and telling an append from a truncated, rewritten or replaced file.
#include "LineScan.h"
#include "LogFileReader.h"
#include "LogParser.h"

#include <algorithm>
#include <cstring>

namespace journalviewer {

void LogData::noteTailBytes() {
    // The bytes before the end that a later look compares: past a byte-order mark, which a
    // text in memory no longer holds.
    if (!m_fromFile || m_converted)
        return;
    m_tailFrom =
        m_fileSize > kTailCheck ? m_fileSize - kTailCheck : std::min<std::size_t>(m_fileSize, 3);
    std::memcpy(m_tailBytes, m_text.data() + m_liveBegin + m_tailFrom, m_fileSize - m_tailFrom);
}

void LogData::noteTail() {
    const std::string_view text = m_text.view();
    noteTailBytes();
    // Only the followed file's lines can be finished by what is appended to it; they begin
    // where its parse began (after its byte-order mark, if it has one).
    const std::size_t lastLf = text.substr(m_liveLines).rfind('\n');
    m_complete = lastLf == std::string_view::npos ? m_liveLines : m_liveLines + lastLf + 1;
    m_tailEntry = m_tailSkipped = false;
    const std::string_view tail = trimmed(text.substr(m_complete));
    if (!tail.empty())
        (parseLine(tail) ? m_tailEntry : m_tailSkipped) = true;
}

bool LogData::wasCutInPlace(const QString &path) const {
    if (!m_fromFile)
        return false;
    const LogFile file = LogFile::open(path);
    if (!file.isOpen() || file.device() != m_device || file.inode() != m_inode)
        return false; // gone or replaced: the text read is still the old file's
    if (file.size() < m_fileSize)
        return true;
    if (m_converted)
        return false;
    char tail[kTailCheck];
    const std::size_t checked = m_fileSize - m_tailFrom;
    return readAt(file.descriptor(), tail, checked, m_tailFrom) != ssize_t(checked) ||
           std::memcmp(tail, m_tailBytes, checked) != 0;
}

AppendStatus LogData::append(const QString &path, std::size_t &firstChanged) {
    using namespace linescan;
    firstChanged = m_count;
    const LogFile file = LogFile::open(path);
    if (!file.isOpen())
        return AppendStatus::Unchanged; // gone for now; a new file is read whole when it comes
    if (!m_fromFile)
        return AppendStatus::Replaced; // nothing read from it yet: read it whole
    if (file.device() != m_device || file.inode() != m_inode || file.size() < m_fileSize)
        return AppendStatus::Replaced;
    if (m_converted)
        return file.size() == m_fileSize ? AppendStatus::Unchanged : AppendStatus::Replaced;
    // The bytes before the old end must be those read: a log truncated and written again
    // past its old size is a new log.
    char tail[kTailCheck];
    const std::size_t checked = m_fileSize - m_tailFrom;
    if (readAt(file.descriptor(), tail, checked, m_tailFrom) != ssize_t(checked) ||
        std::memcmp(tail, m_tailBytes, checked) != 0)
        return AppendStatus::Replaced;
    if (file.size() == m_fileSize)
        return AppendStatus::Unchanged;

    const std::size_t oldSize = m_text.size;
    const std::size_t wanted = file.size() - m_fileSize;
    ssize_t got = 0;
    if (m_text.mapped.data()) {
        // The new bytes' pages mapped after the old: a log that outgrows its room, or whose
        // pages cannot be mapped, is read again whole.
        if (oldSize + wanted + kScanPadding > m_text.mapped.capacity() ||
            !m_text.mapped.map(file.descriptor(), m_fileSize, oldSize, wanted))
            return AppendStatus::Replaced;
        got = ssize_t(wanted);
    } else {
        // Grows by half at least, so appends cost their own bytes and not the log's.
        const std::size_t needed = oldSize + wanted + kScanPadding;
        if (needed > m_text.memory.capacity() &&
            !m_text.memory.reserve(std::max(needed, m_text.memory.capacity() / 2 * 3)))
            return AppendStatus::Failed;
        got = readAt(file.descriptor(), m_text.memory.data() + oldSize, wanted, m_fileSize);
        if (got < 0)
            return AppendStatus::Failed;
        if (got == 0)
            return AppendStatus::Unchanged;
    }

    // The last line so far may have been made an entry, or skipped, without its line feed:
    // it is taken again with what follows.
    const std::size_t count = m_count - (m_tailEntry ? 1 : 0);
    const std::size_t skipped = m_skipped - (m_tailSkipped ? 1 : 0);
    const std::size_t size = oldSize + std::size_t(got);
    const char *base = m_text.data();
    const void *lastLf = memrchr(base + m_complete, '\n', size - m_complete);
    std::size_t complete = m_complete;
    const ProgressFunction noProgress;
    EntryWriter writer(m_entries, base, size, noProgress, count);
    if (lastLf) {
        complete = std::size_t(static_cast<const char *>(lastLf) - base) + 1;
        if (scan(base, m_complete, complete, true, writer) == kRefused) {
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
    noteTailBytes();
    return AppendStatus::Appended;
}

} // namespace journalviewer
