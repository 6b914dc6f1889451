// Reading both user files and replacing both, as root through the privileged runner.
#pragma once

#include "UserFiles.h"

#include "PrivilegedRunner.h"

namespace accountkeeper {

enum class SyncOutcome {
    Done,
    NotStarted,    // no administrator rights, or a tool could not be started
    Failed,        // a tool ran and failed (an unreadable file, a failed move)
    TempFileFailed // the new files could not be written to private temporary files
};

struct ReloadResult {
    SyncOutcome outcome = SyncOutcome::NotStarted;
    UserLists lists; // both files' content when Done, else empty
    QString failedFile = {}; // the file that could not be read, when Failed
};

// Reads users.conf, then aliases.conf; the aliases are parsed first, since each user
// takes its alias list from the finished table. An absent file reads as empty.
ReloadResult readUserFiles(common::PrivilegedRunner &runner);

// Writes both texts to private temporary files, has the helper replace both live files
// from them as one step (root's, mode 700, under a lock on their folder, so a save made at
// the same time elsewhere never mixes with this one), then sets owner and mode on both.
// Stops at the first step that is not Done. When the outcome is Failed or TempFileFailed and
// `details` is given, it receives what went wrong, for the error sheet.
SyncOutcome writeUserFiles(common::PrivilegedRunner &runner, const UserLists &lists,
                           QString *details = nullptr);

} // namespace accountkeeper
