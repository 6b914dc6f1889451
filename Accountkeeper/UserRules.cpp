// The dialogs' tests. After the documented tests come the refusals of values that would
// not come back the same from the files: white space or a leading "#" in a name (the
// reader splits at the first blank and drops comments), white space at either end of a
// password (trimmed away) and a line break anywhere.
#include "UserRules.h"

#include "AccountkeeperConstants.h"

#include <algorithm>

namespace accountkeeper {
namespace {

bool hasWhiteSpace(const QString &text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

bool isBadName(const QString &name) {
    return hasWhiteSpace(name) || name.startsWith(QLatin1Char('#'));
}

bool isBadPassword(const QString &password) {
    return password.trimmed().size() != password.size() ||
           std::any_of(password.cbegin(), password.cend(), isLineBreak);
}

std::optional<Refusal> checkPasswords(const QString &password, const QString &password2) {
    if (password.size() < kMinimumPasswordLength)
        return Refusal{kPasswordErrorTitle, kPasswordShortMessage};
    if (password != password2)
        return Refusal{kPasswordErrorTitle, kPasswordMismatchMessage};
    return std::nullopt;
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
    if (isBadPassword(password))
        return Refusal{kPasswordErrorTitle, kPasswordBadCharactersMessage};
    return std::nullopt;
}

std::optional<Refusal> checkChangedPassword(const QString &password, const QString &password2) {
    if (auto refusal = checkPasswords(password, password2))
        return refusal;
    if (isBadPassword(password))
        return Refusal{kPasswordErrorTitle, kPasswordBadCharactersMessage};
    return std::nullopt;
}

} // namespace accountkeeper
