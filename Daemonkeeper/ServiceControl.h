// The mail service as root through the privileged runner: its control tool's start, stop
// and status, and the start-at-boot item switched on and off.
#pragma once

#include "RunResult.h"

namespace common {
class PrivilegedRunner;
}

namespace daemonkeeper {

class ServiceControl {
public:
    explicit ServiceControl(common::PrivilegedRunner &runner);

    // The control tool's start or stop. A Failed result's details tell what the tool wrote
    // on its standard error, the command and its exit status, then what it printed, or that
    // it printed nothing on either stream.
    common::RunResult start();
    common::RunResult stop();
    // The control tool's status; its output tells whether the service runs
    // (statusMeansRunning).
    common::RunResult status();

    // The start-at-boot item copied from its source into the folder of active items, or the
    // active item removed. Whether the item is there afterwards, the file system tells.
    common::RunResult copyStartupItem();
    common::RunResult removeStartupItem();

private:
    common::RunResult control(const char *command);

    common::PrivilegedRunner &m_runner;
};

} // namespace daemonkeeper
