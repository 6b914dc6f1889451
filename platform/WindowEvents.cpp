// Window activation and close forwarding.
#include "WindowEvents.h"

#include <QCloseEvent>
#include <QWidget>

namespace platform {

WindowEvents::WindowEvents(QWidget *window)
    : QObject(window) {
    window->installEventFilter(this);
}

bool WindowEvents::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent()) {
        if (event->type() == QEvent::WindowActivate && m_activated) {
            m_activated();
        } else if (event->type() == QEvent::Close && m_close) {
            if (!m_close()) {
                event->ignore();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
