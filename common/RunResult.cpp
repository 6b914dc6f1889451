// The result of a privileged run.
#include "RunResult.h"

#include "FileText.h"

namespace common {

// Exit status 0 gives Done and any other gives Failed, so a tool ended by a signal (128 + signal)
// counts as Failed.
RunResult RunResult::ran(int exitStatus, QByteArray output, QString reason) {
    RunResult result;
    result.outcome = exitStatus == 0 ? RunOutcome::Done : RunOutcome::Failed;
    result.exitStatus = exitStatus;
    result.output = std::move(output);
    result.reason = std::move(reason);
    return result;
}

// Only the reason is set: outcome stays NotStarted and exitStatus stays -1, so started() is false.
RunResult RunResult::notStarted(QString reason) {
    RunResult result;
    result.reason = std::move(reason);
    return result;
}

QString RunResult::text() const {
    return textFromFileBytes(output);
}

} // namespace common
