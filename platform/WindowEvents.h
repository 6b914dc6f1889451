// Forwards a window's activation and close requests to a controller, which plays the
// window's delegate: activation drives the first load, a close request asks the controller.
// Also tells when the user comes back to a window after leaving it (ReturnWatch), and keeps
// the keyboard focus where the user expects it: on a shown sheet, on a dialog brought to the
// front.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

namespace platform {

class WindowEvents : public QObject {
    Q_OBJECT
public:
    // Watches `window`; the forwarder is a child of the window and lives as long as it.
    explicit WindowEvents(QWidget *window);

    // Called each time the window becomes the active window.
    void onActivated(std::function<void()> handler) { m_activated = std::move(handler); }
    // Called when the window is asked to close; returning false keeps it open.
    void onCloseRequested(std::function<bool()> handler) { m_close = std::move(handler); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_activated;
    std::function<bool()> m_close;
};

// Keeps the keyboard focus on the shown sheet or panel: whenever a window it blocks gets
// the focus (a click on a dialog under it, a window manager that focuses the main window
// itself, the user coming back to the window), the sheet takes it back, so its keys work
// and Return answers it: it is activated again, or, where a program may only ask for the
// focus (Wayland, whose compositor may just mark the sheet as wanting attention), shown
// anew. Qt's own relay sends a window-modal sheet's focus to the window under it, and a
// blocked window drops every key. Installed once per program; later calls do nothing.
void keepFocusOnModalWindows();

// Brings the shown top-level window to the front with the keyboard focus, as a dialog's
// makeKeyAndOrderFront does. Where a program may only ask for the focus (Wayland), a
// shown window that does not have it is shown anew: compositors focus a window as it
// appears (sway does whatever it does with requests), while a request alone may only mark
// the window as wanting attention.
void bringToFront(QWidget *window);

// Runs a handler once when the user returns to a window: after arm(), the window had the
// focus with nothing modal over it, lost it to another program or to one of this
// program's ordinary windows, and regains it. Showing and closing the program's own
// sheets and panels (modal windows), and a password prompt that comes and goes while a
// sheet is shown, are no return: an activation that only ends a sheet starts nothing.
class ReturnWatch : public QObject {
    Q_OBJECT
public:
    // Watches `window`; the watch is a child of the window and lives as long as it.
    explicit ReturnWatch(QWidget *window);

    void onReturn(std::function<void()> handler) { m_handler = std::move(handler); }
    // Waits for the next return; the handler runs at most once for it.
    void arm();
    // Stops waiting.
    void cancel();
    bool isWaiting() const { return m_state != State::Idle; }

private:
    enum class State { Idle, Waiting, Away };

    void focusWindowChanged(QWindow *now);
    QWindow *mainWindow() const;
    bool isOwnSheetOrPanel(const QWindow *window) const;

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_lastFocus;
    State m_state = State::Idle;
    std::function<void()> m_handler;
};

} // namespace platform
