// Daemonkeeper's fixed paths, tool runs and texts, kept in one place.
#pragma once

#include <QString>

namespace daemonkeeper::constants {

using namespace Qt::StringLiterals;

// The domains file and the ownership a replaced one gets when there was none.
inline constexpr auto kDomainsConf = "/usr/local/etc/tarnwick/domains.conf"_L1;
inline constexpr auto kDomainsFallbackOwner = "root"_L1;
inline constexpr auto kDomainsFallbackGroup = "root"_L1;
inline constexpr auto kDomainsFallbackMode = "644"_L1;

// The first line of a domains file written by the program; an empty line follows it.
inline constexpr auto kDomainsHeader = "# Domain configuration created by Tarnwick Daemonkeeper"_L1;
inline constexpr auto kCommentMark = "#"_L1;

// The service's control tool and its command words.
inline constexpr auto kControlTool = "/usr/local/bin/tarnwickctl"_L1;
inline constexpr auto kCommandStart = "start"_L1;
inline constexpr auto kCommandStop = "stop"_L1;
inline constexpr auto kCommandStatus = "status"_L1;

// The phrases of the status output; the first decides whenever it is present.
inline constexpr auto kPhraseNotRunning = "is not running"_L1;
inline constexpr auto kPhraseRunning = "is running under"_L1;

// The start-at-boot item: its source, the folder of active items and the active copy.
inline constexpr auto kStartupItemSource = "/usr/local/etc/tarnwick/Tarnwick"_L1;
inline constexpr auto kStartupItemsDir = "/Library/StartupItems/"_L1;
inline constexpr auto kStartupItemActive = "/Library/StartupItems/Tarnwick"_L1;
inline constexpr auto kToolCopy = "/bin/cp"_L1;
inline constexpr auto kToolRemove = "/bin/rm"_L1;
inline constexpr auto kRecursiveForce = "-Rf"_L1;

// The status line and the window.
inline constexpr auto kStatusRunning = "Tarnwick is running"_L1;
inline constexpr auto kStatusNotRunning = "Tarnwick is NOT running"_L1;
inline constexpr auto kDomainColumnIdentifier = "domain"_L1;
inline constexpr auto kDomainColumnTitle = "Domain"_L1;

// Sheets.
inline constexpr auto kDomainErrorTitle = "Domain error"_L1;
inline constexpr auto kDomainBlankMessage = "The domain may not be blank!"_L1;
inline constexpr auto kDomainLineBreakMessage = "The domain may not contain a line break!"_L1;
inline constexpr auto kDomainUnstorableMessage =
    "The domain may not begin with \"#\" nor hold characters that cannot be saved!"_L1;
inline constexpr auto kReadErrorTitle = "Read error"_L1;
inline constexpr auto kReadFailedMessage = "The domains file could not be read!"_L1;
inline constexpr auto kSaveErrorTitle = "Save error"_L1;
inline constexpr auto kSaveNotLoadedMessage =
    "The domains file has not been read yet, so the domain list was not saved!"_L1;
inline constexpr auto kSaveFailedMessage = "The domains file could not be saved!"_L1;
inline constexpr auto kServiceErrorTitle = "Service error"_L1;
inline constexpr auto kStartFailedMessage = "Tarnwick could not be started!"_L1;
inline constexpr auto kStopFailedMessage = "Tarnwick could not be stopped!"_L1;
// Details of error sheets: the file concerned, and what the control tool printed.
inline constexpr auto kFileDetail = "File: "_L1;
inline constexpr auto kOutputDetail = "\n\nOutput of the control tool:\n"_L1;
inline constexpr auto kNoOutputDetail = "\n\nThe control tool printed nothing."_L1;
inline constexpr auto kStartupErrorTitle = "Start-at-boot error"_L1;
inline constexpr auto kStartupNotOnMessage = "The start-at-boot item could not be switched on!"_L1;
inline constexpr auto kStartupSourceMissingMessage =
    "The start-at-boot item could not be switched on: the item to copy is missing!"_L1;
inline constexpr auto kStartupNotOffMessage =
    "The start-at-boot item could not be switched off!"_L1;

// The question asked before quitting with unsaved changes.
inline constexpr auto kGuardTitle = "Do you want to save your changes before closing?"_L1;
inline constexpr auto kGuardMessage = "If you don't save, all changes will be lost!"_L1;

} // namespace daemonkeeper::constants
