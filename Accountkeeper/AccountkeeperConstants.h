// Accountkeeper's fixed paths, tools, texts and identifiers, in one place.
#pragma once

#include <QString>

namespace accountkeeper {

// Where the desktop keeps this program's settings (the toolbar's arrangement).
inline const QString kOrganizationName = QStringLiteral("Tarnwick");
inline const QString kApplicationName = QStringLiteral("Accountkeeper");

// The mail server's account files.
inline const QString kUsersFile = QStringLiteral("/usr/local/etc/tarnwick/users.conf");
inline const QString kAliasesFile = QStringLiteral("/usr/local/etc/tarnwick/aliases.conf");

// Tools run as root after the files are in place.
inline const QString kChownTool = QStringLiteral("/bin/chown");
inline const QString kChmodTool = QStringLiteral("/bin/chmod");
inline const QString kFileOwner = QStringLiteral("root");
inline const QString kFileMode = QStringLiteral("700");

// First lines of the written files.
inline const QString kUsersHeader = QStringLiteral("# User data created by Tarnwick Accountkeeper");
inline const QString kAliasesHeader =
    QStringLiteral("# Alias data created by Tarnwick Accountkeeper");

// Keys of a user entry, which are also the user table's column identifiers.
inline const QString kUsernameKey = QStringLiteral("username");
inline const QString kPasswordKey = QStringLiteral("password");
inline const QString kAliasesKey = QStringLiteral("aliases");
inline const QString kAliasSeparator = QStringLiteral(", ");

inline const QString kUsersStatusSuffix = QStringLiteral(" Users");

// Toolbar.
inline const QString kToolbarIdentifier = QStringLiteral("TarnwickAccountkeepingToolBar");
inline const QString kReloadItemIdentifier = QStringLiteral("ReloadData");
inline const QString kSaveItemIdentifier = QStringLiteral("SaveData");
inline const QString kReloadItemLabel = QStringLiteral("Reload Users");
inline const QString kSaveItemLabel = QStringLiteral("Save Users");
inline const QString kReloadImage = QStringLiteral("loadicon");
inline const QString kSaveImage = QStringLiteral("saveicon");

// The quit question.
inline const QString kGuardTitle = QStringLiteral("Do you want to save user changes before closing?");
inline const QString kGuardMessage = QStringLiteral("If you don't save, all changes will be lost!");

// Delete confirmation.
inline const QString kDeleteQuestionStart = QStringLiteral("Delete the user named ");
inline const QString kDeleteQuestionEnd = QStringLiteral("?");
inline const QString kDeleteInformative = QStringLiteral("Deleted users cannot be restored.");

// Refusals of the dialogs.
inline const QString kAliasErrorTitle = QStringLiteral("Could not add alias");
inline const QString kAliasIsUserMessage = QStringLiteral("A user allready exist with the name ");
inline const QString kAliasIsAliasMessage =
    QStringLiteral("Another alias allready exist with the name ");
inline const QString kAliasIsOwnNameMessage =
    QStringLiteral("You cannot add an alias with the same name as the user");
inline const QString kAliasBlankMessage = QStringLiteral("You cannot add a blank alias");
inline const QString kAliasBadCharactersMessage =
    QStringLiteral("An alias cannot contain white space or begin with \"#\".");
inline const QString kAliasUnstorableMessage =
    QStringLiteral("The alias holds characters that cannot be saved to the file.");

inline const QString kUsernameErrorTitle = QStringLiteral("Username error");
inline const QString kUsernameBlankMessage = QStringLiteral("The username cannot be blank");
inline const QString kUsernameIsUserMessage =
    QStringLiteral("A user allready exist with the given username ");
inline const QString kUsernameIsAliasMessage =
    QStringLiteral("An alias allready exist with the given name ");
inline const QString kUsernameInAliasListMessage = QStringLiteral(
    "You have specified an alias with the same name as the username. Please remove the alias "
    "inorder to add the user.");
inline const QString kUsernameBadCharactersMessage =
    QStringLiteral("A username cannot contain white space or begin with \"#\".");
inline const QString kUsernameUnstorableMessage =
    QStringLiteral("The username holds characters that cannot be saved to the file.");

inline const QString kPasswordErrorTitle = QStringLiteral("Password error");
inline const QString kPasswordShortMessage =
    QStringLiteral("The password must be at least 3 characters long");
inline const QString kPasswordMismatchMessage =
    QStringLiteral("The two entered passwords did not match");
inline const QString kPasswordBadCharactersMessage = QStringLiteral(
    "A password cannot begin or end with white space, nor contain a line feed.");
inline const QString kPasswordUnstorableMessage =
    QStringLiteral("The password holds characters that cannot be saved to the file.");
inline constexpr int kMinimumPasswordLength = 3;

// An edit confirmed for a user that is no longer in the list.
inline const QString kUpdateErrorTitle = QStringLiteral("Could not update user");
inline const QString kUpdateMissingMessageStart = QStringLiteral("The user named ");
inline const QString kUpdateMissingMessageEnd =
    QStringLiteral(" no longer exists, so the changes were not applied.");
// A confirmed delete whose user went away meanwhile; the message starts as above.
inline const QString kDeleteErrorTitle = QStringLiteral("Could not delete user");
inline const QString kDeleteMissingMessageEnd =
    QStringLiteral(" no longer exists, so nothing was deleted.");

// Failures of reload and save other than the authorization error.
inline const QString kReadErrorTitle = QStringLiteral("Read Error");
inline const QString kReadErrorMessage = QStringLiteral("Could not read the user files.");
inline const QString kSaveErrorTitle = QStringLiteral("Save Error");
inline const QString kSaveTempErrorMessage =
    QStringLiteral("Could not write the user files to a temporary place.");
inline const QString kSaveStepErrorMessage = QStringLiteral("Could not save the user files.");
// Detail of a read error: the file that could not be read.
inline const QString kFileDetail = QStringLiteral("File: ");
inline const QString kSaveNotLoadedMessage =
    QStringLiteral("The user files have not been read yet, so saving could overwrite them.");

} // namespace accountkeeper
