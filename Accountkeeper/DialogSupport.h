// What the two user dialogs share besides their alias list (AliasListEditor): belonging to
// the main window, bringing a window to the front, showing a refusal, and Escape as cancel.
#pragma once

#include "AccountkeeperConstants.h"
#include "UserRules.h"

#include <QWidget>

#include <functional>

namespace accountkeeper {

// Makes `dialog` a window of its own that belongs to `owner`: transient for it (kept
// above it, in its window group), with a title and a close button but no minimise or
// maximise button. It stays non-modal.
void belongToWindow(QWidget *dialog, QWidget *owner);

// Shows the window in front as the key window (platform::bringToFront), also when it is
// already open behind another. A dialog that was hidden opens centred over the window it
// belongs to.
void makeKeyAndOrderFront(QWidget *window);

// The refusal as a sheet on the dialog with one "Ok".
void showRefusal(QWidget *window, const Refusal &refusal);

// Escape anywhere in the window runs `cancel`.
void addCancelShortcut(QWidget *window, const std::function<void()> &cancel);

} // namespace accountkeeper
