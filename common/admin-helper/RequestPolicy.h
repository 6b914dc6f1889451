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
// The live file (links followed): its facts, nullopt when absent, or an error text.
struct LiveLookup {
    std::optional<LiveFacts> facts;
    std::string error; // non-empty when the file exists but cannot be examined
};
using LiveStatFn = std::function<LiveLookup(const std::string &path)>;
// The real stat.
LiveLookup liveStat(const std::string &path);

// An allowed install: the helper makes the staged file from the temporary file itself.
struct InstallPlan {
    std::string temp;
    std::string staged;
    uid_t owner = 0;
    std::optional<gid_t> group; // none: the helper's own group, as install leaves it
    mode_t mode = 0;
};

struct Verdict {
    bool allowed = false;
    std::string reason;                 // why it was refused
    std::optional<InstallPlan> install; // for an allowed install
};

// Allowed only when the request is one of the runs the programs make: exact owners and
// modes for the users and aliases files, the live file's own for the domains file (or
// root, root, 644 when there is none). A temporary file is only checked by name here.
Verdict validateRequest(const common::helperprotocol::Request &request, const LiveStatFn &live);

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
    mode_t targetMode = 0;    // permission bits of the folder (the target for a link)
};
using FolderStatFn = std::function<FolderFacts(const std::string &path)>;
FolderFacts folderFacts(const std::string &path);

// Refused unless the folder and each parent is root's and not writable by group or
// others (a link on the way must be root's and name such a folder). Entries that do not
// exist end the walk: a run there fails by itself.
Verdict checkTrustedFolder(const std::string &folder, const FolderStatFn &stat);

} // namespace adminhelper
