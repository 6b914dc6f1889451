// The allowed-run table of the root helper, the checks on temporary files and on the
// folders the runs touch.
#include "RequestPolicy.h"

#include "AdminPaths.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace adminhelper {

namespace paths = common::paths;
using Args = std::vector<std::string>;

namespace {

// Suffix length after the prefix: 6 to 32 characters.
constexpr std::size_t kMinTempSuffix = 6;
constexpr std::size_t kMaxTempSuffix = 32;
// What the programs install the users and aliases files as.
constexpr LiveFacts kAccountsFacts{paths::kAccountsOwnerId, paths::kAccountsOwnerId,
                                   paths::kAccountsModeBits};
// A new domains file, when there is no live one to take after.
constexpr LiveFacts kDomainsFallback{0, 0, paths::kNewDomainsModeBits};
// The most descriptors nftw may hold open at once.
constexpr int kTreeWalkDescriptors = 16;

// The only live files that cat and test may name.
constexpr std::array kReplaceable{paths::kUsersConf, paths::kAliasesConf, paths::kDomainsConf};

// Only checkReplace fills in the plan; every other verdict carries none.
Verdict allow() {
    return {true, {}, std::nullopt};
}
Verdict refuse(std::string reason) {
    return {false, std::move(reason), std::nullopt};
}

bool isConfigFile(const std::string &path) {
    // An exact string match with no normalizing, so "/x/./users" never matches "/x/users".
    for (const char *live : kReplaceable)
        if (path == live)
            return true;
    return false;
}

bool isAsciiWordChar(char c) {
    // ASCII only, independent of locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Checks the temporary file's name only: what it is, the helper sees once it has it open.
Verdict checkTempName(const std::string &path) {
    // Prefix plus "abc123" passes; "abc12" is too short, and a '/' or '.' in the suffix is
    // refused, so the name cannot reach into another folder.
    const std::string_view prefix = paths::kTempPrefix;
    if (path.compare(0, prefix.size(), prefix) != 0)
        return refuse("temporary file outside " + std::string(prefix) + "*");
    const std::string_view suffix = std::string_view(path).substr(prefix.size());
    if (suffix.size() < kMinTempSuffix || suffix.size() > kMaxTempSuffix)
        return refuse("temporary file name of the wrong length");
    for (char c : suffix)
        if (!isAsciiWordChar(c))
            return refuse("temporary file name with a character outside [A-Za-z0-9_]");
    return allow();
}

std::string octal(mode_t mode) {
    char text[8];
    // Mode 0755 gives "755" and 04755 gives "4755"; eight characters hold up to 07777 and the NUL.
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode));
    return text;
}

// -T -o root -m 700 TEMP LIVE [TEMP LIVE] (users, aliases), or -T TEMP LIVE (domains).
Verdict checkReplace(const Args &args) {
    if (args.empty() || args[0] != paths::kNoTargetDirectory)
        return refuse("install: arguments must start with -T");
    // An owner option right after -T marks the accounts form.
    const bool accounts = args.size() > 1 && args[1] == paths::kOwnerOption;
    std::size_t first = 1;
    if (accounts) {
        // The accounts form needs exactly the owner option, owner, mode option and mode in places
        // 1 to 4.
        if (args.size() < 5 || args[2] != paths::kAccountsOwner || args[3] != paths::kModeOption ||
            args[4] != paths::kAccountsMode)
            return refuse(std::string("install: the users and aliases files are installed as ") +
                          paths::kAccountsOwner + ", mode " + paths::kAccountsMode + " only");
        first = 5;
    }
    // With 9 arguments, first is 5 and 4 are left: 2 pairs. With 8, one is left over and the
    // request is refused. The domains form allows exactly 3 arguments.
    const std::size_t pairs = (args.size() - first) / 2;
    if ((args.size() - first) % 2 != 0 || pairs == 0 || pairs > (accounts ? 2U : 1U))
        return refuse(accounts ? "install: one or two pairs of TEMP LIVE after the options"
                               : "install: -T TEMP LIVE");
    ReplacePlan plan;
    for (std::size_t i = first; i < args.size(); i += 2) {
        const std::string &temp = args[i];
        const std::string &live = args[i + 1];
        if (const Verdict name = checkTempName(temp); !name.allowed)
            return name;
        // The accounts form takes only the users and aliases files, and the plain form only the
        // domains file.
        const bool isAccounts = live == paths::kUsersConf || live == paths::kAliasesConf;
        if (accounts ? !isAccounts : live != paths::kDomainsConf)
            return refuse(accounts ? "install: with -o and -m only the users and aliases files"
                                   : "install: without -o and -m only the domains file");
        // No live or temporary file may be named twice, so two pairs name users and aliases once
        // each.
        for (const ReplacedFile &earlier : plan.files)
            if (earlier.live == live || earlier.temp == temp)
                return refuse("install: a file named twice");
        // Accounts files always get the fixed owner and mode; the domains file takes the live
        // file's owner and mode, or the fallback when there is none.
        plan.files.push_back(accounts ? ReplacedFile{temp, live, false, kAccountsFacts}
                                      : ReplacedFile{temp, live, true, kDomainsFallback});
    }
    Verdict verdict = allow();
    verdict.replace = std::move(plan);
    return verdict;
}

