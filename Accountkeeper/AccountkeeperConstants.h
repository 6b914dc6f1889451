// Accountkeeper's texts and identifiers, in one place; its files, tools, owner and mode are
// the admin kit's (AdminPaths.h).
#pragma once

#include <Translations.h>

#include <QString>

namespace accountkeeper {

// The translation context of the texts shown to the user.
struct Texts {
    static constexpr char kName[] = "Accountkeeper";
};
using Text = platform::TranslatedText<Texts>;

// Where the desktop keeps this program's settings (the toolbar's arrangement).
inline const QString kOrganizationName = QStringLiteral("Tarnwick");
inline const QString kApplicationName = QStringLiteral("Accountkeeper");

// First lines of the written files.
inline const QString kUsersHeader = QStringLiteral("# User data created by Tarnwick Accountkeeper");
inline const QString kAliasesHeader =
    QStringLiteral("# Alias data created by Tarnwick Accountkeeper");

// Keys of a user entry, which are also the user table's column identifiers.
inline const QString kUsernameKey = QStringLiteral("username");
inline const QString kPasswordKey = QStringLiteral("password");
inline const QString kAliasesKey = QStringLiteral("aliases");
inline const QString kAliasSeparator = QStringLiteral(", ");

inline constexpr Text kUsersStatusSuffix{QT_TRANSLATE_NOOP("Accountkeeper", " Users")};
// The status line while the files are read or saved as root.
inline constexpr Text kStatusReading{QT_TRANSLATE_NOOP("Accountkeeper", "Reading the user files…")};
inline constexpr Text kStatusSaving{QT_TRANSLATE_NOOP("Accountkeeper", "Saving the user files…")};
// Said after a load, beside the count, of lines the save will not write back.
inline constexpr Text kUsersNotKeptText{QT_TRANSLATE_NOOP(
    "Accountkeeper",
    "%n line(s) of users.conf are not accounts and will not be kept when you save")};
inline constexpr Text kAliasesNotKeptText{QT_TRANSLATE_NOOP(
    "Accountkeeper",
    "%n line(s) of aliases.conf are not aliases and will not be kept when you save")};

// Toolbar.
inline const QString kToolbarIdentifier = QStringLiteral("TarnwickAccountkeepingToolBar");
inline const QString kReloadItemIdentifier = QStringLiteral("ReloadData");
inline const QString kSaveItemIdentifier = QStringLiteral("SaveData");
inline constexpr Text kReloadItemLabel{QT_TRANSLATE_NOOP("Accountkeeper", "Reload Users")};
inline constexpr Text kSaveItemLabel{QT_TRANSLATE_NOOP("Accountkeeper", "Save Users")};
inline const QString kReloadImage = QStringLiteral("loadicon");
inline const QString kSaveImage = QStringLiteral("saveicon");

// The quit question.
inline constexpr Text kGuardTitle{
    QT_TRANSLATE_NOOP("Accountkeeper", "Do you want to save user changes before closing?")};
inline constexpr Text kGuardMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "If you don't save, all changes will be lost!")};

// Delete confirmation.
inline constexpr Text kDeleteQuestionStart{
    QT_TRANSLATE_NOOP("Accountkeeper", "Delete the user named ")};
inline constexpr Text kDeleteQuestionEnd{QT_TRANSLATE_NOOP("Accountkeeper", "?")};
inline constexpr Text kDeleteInformative{
    QT_TRANSLATE_NOOP("Accountkeeper", "Deleted users cannot be restored.")};

// Refusals of the dialogs.
inline constexpr Text kAliasErrorTitle{QT_TRANSLATE_NOOP("Accountkeeper", "Could not add alias")};
inline constexpr Text kAliasIsUserMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "A user allready exist with the name ")};
inline constexpr Text kAliasIsAliasMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "Another alias allready exist with the name ")};
inline constexpr Text kAliasIsOwnNameMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "You cannot add an alias with the same name as the user")};
inline constexpr Text kAliasBlankMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "You cannot add a blank alias")};
inline constexpr Text kAliasBadCharactersMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "An alias cannot contain white space or begin with \"#\".")};
inline constexpr Text kAliasUnstorableMessage{QT_TRANSLATE_NOOP(
    "Accountkeeper", "The alias holds characters that cannot be saved to the file.")};

