// The helper's own replacement of the mail server's files from a caller's temporary
// files: each temporary file is opened once, without following links or blocking, and
// checked on that descriptor; the live files are then replaced whole, under a lock on
// their folder, so two saves at once never mix or cut each other's files.
#pragma once

#include "RequestPolicy.h"

#include <string>
#include <vector>

namespace adminhelper {

// The temporary file, opened O_RDONLY|O_NOFOLLOW|O_NONBLOCK. `fd` is -1 and `refusal`
// says why when it cannot be opened or fails checkTempFile.
struct OpenedTemp {
    int fd = -1;
    std::string refusal;
};
OpenedTemp openTempFile(const std::string &path, uid_t invokingUid);

// How long a replacement waits for another one in the same folder to finish.
inline constexpr int kFolderLockWaitMs = 20000;

// Replaces every file of the plan from the descriptor of its temporary file (tempFds, in
// the plan's order), as one step: with the folder locked (flock), each file is copied (at
// most kMaxTempFileBytes) into a staging file of its own beside the live file (a new,
// unpredictable name, created exclusively), given its owner, group and mode, synced, and
// only when all are staged renamed over the live files; then the folder is synced. An
// empty string on success; else, in words for the user, what failed and what was left as
// it was (staging files are removed, live files not yet renamed over stay whole).
std::string replaceFiles(const ReplacePlan &plan, const std::vector<int> &tempFds);

} // namespace adminhelper
