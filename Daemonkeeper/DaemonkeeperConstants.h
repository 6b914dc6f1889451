// Daemonkeeper's texts and words, kept in one place; its file, tools and their words are the
// admin kit's (AdminPaths.h).
#pragma once

#include <Translations.h>

#include <QString>

namespace daemonkeeper::constants {

using namespace Qt::StringLiterals;

// The translation context of the texts shown to the user.
struct Texts {
    static constexpr char kName[] = "Daemonkeeper";
};
using Text = platform::TranslatedText<Texts>;

// The first line of a domains file written by the program; an empty line follows it.
inline constexpr auto kDomainsHeader = "# Domain configuration created by Tarnwick Daemonkeeper"_L1;
inline constexpr auto kCommentMark = "#"_L1;

// The phrases of the status output; the first decides whenever it is present.
inline constexpr auto kPhraseNotRunning = "is not running"_L1;
inline constexpr auto kPhraseRunning = "is running under"_L1;

// The status line and the window.
inline constexpr Text kStatusRunning{QT_TRANSLATE_NOOP("Daemonkeeper", "Tarnwick is running")};
inline constexpr Text kStatusNotRunning{
    QT_TRANSLATE_NOOP("Daemonkeeper", "Tarnwick is NOT running")};
// The status line while a task runs as root.
inline constexpr Text kStatusStarting{QT_TRANSLATE_NOOP("Daemonkeeper", "Starting Tarnwick…")};
inline constexpr Text kStatusStopping{QT_TRANSLATE_NOOP("Daemonkeeper", "Stopping Tarnwick…")};
inline constexpr Text kStatusChecking{
    QT_TRANSLATE_NOOP("Daemonkeeper", "Asking whether Tarnwick is running…")};
inline constexpr Text kStatusReading{
    QT_TRANSLATE_NOOP("Daemonkeeper", "Reading the domains file…")};
inline constexpr Text kStatusSaving{QT_TRANSLATE_NOOP("Daemonkeeper", "Saving the domains file…")};
inline constexpr Text kStatusStartupOn{
    QT_TRANSLATE_NOOP("Daemonkeeper", "Switching the start-at-boot item on…")};
inline constexpr Text kStatusStartupOff{
    QT_TRANSLATE_NOOP("Daemonkeeper", "Switching the start-at-boot item off…")};
inline constexpr auto kDomainColumnIdentifier = "domain"_L1;
// Said after a load, under the domains, of lines the save will not write back.
inline constexpr Text kDomainsNotKeptText{QT_TRANSLATE_NOOP(
    "Daemonkeeper",
    "%n line(s) of domains.conf are not domains and will not be kept when you save")};
inline constexpr Text kDomainColumnTitle{QT_TRANSLATE_NOOP("Daemonkeeper", "Domain")};

// Sheets.
inline constexpr Text kDomainErrorTitle{QT_TRANSLATE_NOOP("Daemonkeeper", "Domain error")};
inline constexpr Text kDomainBlankMessage{
    QT_TRANSLATE_NOOP("Daemonkeeper", "The domain may not be blank!")};
inline constexpr Text kDomainLineBreakMessage{
    QT_TRANSLATE_NOOP("Daemonkeeper", "The domain may not contain a line break!")};
inline constexpr Text kDomainUnstorableMessage{QT_TRANSLATE_NOOP(
    "Daemonkeeper",
    "The domain may not begin with \"#\" nor hold characters that cannot be saved!")};
inline constexpr Text kReadErrorTitle{QT_TRANSLATE_NOOP("Daemonkeeper", "Read error")};
inline constexpr Text kReadFailedMessage{
    QT_TRANSLATE_NOOP("Daemonkeeper", "The domains file could not be read!")};
inline constexpr Text kSaveErrorTitle{QT_TRANSLATE_NOOP("Daemonkeeper", "Save error")};
inline constexpr Text kSaveNotLoadedMessage{QT_TRANSLATE_NOOP(
    "Daemonkeeper", "The domains file has not been read yet, so the domain list was not saved!")};
inline constexpr Text kSaveFailedMessage{
    QT_TRANSLATE_NOOP("Daemonkeeper", "The domains file could not be saved!")};
inline constexpr Text kServiceErrorTitle{QT_TRANSLATE_NOOP("Daemonkeeper", "Service error")};
inline constexpr Text kStartFailedMessage{
    QT_TRANSLATE_NOOP("Daemonkeeper", "Tarnwick could not be started!")};
inline constexpr Text kStopFailedMessage{
    QT_TRANSLATE_NOOP("Daemonkeeper", "Tarnwick could not be stopped!")};
// Details of error sheets: the file concerned, and what the control tool printed.
inline constexpr Text kFileDetail{QT_TRANSLATE_NOOP("Daemonkeeper", "File: ")};
inline constexpr Text kOutputDetail{
    QT_TRANSLATE_NOOP("Daemonkeeper", "\n\nOutput of the control tool:\n")};
inline constexpr Text kNoOutputDetail{
    QT_TRANSLATE_NOOP("Daemonkeeper", "\n\nThe control tool printed nothing.")};
inline constexpr Text kStartupErrorTitle{QT_TRANSLATE_NOOP("Daemonkeeper", "Start-at-boot error")};
inline constexpr Text kStartupNotOnMessage{
    QT_TRANSLATE_NOOP("Daemonkeeper", "The start-at-boot item could not be switched on!")};
inline constexpr Text kStartupSourceMissingMessage{QT_TRANSLATE_NOOP(
    "Daemonkeeper",
    "The start-at-boot item could not be switched on: the item to copy is missing!")};
inline constexpr Text kStartupNotOffMessage{
    QT_TRANSLATE_NOOP("Daemonkeeper", "The start-at-boot item could not be switched off!")};

// The question asked before quitting with unsaved changes.
inline constexpr Text kGuardTitle{
    QT_TRANSLATE_NOOP("Daemonkeeper", "Do you want to save your changes before closing?")};
inline constexpr Text kGuardMessage{
    QT_TRANSLATE_NOOP("Daemonkeeper", "If you don't save, all changes will be lost!")};

} // namespace daemonkeeper::constants
