// The first exposure of an editor's main window: at its first activation the authorization
// is obtained, then the program's files are read; a step that fails is tried again when the
// user comes back to the window, never on the activation that closes its error sheet (or the
// password prompt).
#pragma once

#include <QPointer>

#include <functional>

class QWidget;

namespace platform {
class ReturnWatch;
}

namespace common {

class PrivilegedRunner;

// What happens when the first load fails after the authorization was given.
enum class LoadRetry {
    OnRequest, // only the program's own request loads again: the exposure ends once authorized
    OnReturn,  // the load is tried again at the user's next return, until it succeeds
};

class FirstExposure {
public:
    // `load` reads the program's files, shows its own error when it cannot, and says whether
    // it read them. The watch for the user's return is a child of `window`.
    FirstExposure(QWidget *window, PrivilegedRunner &runner, std::function<bool()> load,
                  LoadRetry retry);
    ~FirstExposure();
    FirstExposure(const FirstExposure &) = delete;
    FirstExposure &operator=(const FirstExposure &) = delete;

    // The window became the active window: the first step, unless the exposure is over, waits
    // for the user's return or is stepping already.
    void windowDidBecomeMain();
    // The step now: the authorization while there is none (a refusal shows the
    // authorization sheet), then the load. The window is activated, and the user may come
    // back to it, while a run waits (the runner lets it repaint): none of that starts a step
    // inside the step or inside another run; a return during another run is waited for
    // again.
    void step();

    // No authorization has been obtained yet.
    bool isFirstExposure() const { return firstexposure; }
    // Waiting for the user's return to try the authorization or the load again.
    bool isWaitingForReturn() const;

private:
    bool isOver() const;

    QWidget *m_window;
    PrivilegedRunner &m_runner;
    std::function<bool()> m_load;
    LoadRetry m_retry;
    bool firstexposure = true;
    bool m_loaded = false;
    bool m_stepping = false;
    // Owned by the window, which outlives this object: removed with it so no return reaches
    // an exposure that is gone.
    QPointer<platform::ReturnWatch> m_returnWatch;
};

} // namespace common
