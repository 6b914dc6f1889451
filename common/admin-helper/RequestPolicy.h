// The tool runs the root helper allows: exact tool paths, argument shapes, owners and
// modes; the checks on a caller's temporary file (made on the descriptor the helper opened)
// and on the folders a run touches. Pure: file facts come from injected lookups.
#pragma once

#include "HelperProtocol.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace adminhelper {

// The largest temporary file the helper installs.
inline constexpr std::int64_t kMaxTempFileBytes = 64LL * 1024 * 1024;

// What fstat tells about an open temporary file.
struct FileFacts {
    bool isRegular = false;
    bool isSymlink = false;
    uid_t owner = 0;
    nlink_t links = 0;
    std::int64_t size = 0;
};

// Owner, group and permission bits of a live file, as the helper reads them itself.
struct LiveFacts {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    bool operator==(const LiveFacts &) const = default;
};

// One live file an allowed replacement writes, and from which temporary file.
struct ReplacedFile {
    std::string temp;
    std::string live;
    // The live file's own owner, group and mode are kept (the domains file), read by the
    // helper when it replaces it; `fallback` when there is none. Otherwise `fallback` is
    // what the file gets (the users and aliases files: root's, mode 700).
    bool keepLiveOwnership = false;
    LiveFacts fallback;
};
// An allowed replacement: the helper writes each file whole, under one lock.
struct ReplacePlan {
    std::vector<ReplacedFile> files;
};

struct Verdict {
    bool allowed = false;
    std::string reason;                 // why it was refused
    std::optional<ReplacePlan> replace; // for an allowed replacement
};

// Allowed only when the request is one of the runs the programs make. A replacement is
// "install -T -o root -m 700 TEMP LIVE [TEMP LIVE]" for the users and aliases files (both
// at once, as one step) or "install -T TEMP LIVE" for the domains file, which keeps its
// owner, group and mode (root, root, 644 when there is none). A temporary file is only
// checked by name here.
Verdict validateRequest(const common::helperprotocol::Request &request);

// The temporary file as opened: a regular file of the invoking user, one link, not too big.
Verdict checkTempFile(const FileFacts &facts, uid_t invokingUid);

// The folders a request works in (the configuration folder, the start-up items, the
// control tool's folder); each must be trusted, parents included.
std::vector<std::string> foldersTouched(const common::helperprotocol::Request &request);

// What lstat tells about one entry on a folder's path; for a link, also its target's.
struct FolderFacts {
    bool exists = false;
    bool isSymlink = false;
    bool isDirectory = false; // of the target for a link
    uid_t owner = 0;          // of the link itself for a link
    uid_t targetOwner = 0;
    mode_t targetMode = 0; // permission bits of the folder (the target for a link)
};
using FolderStatFn = std::function<FolderFacts(const std::string &path)>;
FolderFacts folderFacts(const std::string &path);

// Refused unless the folder and each parent is root's and not writable by group or
// others (a link on the way must be root's and name such a folder). Entries that do not
// exist end the walk: a run there fails by itself.
Verdict checkTrustedFolder(const std::string &folder, const FolderStatFn &stat);

// Refused unless every folder inside `root` (a start-at-boot item), at any depth, is
// root's and not writable by group or others. An absent root is allowed: a run there
// fails by itself.
Verdict checkTrustedTree(const std::string &root);

// What is executed for an allowed tool run. On a host run by systemd the control tool runs
// in a transient scope of the system slice, so the service it starts lives outside the
// admin's session (and does not end with it); every other tool runs as it is.
struct ToolCommand {
    std::string tool;
    std::vector<std::string> arguments;
    bool operator==(const ToolCommand &) const = default;
};
ToolCommand toolCommand(const std::string &tool, const std::vector<std::string> &arguments,
                        bool hostRunsSystemd);
// Whether systemd is this host's service manager (its runtime folder exists).
bool hostRunsSystemd();

} // namespace adminhelper
