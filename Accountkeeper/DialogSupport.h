// What the two user dialogs share: their alias column, bringing a window to the front,
// showing a refusal, and Escape as cancel.
#pragma once

#include "UserRules.h"

#include <QWidget>

#include <functional>

namespace accountkeeper {

inline const QString kAliasColumn = QStringLiteral("alias");
inline const QString kAliasColumnTitle = QStringLiteral("Alias");

// Shows the window in front as the key window.
void makeKeyAndOrderFront(QWidget *window);

// The refusal as a sheet on the dialog with one "Ok".
void showRefusal(QWidget *window, const Refusal &refusal);

// Escape anywhere in the window runs `cancel`.
void addCancelShortcut(QWidget *window, const std::function<void()> &cancel);

} // namespace accountkeeper
