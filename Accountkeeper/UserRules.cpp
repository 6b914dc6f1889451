// The dialogs' tests. After the documented tests come the refusals of values that would
// not come back the same from the files: white space or a leading "#" in a name (the
// reader splits at the first blank and drops comments), white space at either end of a
// password (trimmed away) or a line feed in it (the end of its line), and what the file's
// bytes cannot hold (a NUL, which ends the text of a read line, and unpaired surrogates
// that would not read back as themselves, FileText.h).
#include "UserRules.h"

#include "AccountkeeperConstants.h"

#include "FileText.h"

#include <algorithm>

namespace accountkeeper {
namespace {

// Stands for the other field of a record when one value is tried: it reads back itself.
const QString kProbe = QStringLiteral("x");

bool hasWhiteSpace(const QString &text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

bool isBadName(const QString &name) {
    return hasWhiteSpace(name) || name.startsWith(QLatin1Char('#'));
}

// What the file's bytes cannot hold, whatever the reading rules.
bool isUnstorable(const QString &value) {
    return value.contains(QChar(0)) || !common::readsBackFromFileBytes(value);
}

std::optional<Refusal> checkPasswords(const QString &password, const QString &password2) {
    if (password.size() < kMinimumPasswordLength)
        return Refusal{kPasswordErrorTitle, kPasswordShortMessage};
    if (password != password2)
        return Refusal{kPasswordErrorTitle, kPasswordMismatchMessage};
    return std::nullopt;
}

// A password is refused exactly when the users file would not give it back.
std::optional<Refusal> checkPasswordReadsBack(const QString &password) {
    if (recordReadsBack(kProbe, password))
        return std::nullopt;
    return Refusal{kPasswordErrorTitle, isUnstorable(password) ? kPasswordUnstorableMessage
                                                               : kPasswordBadCharactersMessage};
}

} // namespace

std::optional<Refusal> checkAlias(const UserDirectory &users, const QString &alias,
                                  const QString &username) {
    if (users.userExists(alias))
        return Refusal{kAliasErrorTitle, kAliasIsUserMessage + alias};
    if (users.aliasExists(alias))
        return Refusal{kAliasErrorTitle, kAliasIsAliasMessage + alias};
    if (alias == username)
        return Refusal{kAliasErrorTitle, kAliasIsOwnNameMessage};
    if (alias.isEmpty())
        return Refusal{kAliasErrorTitle, kAliasBlankMessage};
    if (isBadName(alias))
        return Refusal{kAliasErrorTitle, kAliasBadCharactersMessage};
    if (!recordReadsBack(alias, kProbe))
        return Refusal{kAliasErrorTitle, kAliasUnstorableMessage};
    return std::nullopt;
}

std::optional<Refusal> checkNewUser(const UserDirectory &users, const QString &username,
                                    const QString &password, const QString &password2,
                                    const QStringList &aliaslist) {
    if (username.isEmpty())
        return Refusal{kUsernameErrorTitle, kUsernameBlankMessage};
    if (users.userExists(username))
        return Refusal{kUsernameErrorTitle, kUsernameIsUserMessage};
    if (users.aliasExists(username))
        return Refusal{kUsernameErrorTitle, kUsernameIsAliasMessage};
    if (aliaslist.contains(username))
        return Refusal{kUsernameErrorTitle, kUsernameInAliasListMessage};
    if (auto refusal = checkPasswords(password, password2))
        return refusal;
    if (isBadName(username))
        return Refusal{kUsernameErrorTitle, kUsernameBadCharactersMessage};
    if (!recordReadsBack(username, kProbe))
        return Refusal{kUsernameErrorTitle, kUsernameUnstorableMessage};
    return checkPasswordReadsBack(password);
}

std::optional<Refusal> checkChangedPassword(const QString &password, const QString &password2) {
    if (auto refusal = checkPasswords(password, password2))
        return refusal;
    return checkPasswordReadsBack(password);
}

} // namespace accountkeeper
