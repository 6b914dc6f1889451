// The log as the window shows it, without the window: the log's entries, the search and its
// options, the entries that pass (the shown list) with their error and warning counts, and
// the watch on the file while it is followed. A table model reads it; the controller turns
// the user's actions into its operations.
#pragma once

#include "LogFileReader.h"
#include "LogFilter.h"
#include "LogParser.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <optional>

class QFileSystemWatcher;

namespace journalviewer {

// What taking the appended lines did.
enum class FollowStep {
    Unchanged,  // nothing new, or the file is gone for now (as during a rotation)
    Appended,   // the new entries that pass the search are shown at the end
    Refiltered, // no memory to filter the new entries alone: the search was applied anew
    Replaced,   // the log was truncated, rewritten or replaced: it wants a reload
};

// Of a read with the log's rotations: how many were read with it, and how many were left
// out (missing from their series, or unreadable).
struct RotationCounts {
    std::size_t read = 0;
    std::size_t skipped = 0;
    bool operator==(const RotationCounts &) const = default;
};

struct FollowResult {
    FollowStep step = FollowStep::Unchanged;
    std::size_t shownAdded = 0; // shown entries that came at the end
};

class FilteredLog : public QObject {
    Q_OBJECT
public:
    explicit FilteredLog(QString path, QObject *parent = nullptr);
    ~FilteredLog() override;

    const QString &path() const { return m_path; }

    // Reads the log whole. What it read is shown from the next filter() on, so the shown
    // list changes once per load; on a failure nothing changes, and the result says why.
    ReadResult read(const ProgressFunction &progress = {});
    // Applies the search and its options anew, to the entries last read: the shown list is
    // reset once. With no memory for the shown list, nothing is shown.
    void filter();
    // read(), then filter() whether or not the read failed.
    ReadResult reload(const ProgressFunction &progress = {});
    // Empties the log, the search and the shown list; the options stay.
    void clear();

    // Whether a read takes the log's rotations too (tarnwick.log.1, .2.gz, ...), oldest
    // first, before the log itself. Off at first; a change takes effect at the next read.
    void setIncludeRotated(bool include) { m_includeRotated = include; }
    bool includesRotated() const { return m_includeRotated; }
    // The rotations of the entries shown (all zero when they were read without).
    const RotationCounts &rotationCounts() const { return m_rotationCounts; }

    // A new search text, applied at once.
    void search(const QString &searchString);
    // New options, applied at once where they differ from the current ones.
    void setOptions(const FilterOptions &options);

    // Following: while on, logChanged tells of each change to the file or its folder.
    void setFollowing(bool following);
    bool isFollowing() const { return m_watcher != nullptr; }
    // Reads what was appended to the log since the last read and shows, in place of the
    // shown entries made again (at most a last line that now has its line feed), the new
    // entries that pass the search. The cost is that of the new bytes.
    FollowResult takeAppended();

    const LogData &entries() const { return m_data; }
    const ShownList &shown() const { return m_shown; }
    const LevelCounts &levelCounts() const { return m_counts; }
    const QString &searchString() const { return m_searchString; }
    const FilterOptions &options() const { return m_options; }

    // The value under `key` (an entry key of JournalviewerConstants.h) of the shown entry at
    // `row`, as the window shows it; empty for any other key or row.
    QString shownValue(std::size_t row, const QString &key) const;
    // How the level of the shown entry at `row` reads; Other for a row past the end.
    LevelKind shownKind(std::size_t row) const;
    // Where the search terms stand in a value as the window shows it.
    TextRanges highlightRangesOf(const QString &shownValue) const;

Q_SIGNALS:
    // Around each change to the shown list, so a model can tell its view.
    void shownAboutToBeReset();
    void shownReset();
    void shownAboutToBeCut(std::size_t first); // the shown entries from `first` on go
    void shownCut();
    void shownAboutToGrow(std::size_t count); // `count` shown entries come at the end
    void shownGrown();
    // While following: the log file or its folder changed.
    void logChanged();
    // The file was cut short or written again under the mapped text shown, which now reads as
    // the file holds it, or as zeros where it was cut: the log wants a reload. Told whether
    // or not the log is followed.
    void textCut();

private:
    QString m_path;
    LogData m_data;
    std::optional<LogData> m_read;   // read, and shown from the next filter on
    RotationCounts m_readRotations;  // of m_read
    RotationCounts m_rotationCounts; // of m_data
    bool m_includeRotated = false;
    LogFilter m_filter;
    QString m_searchString;
    FilterOptions m_options;
    ShownList m_shown;
    LevelCounts m_counts;
    // Watches the file for a cut under a mapped text while not following.
    void watchForCuts();

    QFileSystemWatcher *m_watcher = nullptr;    // while following
    QFileSystemWatcher *m_cutWatcher = nullptr; // while a mapped text is shown, not following
};

} // namespace journalviewer
