// Interpretation of the control tool's status output.
#include "ServiceStatus.h"

#include "DaemonkeeperConstants.h"

namespace daemonkeeper {

bool statusMeansRunning(const QString &statusOutput) {
    if (statusOutput.contains(constants::kPhraseNotRunning))
        return false;
    return statusOutput.contains(constants::kPhraseRunning);
}

} // namespace daemonkeeper