inline constexpr Text kUsernameErrorTitle{QT_TRANSLATE_NOOP("Accountkeeper", "Username error")};
inline constexpr Text kUsernameBlankMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "The username cannot be blank")};
inline constexpr Text kUsernameIsUserMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "A user allready exist with the given username ")};
inline constexpr Text kUsernameIsAliasMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "An alias allready exist with the given name ")};
inline constexpr Text kUsernameInAliasListMessage{QT_TRANSLATE_NOOP(
    "Accountkeeper",
    "You have specified an alias with the same name as the username. Please remove the alias "
    "inorder to add the user.")};
inline constexpr Text kUsernameBadCharactersMessage{QT_TRANSLATE_NOOP(
    "Accountkeeper", "A username cannot contain white space or begin with \"#\".")};
inline constexpr Text kUsernameUnstorableMessage{QT_TRANSLATE_NOOP(
    "Accountkeeper", "The username holds characters that cannot be saved to the file.")};

inline constexpr Text kPasswordErrorTitle{QT_TRANSLATE_NOOP("Accountkeeper", "Password error")};
inline constexpr Text kPasswordShortMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "The password must be at least 3 characters long")};
inline constexpr Text kPasswordMismatchMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "The two entered passwords did not match")};
inline constexpr Text kPasswordBadCharactersMessage{QT_TRANSLATE_NOOP(
    "Accountkeeper", "A password cannot begin or end with white space, nor contain a line feed.")};
inline constexpr Text kPasswordUnstorableMessage{QT_TRANSLATE_NOOP(
    "Accountkeeper", "The password holds characters that cannot be saved to the file.")};
inline constexpr int kMinimumPasswordLength = 3;

// An edit confirmed for a user that is no longer in the list.
inline constexpr Text kUpdateErrorTitle{
    QT_TRANSLATE_NOOP("Accountkeeper", "Could not update user")};
inline constexpr Text kUpdateMissingMessageStart{
    QT_TRANSLATE_NOOP("Accountkeeper", "The user named ")};
inline constexpr Text kUpdateMissingMessageEnd{
    QT_TRANSLATE_NOOP("Accountkeeper", " no longer exists, so the changes were not applied.")};
// A confirmed delete whose user went away meanwhile; the message starts as above.
inline constexpr Text kDeleteErrorTitle{
    QT_TRANSLATE_NOOP("Accountkeeper", "Could not delete user")};
inline constexpr Text kDeleteMissingMessageEnd{
    QT_TRANSLATE_NOOP("Accountkeeper", " no longer exists, so nothing was deleted.")};

// Failures of reload and save other than the authorization error.
inline constexpr Text kReadErrorTitle{QT_TRANSLATE_NOOP("Accountkeeper", "Read Error")};
inline constexpr Text kReadErrorMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "Could not read the user files.")};
inline constexpr Text kSaveErrorTitle{QT_TRANSLATE_NOOP("Accountkeeper", "Save Error")};
inline constexpr Text kSaveTempErrorMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "Could not write the user files to a temporary place.")};
inline constexpr Text kSaveStepErrorMessage{
    QT_TRANSLATE_NOOP("Accountkeeper", "Could not save the user files.")};
// Detail of a read error: the file that could not be read.
inline constexpr Text kFileDetail{QT_TRANSLATE_NOOP("Accountkeeper", "File: ")};
inline constexpr Text kSaveNotLoadedMessage{QT_TRANSLATE_NOOP(
    "Accountkeeper", "The user files have not been read yet, so saving could overwrite them.")};

} // namespace accountkeeper