// The whole list must match element by element, in order; chown with its two files swapped is
// refused.
Verdict checkExact(const Args &args, const Args &expected, const char *tool) {
    if (args == expected)
        return allow();
    return refuse(std::string(tool) + ": arguments not allowed");
}

} // namespace

Verdict validateRequest(const common::helperprotocol::Request &request) {
    const std::string &tool = request.tool;
    const Args &args = request.arguments;
    // cat and test may name only the configuration files.
    if (tool == paths::kToolCat) {
        if (args.size() == 1 && isConfigFile(args[0]))
            return allow();
        return refuse("cat: only the mail server's configuration files");
    }
    if (tool == paths::kToolTest) {
        if (args.size() == 2 && args[0] == paths::kTestExists && isConfigFile(args[1]))
            return allow();
        return refuse("test: only -e on the mail server's configuration files");
    }
    if (tool == paths::kToolInstall)
        return checkReplace(args);
    // chown expects aliases before users, and chmod users before aliases; each order is checked
    // exactly.
    if (tool == paths::kToolChown)
        return checkExact(args, {paths::kAccountsOwner, paths::kAliasesConf, paths::kUsersConf},
                          "chown");
    if (tool == paths::kToolChmod)
        return checkExact(args, {paths::kAccountsMode, paths::kUsersConf, paths::kAliasesConf},
                          "chmod");
    if (tool == paths::kToolCtl) {
        if (args.size() == 1 &&
            (args[0] == paths::kCommandStart || args[0] == paths::kCommandStop ||
             args[0] == paths::kCommandStatus))
            return allow();
        return refuse("tarnwickctl: only start, stop or status");
    }
    if (tool == paths::kToolCp)
        return checkExact(
            args, {paths::kRecursiveForce, paths::kStartupItemSource, paths::kStartupItemsDir},
            "cp");
    if (tool == paths::kToolRm)
        return checkExact(args, {paths::kRecursiveForce, paths::kStartupItemActive}, "rm");
    // A tool that is not named here is refused.
    return refuse("tool not allowed");
}

Verdict checkTempFile(const FileFacts &facts, uid_t invokingUid) {
    // The checks are made in this order, so the first that fails gives the reason. A link count
    // other than 1 refuses a file that has another name.
    if (facts.isSymlink)
        return refuse("temporary file is a symbolic link");
    if (!facts.isRegular)
        return refuse("temporary file is not a regular file");
    if (facts.owner != invokingUid)
        return refuse("temporary file belongs to another user");
    if (facts.links != 1)
        return refuse("temporary file has more than one link");
    if (facts.size < 0 || facts.size > kMaxTempFileBytes)
        return refuse("temporary file is larger than " + std::to_string(kMaxTempFileBytes) +
                      " bytes");
    return allow();
}

std::vector<std::string> foldersTouched(const common::helperprotocol::Request &request) {
    const std::string &tool = request.tool;
    if (tool == paths::kToolCp)
        return {paths::kStartupItemSource, paths::kStartupItemActive};
    if (tool == paths::kToolRm)
        return {paths::kStartupItemsFolder};
    if (tool == paths::kToolCtl)
        return {paths::kConfigDir, paths::kControlToolFolder};
    return {paths::kConfigDir};
}

