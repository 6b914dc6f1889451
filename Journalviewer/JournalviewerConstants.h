// Journalviewer's fixed path, texts and identifiers, kept in one place.
#pragma once

#include <QString>
#include <QStringList>

namespace journalviewer {

inline const QString kLogPath = QStringLiteral("/var/log/tarnwick.log");

// The keys of a log entry, which are also the identifiers of the table's columns.
inline const QString kTimestampKey = QStringLiteral("timestamp");
inline const QString kLevelKey = QStringLiteral("level");
inline const QString kComponentKey = QStringLiteral("component");
inline const QString kMessageKey = QStringLiteral("message");
inline const QStringList kColumnIdentifiers = {kTimestampKey, kLevelKey, kComponentKey,
                                               kMessageKey};
inline const QStringList kColumnTitles = {QStringLiteral("Time"), QStringLiteral("Level"),
                                          QStringLiteral("Component"), QStringLiteral("Message")};

// Load progress.
inline const QString kReadingText = QStringLiteral("Reading log data");
inline const QString kParsingText = QStringLiteral("Parsing log data");
inline const QString kCompleteText = QStringLiteral("Complete...");
inline const QString kFailedText = QStringLiteral("Failed...");
inline const QString kFileErrorTitle = QStringLiteral("File Error");
inline const QString kFileErrorMessage = QStringLiteral("Could not read the log file for Tarnwick");
inline constexpr int kProgressReading = 0;
inline constexpr int kProgressParsing = 10;
inline constexpr int kProgressComplete = 0;
inline constexpr int kProgressFailed = 100;

// The count text: "12 out of 340 entries shown".
inline const QString kCountOutOf = QStringLiteral(" out of ");
inline const QString kCountEntriesShown = QStringLiteral(" entries shown");

// Toolbar.
inline const QString kToolbarIdentifier = QStringLiteral("TarnwickJournalviewerToolBar");
inline const QString kReloadLogItemIdentifier = QStringLiteral("ReloadLog");
inline const QString kSearchLogItemIdentifier = QStringLiteral("SearchLog");
inline const QString kReloadLogLabel = QStringLiteral("Reload Log");
inline const QString kSearchLogLabel = QStringLiteral("Search Log");

// Following the log, levels, case and the detail pane: items beside the documented ones,
// off or neutral until the user turns them on.
inline const QString kFollowLogItemIdentifier = QStringLiteral("FollowLog");
inline const QString kLevelsItemIdentifier = QStringLiteral("FilterLevels");
inline const QString kIgnoreCaseItemIdentifier = QStringLiteral("IgnoreCase");
inline const QString kShowDetailItemIdentifier = QStringLiteral("ShowDetail");
inline const QString kFollowLogLabel = QStringLiteral("Follow Log");
inline const QString kLevelsLabel = QStringLiteral("Levels");
inline const QString kIgnoreCaseLabel = QStringLiteral("Ignore Case");
inline const QString kShowDetailLabel = QStringLiteral("Show Detail");
inline const QString kViewMenuTitle = QStringLiteral("&View");
// The level filter's choices, from all to the fewest.
inline const QStringList kLevelChoices = {QStringLiteral("All Levels"),
                                          QStringLiteral("Warnings and Errors"),
                                          QStringLiteral("Errors Only")};

// The search text separates its terms at this character only.
inline constexpr char16_t kTermSeparator = u' ';

} // namespace journalviewer
