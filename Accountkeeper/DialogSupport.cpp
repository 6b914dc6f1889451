// Shared pieces of the user dialogs.
#include "DialogSupport.h"

#include "MessageBoxes.h"
#include "WindowEvents.h"

#include <QScreen>
#include <QShortcut>

#include <algorithm>

namespace accountkeeper {

void belongToWindow(QWidget *dialog, QWidget *owner) {
    dialog->setParent(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

namespace {

// The frame a window gets around its contents: its own once it has been shown, else the
// one of `like`, which the same window manager decorates the same way.
QMargins frameMargins(const QWidget *window, const QWidget *like) {
    const auto margins = [](const QWidget *w) {
        const QRect frame = w->frameGeometry();
        const QRect inner = w->geometry();
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                        frame.right() - inner.right(), frame.bottom() - inner.bottom());
    };
    const QMargins own = margins(window);
    return own.isNull() ? margins(like) : own;
}

// Moves the hidden `dialog` so that it is centred over its owner, kept on the owner's
// screen.
void centreOverOwner(QWidget *dialog) {
    const QWidget *owner = dialog->parentWidget();
    if (!owner || !owner->isVisible())
        return;
    QRect frame = QRect(QPoint(), dialog->size()) + frameMargins(dialog, owner);
    frame.moveCenter(owner->frameGeometry().center());
    if (const QScreen *screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        frame.moveRight(std::min(frame.right(), available.right()));
        frame.moveBottom(std::min(frame.bottom(), available.bottom()));
        frame.moveLeft(std::max(frame.left(), available.left()));
        frame.moveTop(std::max(frame.top(), available.top()));
    }
    // A window's position is that of its frame.
    dialog->move(frame.topLeft());
}

} // namespace

void makeKeyAndOrderFront(QWidget *window) {
    if (!window->isVisible())
        centreOverOwner(window);
    platform::bringToFront(window);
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
