// Journalviewer's fixed path, texts and identifiers, kept in one place.
#pragma once

#include <Translations.h>

#include <QString>
#include <QStringList>

#include <array>

namespace journalviewer {

// The translation context of the texts below.
struct Texts {
    static constexpr char kName[] = "Journalviewer";
};
using Text = platform::TranslatedText<Texts>;

inline const QString kLogPath = QStringLiteral("/var/log/tarnwick.log");

// The keys of a log entry, which are also the identifiers of the table's columns.
inline const QString kTimestampKey = QStringLiteral("timestamp");
inline const QString kLevelKey = QStringLiteral("level");
inline const QString kComponentKey = QStringLiteral("component");
inline const QString kMessageKey = QStringLiteral("message");
inline const QStringList kColumnIdentifiers = {kTimestampKey, kLevelKey, kComponentKey,
                                               kMessageKey};
inline constexpr std::array<Text, 4> kColumnTitles = {
    Text{QT_TRANSLATE_NOOP("Journalviewer", "Time")},
    Text{QT_TRANSLATE_NOOP("Journalviewer", "Level")},
    Text{QT_TRANSLATE_NOOP("Journalviewer", "Component")},
    Text{QT_TRANSLATE_NOOP("Journalviewer", "Message")}};

// Load progress.
inline constexpr Text kReadingText{QT_TRANSLATE_NOOP("Journalviewer", "Reading log data")};
inline constexpr Text kParsingText{QT_TRANSLATE_NOOP("Journalviewer", "Parsing log data")};
inline constexpr Text kCompleteText{QT_TRANSLATE_NOOP("Journalviewer", "Complete...")};
inline constexpr Text kFailedText{QT_TRANSLATE_NOOP("Journalviewer", "Failed...")};
inline constexpr Text kFileErrorTitle{QT_TRANSLATE_NOOP("Journalviewer", "File Error")};
inline constexpr Text kFileErrorMessage{
    QT_TRANSLATE_NOOP("Journalviewer", "Could not read the log file for Tarnwick")};
inline constexpr int kProgressReading = 0;
inline constexpr int kProgressParsing = 10;
inline constexpr int kProgressComplete = 0;
inline constexpr int kProgressFailed = 100;

// The count text: "12 out of 340 entries shown", the numbers in plain decimal digits;
// the same words whatever the counts.
inline constexpr Text kCountText{QT_TRANSLATE_NOOP("Journalviewer", "%1 out of %2 entries shown")};

// Toolbar.
inline const QString kToolbarIdentifier = QStringLiteral("TarnwickJournalviewerToolBar");
inline const QString kReloadLogItemIdentifier = QStringLiteral("ReloadLog");
inline const QString kSearchLogItemIdentifier = QStringLiteral("SearchLog");
inline constexpr Text kReloadLogLabel{QT_TRANSLATE_NOOP("Journalviewer", "Reload Log")};
inline constexpr Text kSearchLogLabel{QT_TRANSLATE_NOOP("Journalviewer", "Search Log")};

// Following the log, levels, case and the detail pane: items beside the documented ones,
// off or neutral until the user turns them on.
inline const QString kFollowLogItemIdentifier = QStringLiteral("FollowLog");
inline const QString kLevelsItemIdentifier = QStringLiteral("FilterLevels");
inline const QString kIgnoreCaseItemIdentifier = QStringLiteral("IgnoreCase");
inline const QString kShowDetailItemIdentifier = QStringLiteral("ShowDetail");
inline const QString kIncludeRotatedItemIdentifier = QStringLiteral("IncludeRotated");
inline constexpr Text kFollowLogLabel{QT_TRANSLATE_NOOP("Journalviewer", "Follow Log")};
inline constexpr Text kLevelsLabel{QT_TRANSLATE_NOOP("Journalviewer", "Levels")};
inline constexpr Text kIgnoreCaseLabel{QT_TRANSLATE_NOOP("Journalviewer", "Ignore Case")};
inline constexpr Text kShowDetailLabel{QT_TRANSLATE_NOOP("Journalviewer", "Show Detail")};
// The same four in the View menu, with their access keys.
inline constexpr Text kFollowLogMenuText{QT_TRANSLATE_NOOP("Journalviewer", "&Follow Log")};
inline constexpr Text kIgnoreCaseMenuText{QT_TRANSLATE_NOOP("Journalviewer", "Ignore &Case")};
inline constexpr Text kShowDetailMenuText{QT_TRANSLATE_NOOP("Journalviewer", "Show &Detail")};
// The log's rotations (tarnwick.log.1, .2.gz, ...) read before it; off at first.
inline constexpr Text kIncludeRotatedLabel{
    QT_TRANSLATE_NOOP("Journalviewer", "Include Rotated Logs")};
inline constexpr Text kIncludeRotatedMenuText{
    QT_TRANSLATE_NOOP("Journalviewer", "Include &Rotated Logs")};
// Going from error to error among the shown entries (warnings count too).
inline constexpr Text kNextProblemMenuText{
    QT_TRANSLATE_NOOP("Journalviewer", "&Next Error or Warning")};
inline constexpr Text kPreviousProblemMenuText{
    QT_TRANSLATE_NOOP("Journalviewer", "&Previous Error or Warning")};
inline constexpr Text kWrappedToFirstText{
    QT_TRANSLATE_NOOP("Journalviewer", "Went on from the first error or warning shown")};
inline constexpr Text kWrappedToLastText{
    QT_TRANSLATE_NOOP("Journalviewer", "Went back from the last error or warning shown")};
inline constexpr Text kNoProblemShownText{
    QT_TRANSLATE_NOOP("Journalviewer", "No error or warning is shown")};
inline constexpr Text kViewMenuTitle{QT_TRANSLATE_NOOP("Journalviewer", "&View")};
// The File menu: reloading, and leaving as every desktop program does (Ctrl+W, Ctrl+Q).
inline constexpr Text kFileMenuTitle{QT_TRANSLATE_NOOP("Journalviewer", "&File")};
inline constexpr Text kReloadLogMenuText{QT_TRANSLATE_NOOP("Journalviewer", "&Reload Log")};
inline constexpr Text kCloseWindowMenuText{QT_TRANSLATE_NOOP("Journalviewer", "&Close Window")};
inline constexpr Text kQuitMenuText{QT_TRANSLATE_NOOP("Journalviewer", "&Quit")};
// Shown while following is on but the user reads older lines above the newest.
inline constexpr Text kFollowPausedText{
    QT_TRANSLATE_NOOP("Journalviewer", "Following paused: scroll to the end to resume")};
// The level filter's choices, from all to the fewest.
inline constexpr std::array<Text, 3> kLevelChoices = {
    Text{QT_TRANSLATE_NOOP("Journalviewer", "All Levels")},
    Text{QT_TRANSLATE_NOOP("Journalviewer", "Warnings and Errors")},
    Text{QT_TRANSLATE_NOOP("Journalviewer", "Errors Only")}};

inline constexpr std::array<Text, 3> kLevelChoiceMenuTexts = {
    Text{QT_TRANSLATE_NOOP("Journalviewer", "&All Levels")},
    Text{QT_TRANSLATE_NOOP("Journalviewer", "&Warnings and Errors")},
    Text{QT_TRANSLATE_NOOP("Journalviewer", "Errors &Only")}};

// The search text separates its terms at this character only.
inline constexpr char16_t kTermSeparator = u' ';

} // namespace journalviewer
