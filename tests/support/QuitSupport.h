// Runs a quit or close request inside the application's running event loop, as the
// program meets it there: the application's real quit ends that loop (closing the windows
// still shown first), so nothing stands in for the end of the program.
#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <functional>

namespace testsupport {

// True when `request` ended the event loop; false when the program went on.
inline bool requestEndsProgram(const std::function<void()> &request) {
    constexpr int kStillRunning = 77;
    QTimer::singleShot(0, qApp, [request] {
        request();
        // Runs only when the request did not end the loop.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(kStillRunning); }, Qt::QueuedConnection);
    });
    return QCoreApplication::exec() != kStillRunning;
}

} // namespace testsupport
