// The helper's own install of a caller's temporary file at a staging name: the file is
// opened once, without following links or blocking, checked on that descriptor, and the
// staged file is written from that descriptor only.
#pragma once

#include "RequestPolicy.h"

#include <string>

namespace adminhelper {

// The temporary file, opened O_RDONLY|O_NOFOLLOW|O_NONBLOCK. `fd` is -1 and `refusal`
// says why when it cannot be opened or fails checkTempFile.
struct OpenedTemp {
    int fd = -1;
    std::string refusal;
};
OpenedTemp openTempFile(const std::string &path, uid_t invokingUid);

// Writes the staged file as `install -T` would: an existing entry at the staging name is
// removed, the file is created exclusively in its folder, filled from `tempFd` (at most
// kMaxTempFileBytes), given its owner, group and mode, and synced. An empty string on
// success, else what failed (the partial staged file is removed).
std::string installFromDescriptor(int tempFd, const InstallPlan &plan);

} // namespace adminhelper
