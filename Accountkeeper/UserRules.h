// The tests the add-user and edit-user dialogs run, in their order: each answers the
// first refusal, or nothing when the input is accepted.
#pragma once

#include "UserFiles.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace accountkeeper {

struct Refusal {
    QString title;
    QString message;
    bool operator==(const Refusal &other) const = default;
};

// An alias typed in either dialog, with the text of that dialog's user-name field.
std::optional<Refusal> checkAlias(const UserDirectory &users, const QString &alias,
                                  const QString &username);

// The whole entry of the add-user dialog.
std::optional<Refusal> checkNewUser(const UserDirectory &users, const QString &username,
                                    const QString &password, const QString &password2,
                                    const QStringList &aliaslist);

// The passwords of the edit-user dialog.
std::optional<Refusal> checkChangedPassword(const QString &password, const QString &password2);

} // namespace accountkeeper
