// The first exposure of an editor's main window and its retries on the user's return.
#include "FirstExposure.h"

#include "PrivilegedRunner.h"
#include "RunFailureSheet.h"
#include "WindowEvents.h"

#include <QScopedValueRollback>

namespace common {

FirstExposure::FirstExposure(QWidget *window, PrivilegedRunner &runner, std::function<bool()> load,
                             LoadRetry retry)
    : m_window(window)
    , m_runner(runner)
    , m_load(std::move(load))
    , m_retry(retry) {
    auto *watch = new platform::ReturnWatch(window);
    watch->onReturn([this] { step(); });
    m_returnWatch = watch;
}

FirstExposure::~FirstExposure() {
    delete m_returnWatch;
}

bool FirstExposure::isOver() const {
    return m_retry == LoadRetry::OnRequest ? !firstexposure : m_loaded;
}

void FirstExposure::windowDidBecomeMain() {
    // After a failure only the user's return tries again: the activation that closes the
    // error sheet (or the password prompt) must not bring the prompt and the sheet back.
    if (isOver() || isWaitingForReturn() || m_stepping)
        return;
    step();
}

bool FirstExposure::isWaitingForReturn() const {
    const platform::ReturnWatch *const watch = m_returnWatch.data();
    return watch && watch->isWaiting();
}

void FirstExposure::step() {
    platform::ReturnWatch *const watch = m_returnWatch.data();
    if (m_stepping)
        return;
    if (m_runner.isBusy()) {
        if (watch)
            watch->arm();
        return;
    }
    const QScopedValueRollback stepping(m_stepping, true);
    if (watch)
        watch->cancel();
    if (firstexposure) {
        if (const RunResult authorization = m_runner.createAuthorization(); !authorization.done()) {
            showRunFailure(m_window, authorization);
            if (watch)
                watch->arm();
            return;
        }
        // Cleared before the load, so a sheet it shows cannot start it again.
        firstexposure = false;
    }
    m_loaded = m_load();
    if (!m_loaded && m_retry == LoadRetry::OnReturn && watch)
        watch->arm();
}

} // namespace common
