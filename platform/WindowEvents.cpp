// Window activation and close forwarding, the focus of sheets and dialogs, and the return
// to a window.
#include "WindowEvents.h"

#include <QApplication>
#include <QCloseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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

namespace {

// Whether the shown `modal` takes input from `window`, as Qt decides it: an application-modal
// window blocks every window but its own children; a window-modal one blocks the windows
// of its own lineage and their children, up to its top-level window.
bool blocks(const QWindow *modal, const QWindow *window) {
    if (window == modal || modal->isAncestorOf(window, QWindow::IncludeTransients))
        return false;
    if (modal->modality() == Qt::ApplicationModal)
        return true;
    for (const QWindow *w = window; w; w = w->parent(QWindow::IncludeTransients)) {
        if (w->isAncestorOf(modal, QWindow::IncludeTransients))
            return true;
    }
    return false;
}

// Whether a window may only ask the window system for the focus, which may refuse: on
// Wayland the compositor alone moves it.
bool mayOnlyAskForFocus() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Hides and shows the window again, which keeps its state: a window that appears gets the
// focus where a request for it may be refused. A sheet or panel stays open meanwhile (its
// answer comes only from its buttons).
void showAnew(QWidget *window) {
    window->hide();
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget *widgetOf(const QWindow *window) {
    const auto widgets = QApplication::topLevelWidgets();
    const auto found = std::find_if(widgets.cbegin(), widgets.cend(),
                                    [window](QWidget *w) { return w->windowHandle() == window; });
    return found == widgets.cend() ? nullptr : *found;
}

} // namespace

void keepFocusOnModalWindows() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow *now) {
        QWindow *const modal = QGuiApplication::modalWindow();
        if (!now || !modal || !modal->isVisible() || !blocks(modal, now))
            return;
        if (!mayOnlyAskForFocus()) {
            modal->requestActivate();
            return;
        }
        // After the focus change has been handled, and only while the sheet still lacks
        // the focus: showing it anew moves the focus, which must not start this again. A
        // sheet not on the screen yet gets the focus as it appears.
        QMetaObject::invokeMethod(
            qGuiApp,
            [sheet = QPointer<QWindow>(modal)] {
                if (!sheet || !sheet->isVisible() || !sheet->isExposed() ||
                    QGuiApplication::focusWindow() == sheet ||
                    QGuiApplication::modalWindow() != sheet)
                    return;
                if (QWidget *widget = widgetOf(sheet))
                    showAnew(widget);
            },
            Qt::QueuedConnection);
    });
}

void bringToFront(QWidget *window) {
    window = window->window();
    if (window->isVisible() && !window->isActiveWindow() && mayOnlyAskForFocus()) {
        showAnew(window);
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

ReturnWatch::ReturnWatch(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_lastFocus(QGuiApplication::focusWindow()) {
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &ReturnWatch::focusWindowChanged);
}

void ReturnWatch::arm() {
    m_state = State::Waiting;
}

void ReturnWatch::cancel() {
    m_state = State::Idle;
}

QWindow *ReturnWatch::mainWindow() const {
    return m_window ? m_window->windowHandle() : nullptr;
}

bool ReturnWatch::isOwnSheetOrPanel(const QWindow *window) const {
    if (!window || window->modality() == Qt::NonModal)
        return false;
    return window->modality() == Qt::ApplicationModal || window->transientParent() == mainWindow();
}

void ReturnWatch::focusWindowChanged(QWindow *now) {
    QWindow *const main = mainWindow();
    const QWindow *const before = m_lastFocus;
    m_lastFocus = now;
    if (!main)
        return;
    switch (m_state) {
    case State::Idle:
        return;
    case State::Waiting:
        // Only a focus that leaves the main window itself, with no sheet over it, is a
        // departure: a sheet taking the focus, or the focus passing through nothing while
        // a sheet closes, is not.
        if (before == main && now != main && !isOwnSheetOrPanel(now) &&
            !QGuiApplication::modalWindow())
            m_state = State::Away;
        return;
    case State::Away:
        if (isOwnSheetOrPanel(now)) {
            // The window was hidden for a sheet or panel of ours (the quit question):
            // coming back from it is no return.
            m_state = State::Waiting;
        } else if (now == main && !QGuiApplication::modalWindow()) {
            m_state = State::Idle;
            if (m_handler)
                m_handler();
        }
        return;
    }
}

} // namespace platform
