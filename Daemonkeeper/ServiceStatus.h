// What the control tool's status output says about the service.
#pragma once

#include <QString>

namespace daemonkeeper {

// True when the output says the service runs: "is running under" somewhere and
// "is not running" nowhere (case-sensitive, over the whole output, across lines).
bool statusMeansRunning(const QString &statusOutput);

} // namespace daemonkeeper