FolderFacts folderFacts(const std::string &path) {
    struct stat st {};
    // A path that does not exist gives default facts, with exists false.
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    FolderFacts facts;
    facts.exists = true;
    facts.owner = st.st_uid;
    facts.isSymlink = S_ISLNK(st.st_mode);
    // For a link, owner stays the link's own, while the folder test, owner and mode below come
    // from its target.
    if (facts.isSymlink && ::stat(path.c_str(), &st) != 0)
        return facts; // a dangling link: not a folder
    facts.isDirectory = S_ISDIR(st.st_mode);
    facts.targetOwner = st.st_uid;
    // 07777 also keeps setuid, setgid and sticky.
    facts.targetMode = static_cast<mode_t>(st.st_mode & 07777);
    return facts;
}

Verdict checkTrustedFolder(const std::string &folder, const FolderStatFn &stat) {
    // "/", then each longer prefix up to the folder itself.
    std::vector<std::string> chain{"/"};
    // "/a/b/c" gives "/", "/a", "/a/b", "/a/b/c"; for "/" alone, no longer prefix is added.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (prefix.size() > 1)
            chain.push_back(prefix);
        if (slash == std::string::npos)
            break;
    }
    for (const std::string &path : chain) {
        const FolderFacts facts = stat(path);
        // The first missing path allows at once, and deeper paths are not checked.
        if (!facts.exists)
            return allow();
        // A link passes only when root owns the link itself, and its target must still pass the
        // folder checks below.
        if (facts.isSymlink && facts.owner != 0)
            return refuse(path + " is a link that is not root's: the helper does not work in " +
                          folder);
        if (!facts.isDirectory)
            return refuse(path + " is not a folder: the helper does not work in " + folder);
        // The 022 mask catches group or other write: 0775 is refused and 0755 passes.
        if (facts.targetOwner != 0 || (facts.targetMode & 022) != 0)
            return refuse(path + " is not root's alone (owner " +
                          std::to_string(facts.targetOwner) + ", mode " + octal(facts.targetMode) +
                          "): the helper does not work in " + folder);
    }
    return allow();
}

namespace {
// The first folder nftw met that is not root's alone.
thread_local std::string g_untrustedFolder;
} // namespace

Verdict checkTrustedTree(const std::string &root) {
    // A global is used because nftw's callback gets no user pointer; it is cleared before each
    // walk.
    g_untrustedFolder.clear();
    const auto visit = [](const char *path, const struct stat *st, int kind, FTW *) {
        // Only folders are judged, not the files in them. A non-zero return stops the walk, and
        // nftw returns that value. An unreadable folder (FTW_DNR) stops the walk with the name
        // left empty, which leads to the last message.
        if (kind == FTW_D && (st->st_uid != 0 || (st->st_mode & 022) != 0)) {
            g_untrustedFolder = path;
            return 1;
        }
        return kind == FTW_DNR ? 1 : 0;
    };
    struct stat st {};
    // A tree that does not exist passes.
    if (::lstat(root.c_str(), &st) != 0)
        return allow();
    // FTW_PHYS reports links without following them, so the walk stays inside this tree.
    const int walked = ::nftw(root.c_str(), visit, kTreeWalkDescriptors, FTW_PHYS);
    if (walked == 0)
        return allow();
    if (!g_untrustedFolder.empty())
        return refuse(g_untrustedFolder + " is not root's alone: the helper does not copy " + root);
    // Also reached when nftw itself fails.
    return refuse("cannot read every folder of " + root);
}

ToolCommand toolCommand(const std::string &tool, const std::vector<std::string> &arguments,
                        bool hostRunsSystemd) {
    // Only the control tool is wrapped, and only on a host with systemd.
    if (tool != paths::kToolCtl || !hostRunsSystemd)
        return {tool, arguments};
    // "start" becomes kSystemdRun with these options, then "--", the tool and "start"; the tool
    // runs in a transient scope in system.slice, which is collected even when it fails.
    ToolCommand command{paths::kSystemdRun,
                        {"--scope", "--quiet", "--collect", "--slice=system.slice",
                         "--description=Tarnwick control tool", "--", tool}};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    return command;
}

bool hostRunsSystemd() {
    // The runtime folder must be a real folder, since lstat does not count a link to one, and
    // kSystemdRun must be executable.
    struct stat st {};
    return ::lstat(paths::kSystemdRuntimeFolder, &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(paths::kSystemdRun, X_OK) == 0;
}

} // namespace adminhelper
