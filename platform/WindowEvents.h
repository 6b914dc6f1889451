// Forwards a window's activation and close requests to a controller, which plays the
// window's delegate: activation drives the first load, a close request asks the controller.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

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

} // namespace platform
