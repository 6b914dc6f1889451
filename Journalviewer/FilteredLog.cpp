// The log as the window shows it: loading, searching, following, and the counts kept with
// the shown list.
#include "FilteredLog.h"

#include "JournalviewerConstants.h"
#include "RotatedLogs.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <algorithm>
#include <new>
#include <utility>

#include <unistd.h>

namespace journalviewer {
namespace {

std::string_view valueFor(const LogFields &fields, const QString &key) {
    if (key == kTimestampKey)
        return fields.timestamp;
    if (key == kLevelKey)
        return fields.level;
    if (key == kComponentKey)
        return fields.component;
    if (key == kMessageKey)
        return fields.message;
    return {};
}

} // namespace

FilteredLog::FilteredLog(QString path, QObject *parent)
    : QObject(parent)
    , m_path(std::move(path)) {
    // A cut is noted in a signal handler; it is told here, from the event loop.
    if (const int cut = textCutDescriptor(); cut >= 0) {
        auto *notifier = new QSocketNotifier(cut, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, cut] {
            char drained[64];
            while (::read(cut, drained, sizeof drained) > 0) {
            }
            if (takeTextCut())
                Q_EMIT textCut();
        });
    }
}

FilteredLog::~FilteredLog() = default;

ReadResult FilteredLog::read(const ProgressFunction &progress) {
    m_read.reset();
    const LogFile file = LogFile::open(m_path);
    if (!file.isOpen())
        return file.error();
    // Read and cut into entries in one pass, each chunk while it is still in the cache. The
    // shown entries stay until the new ones are whole, so a read that fails half-way (an I/O
    // error, memory refused) leaves them as a missing file does.
    std::vector<TextFile> older;
    RotationCounts rotations;
    if (m_includeRotated) {
        // Each rotation that cannot be read is left out and counted, never a failure.
        const RotationScan found = findRotations(m_path);
        rotations.skipped = found.missing;
        for (std::optional<TextFile> &text : openRotations(found.found)) {
            if (text)
                older.push_back(std::move(*text));
            else
                ++rotations.skipped;
        }
        rotations.read = older.size();
    }
    LogData fresh;
    if (fresh.read(file, older, progress) != ReadStatus::Ok)
        return {ReadFailure::NotReadWhole, 0};
    m_read = std::move(fresh);
    m_readRotations = rotations;
    return {};
}

void FilteredLog::filter() {
    Q_EMIT shownAboutToBeReset();
    if (m_read) {
        m_shown.clear();
        m_data = std::move(*m_read);
        m_rotationCounts = m_readRotations;
        m_read.reset();
    }
    try {
        m_filter.filter(m_data, m_searchString, m_shown, m_options);
    } catch (const std::bad_alloc &) {
        m_shown.clear(); // no memory for the shown list: show nothing rather than fail
    }
    m_counts = countLevels(m_data, m_shown);
    Q_EMIT shownReset();
    watchForCuts();
}

void FilteredLog::watchForCuts() {
    const bool wanted = m_data.isMapped() && !isFollowing();
    if (!wanted) {
        delete std::exchange(m_cutWatcher, nullptr);
        return;
    }
    if (!m_cutWatcher) {
        m_cutWatcher = new QFileSystemWatcher(this);
        m_cutWatcher->setObjectName(QStringLiteral("cutWatch"));
        connect(m_cutWatcher, &QFileSystemWatcher::fileChanged, this, [this] {
            if (!isFollowing() && m_data.wasCutInPlace(m_path))
                Q_EMIT textCut();
        });
    }
    if (!m_cutWatcher->files().contains(m_path))
        m_cutWatcher->addPath(m_path);
}

ReadResult FilteredLog::reload(const ProgressFunction &progress) {
    const ReadResult result = read(progress);
    filter();
    return result;
}

void FilteredLog::clear() {
    Q_EMIT shownAboutToBeReset();
    m_read.reset();
    m_data.clear();
    m_searchString = QString();
    m_shown.clear();
    m_counts = {};
    m_rotationCounts = {};
    Q_EMIT shownReset();
}

void FilteredLog::search(const QString &searchString) {
    m_searchString = searchString;
    filter();
}

void FilteredLog::setOptions(const FilterOptions &options) {
    if (m_options == options)
        return;
    m_options = options;
    filter();
}

void FilteredLog::setFollowing(bool following) {
    if (following == isFollowing())
        return;
    if (!following) {
        delete std::exchange(m_watcher, nullptr);
        watchForCuts();
        return;
    }
    // Told by the system when the file or its folder changes (a rotation replaces the
    // file); nothing polls. Following sees cuts itself.
    m_watcher = new QFileSystemWatcher(this);
    m_watcher->setObjectName(QStringLiteral("followWatch"));
    m_watcher->addPath(QFileInfo(m_path).absolutePath());
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FilteredLog::logChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FilteredLog::logChanged);
    watchForCuts();
}

FollowResult FilteredLog::takeAppended() {
    // A replaced or re-created file drops out of the watch: watch the one there now.
    if (m_watcher && !m_watcher->files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
    std::size_t firstChanged = 0;
    AppendStatus status = AppendStatus::Failed;
    try {
        status = m_data.append(m_path, firstChanged);
    } catch (const std::bad_alloc &) {
        return {};
    }
    if (status == AppendStatus::Unchanged)
        return {};
    if (status == AppendStatus::Replaced || !m_filter.current(m_data))
        return {FollowStep::Replaced};
    // The shown entries from firstChanged on go (at most the last line, made again now that
    // it is whole), the new ones that pass the search come.
    const auto kept =
        std::size_t(std::lower_bound(m_shown.begin(), m_shown.end(), std::uint32_t(firstChanged)) -
                    m_shown.begin());
    if (kept < m_shown.size()) {
        const LevelCounts gone = countLevels(m_data, m_shown, kept);
        m_counts.errors -= gone.errors;
        m_counts.warnings -= gone.warnings;
        Q_EMIT shownAboutToBeCut(kept);
        m_shown.resize(kept);
        Q_EMIT shownCut();
    }
    ShownList added;
    try {
        added = m_filter.filterAppended(m_data, firstChanged);
    } catch (const std::bad_alloc &) {
        filter();
        return {FollowStep::Refiltered};
    }
    if (!added.empty()) {
        const std::size_t from = m_shown.size();
        Q_EMIT shownAboutToGrow(added.size());
        m_shown.insert(m_shown.end(), added.begin(), added.end());
        Q_EMIT shownGrown();
        const LevelCounts come = countLevels(m_data, m_shown, from);
        m_counts.errors += come.errors;
        m_counts.warnings += come.warnings;
    }
    return {FollowStep::Appended, added.size()};
}

QString FilteredLog::shownValue(std::size_t row, const QString &key) const {
    if (row >= m_shown.size())
        return QString();
    return displayText(valueFor(m_data.fields(m_shown[row]), key));
}

LevelKind FilteredLog::shownKind(std::size_t row) const {
    if (row >= m_shown.size())
        return LevelKind::Other;
    return m_data.entry(m_shown[row]).kind();
}

TextRanges FilteredLog::highlightRangesOf(const QString &shownValue) const {
    return highlightRanges(shownValue, searchTerms(m_searchString), m_options.ignoreCase);
}

} // namespace journalviewer
