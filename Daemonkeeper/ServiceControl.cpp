// The control tool's runs and the start-at-boot item's.
#include "ServiceControl.h"

#include "DaemonkeeperConstants.h"

#include "AdminPaths.h"
#include "PrivilegedRunner.h"

namespace daemonkeeper {
namespace {

namespace paths = common::paths;

// Wraps a fixed ASCII constant as a QString through QLatin1String, one character per byte, so the
// tool paths and arguments need no UTF-8 decoding.
QString fixed(const char *text) {
    return QLatin1String(text);
}

} // namespace

ServiceControl::ServiceControl(common::PrivilegedRunner &runner)
    : m_runner(runner) {}

// Runs the control tool with one command word as root. Only a Failed outcome has its details
// extended; any other outcome comes back as the runner gave it.
common::RunResult ServiceControl::control(const char *command) {
    common::RunResult result =
        m_runner.runPrivilegedCapture(fixed(paths::kToolCtl), {fixed(command)});
    if (result.outcome != common::RunOutcome::Failed)
        return result;
    // Its error output leads the details; "printed nothing" only when it printed nothing at all.
    const QString output = result.text();
    // Three cases: no output and no reason adds the nothing-printed note; any output adds the
    // output label and the text; a reason with no output adds nothing more.
    if (output.isEmpty() && result.reason.isEmpty())
        result.details += constants::kNoOutputDetail.text();
    else if (!output.isEmpty())
        result.details += constants::kOutputDetail + output;
    return result;
}

common::RunResult ServiceControl::start() {
    return control(paths::kCommandStart);
}

common::RunResult ServiceControl::stop() {
    return control(paths::kCommandStop);
}

// Goes around control(), so a failed status run keeps the runner's details unchanged.
common::RunResult ServiceControl::status() {
    return m_runner.runPrivilegedCapture(fixed(paths::kToolCtl), {fixed(paths::kCommandStatus)});
}

// The recursive-force flag makes the copy replace an item already in the folder.
common::RunResult ServiceControl::copyStartupItem() {
    return m_runner.runPrivilegedCapture(fixed(paths::kToolCp), {fixed(paths::kRecursiveForce),
                                                                 fixed(paths::kStartupItemSource),
                                                                 fixed(paths::kStartupItemsDir)});
}

common::RunResult ServiceControl::removeStartupItem() {
    return m_runner.runPrivilegedCapture(
        fixed(paths::kToolRm), {fixed(paths::kRecursiveForce), fixed(paths::kStartupItemActive)});
}

} // namespace daemonkeeper
