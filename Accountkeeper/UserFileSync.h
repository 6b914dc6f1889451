// Reading both user files and replacing both, as root through the privileged runner.
#pragma once

#include "UserFiles.h"

#include "RunResult.h"

namespace common {
class PrivilegedRunner;
}

namespace accountkeeper {

// Reads users.conf, then aliases.conf; the aliases are parsed first, since each user
// takes its alias list from the finished table. An absent file reads as empty. When Done,
// `lists` receives both files' content; otherwise it is left as it was, and a Failed
// result names the file that could not be read as its details.
common::RunResult readUserFiles(common::PrivilegedRunner &runner, UserLists &lists);

// The lines of each file that a read did not take (linesNotKept) and a save will not write.
struct LinesNotKept {
    qsizetype users = 0;
    qsizetype aliases = 0;
};
// readUserFiles, and when Done, the lines of each file it did not take.
common::RunResult readUserFiles(common::PrivilegedRunner &runner, UserLists &lists,
                                LinesNotKept &notKept);

// Writes both texts to private temporary files, has the helper replace both live files
// from them as one step (root's, mode 700, under a lock on their folder, so a save made at
// the same time elsewhere never mixes with this one), then sets owner and mode on both.
// Stops at the first step that is not Done and returns its result.
common::RunResult writeUserFiles(common::PrivilegedRunner &runner, const UserLists &lists);

} // namespace accountkeeper
