// The tool runs the root helper allows: exact tool paths and argument shapes, and the
// checks on private temporary files. Pure: file facts come from an injected lstat.
#pragma once

#include "HelperProtocol.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace adminhelper {

// What lstat tells about a path (links are not followed).
struct FileFacts {
    bool isRegular = false;
    bool isSymlink = false;
    uid_t owner = 0;
    nlink_t links = 0;
};
// nullopt when the path cannot be examined (absent, no access).
using LstatFn = std::function<std::optional<FileFacts>(const std::string &path)>;

// The real lstat.
std::optional<FileFacts> lstatFacts(const std::string &path);

struct Verdict {
    bool allowed = false;
    std::string reason; // why it was refused
};

// Allowed only when the request is one of the runs the programs make, and each temporary
// file it names is a private regular file of the invoking user (not a link, one link).
Verdict validateRequest(const common::helperprotocol::Request &request, uid_t invokingUid,
                        const LstatFn &lstatFn);

// The user who started the helper: PKEXEC_UID when set, else SUDO_UID when set, else the
// real uid. nullopt when a set value is not a plain decimal uid.
std::optional<uid_t> invokingUid(const char *pkexecUid, const char *sudoUid, uid_t realUid);

} // namespace adminhelper
