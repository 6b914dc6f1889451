// Shared pieces of the user dialogs.
#include "DialogSupport.h"

#include "MessageBoxes.h"

#include <QShortcut>

namespace accountkeeper {

void makeKeyAndOrderFront(QWidget *window) {
    window->show();
    window->raise();
    window->activateWindow();
}

void showRefusal(QWidget *window, const Refusal &refusal) {
    platform::beginAlertSheet(window, refusal.title, refusal.message);
}

void addCancelShortcut(QWidget *window, const std::function<void()> &cancel) {
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, cancel);
}

} // namespace accountkeeper
