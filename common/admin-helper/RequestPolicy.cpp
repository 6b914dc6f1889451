// The allowed-run table of the root helper and the checks on temporary files.
#include "RequestPolicy.h"

#include "AdminPaths.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <string_view>
#include <vector>

namespace adminhelper {

namespace paths = common::paths;
using Args = std::vector<std::string>;

namespace {

constexpr std::size_t kMinTempSuffix = 6;
constexpr std::size_t kMaxTempSuffix = 32;
constexpr std::size_t kMaxIdDigits = 10;

struct LiveFile {
    const char *live;
    const char *staged;
};
constexpr std::array kReplaceable{
    LiveFile{paths::kUsersConf, paths::kUsersConfStaged},
    LiveFile{paths::kAliasesConf, paths::kAliasesConfStaged},
    LiveFile{paths::kDomainsConf, paths::kDomainsConfStaged},
};

Verdict allow() { return {true, {}}; }
Verdict refuse(std::string reason) { return {false, std::move(reason)}; }

bool isConfigFile(const std::string &path) {
    for (const LiveFile &file : kReplaceable)
        if (path == file.live)
            return true;
    return false;
}

bool isStagingFile(const std::string &path) {
    for (const LiveFile &file : kReplaceable)
        if (path == file.staged)
            return true;
    return false;
}

bool isAsciiWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_';
}

bool isDecimalId(std::string_view text) {
    if (text.empty() || text.size() > kMaxIdDigits)
        return false;
    unsigned long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // (uid_t)-1 means "unchanged" to chown-like tools: never a real owner.
    return ec == std::errc() && end == text.data() + text.size() && value < 0xffffffffULL;
}

bool isOwner(const std::string &text) { return text == "root" || isDecimalId(text); }

// Three or four octal digits with no setuid, setgid or sticky bit.
bool isPlainMode(const std::string &text) {
    if (text.size() != 3 && text.size() != 4)
        return false;
    for (char c : text)
        if (c < '0' || c > '7')
            return false;
    return text.size() == 3 || text.front() == '0';
}

Verdict checkTempFile(const std::string &path, uid_t invokingUid, const LstatFn &lstatFn) {
    const std::string_view prefix = paths::kTempPrefix;
    if (path.compare(0, prefix.size(), prefix) != 0)
        return refuse("temporary file outside " + std::string(prefix) + "*");
    const std::string_view suffix = std::string_view(path).substr(prefix.size());
    if (suffix.size() < kMinTempSuffix || suffix.size() > kMaxTempSuffix)
        return refuse("temporary file name of the wrong length");
    for (char c : suffix)
        if (!isAsciiWordChar(c))
            return refuse("temporary file name with a character outside [A-Za-z0-9_]");
    const std::optional<FileFacts> facts = lstatFn(path);
    if (!facts)
        return refuse("temporary file cannot be examined");
    if (facts->isSymlink)
        return refuse("temporary file is a symbolic link");
    if (!facts->isRegular)
        return refuse("temporary file is not a regular file");
    if (facts->owner != invokingUid)
        return refuse("temporary file belongs to another user");
    if (facts->links != 1)
        return refuse("temporary file has more than one link");
    return allow();
}

Verdict checkInstall(const Args &args, uid_t invokingUid, const LstatFn &lstatFn) {
    // -T -o OWNER [-g GROUP] -m MODE TMP STAGE
    const bool withGroup = args.size() == 9;
    if (args.size() != 7 && !withGroup)
        return refuse("install: wrong number of arguments");
    std::size_t i = 0;
    if (args[i++] != "-T" || args[i++] != "-o")
        return refuse("install: arguments out of order");
    if (!isOwner(args[i++]))
        return refuse("install: owner must be root or a numeric id");
    if (withGroup) {
        if (args[i++] != "-g")
            return refuse("install: arguments out of order");
        if (!isOwner(args[i++]))
            return refuse("install: group must be root or a numeric id");
    }
    if (args[i++] != "-m")
        return refuse("install: arguments out of order");
    if (!isPlainMode(args[i++]))
        return refuse("install: mode must be 3 or 4 octal digits without special bits");
    const std::string &temp = args[i++];
    const std::string &stage = args[i++];
    if (!isStagingFile(stage))
        return refuse("install: destination is not a staging name");
    return checkTempFile(temp, invokingUid, lstatFn);
}

Verdict checkMove(const Args &args) {
    if (args.size() != 4 || args[0] != "-T" || args[1] != "-f")
        return refuse("mv: arguments must be -T -f STAGED LIVE");
    for (const LiveFile &file : kReplaceable)
        if (args[2] == file.staged && args[3] == file.live)
            return allow();
    return refuse("mv: not a staged file onto its own live file");
}

Verdict checkExact(const Args &args, const Args &expected, const char *tool) {
    if (args == expected)
        return allow();
    return refuse(std::string(tool) + ": arguments not allowed");
}

} // namespace

std::optional<FileFacts> lstatFacts(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileFacts{S_ISREG(st.st_mode), S_ISLNK(st.st_mode), st.st_uid, st.st_nlink};
}

Verdict validateRequest(const common::helperprotocol::Request &request, uid_t invokingUid,
                        const LstatFn &lstatFn) {
    const std::string &tool = request.tool;
    const Args &args = request.arguments;
    if (tool == paths::kToolCat) {
        if (args.size() == 1 && isConfigFile(args[0]))
            return allow();
        return refuse("cat: only the mail server's configuration files");
    }
    if (tool == paths::kToolTest) {
        if (args.size() == 2 && args[0] == "-e" && isConfigFile(args[1]))
            return allow();
        return refuse("test: only -e on the mail server's configuration files");
    }
    if (tool == paths::kToolInstall)
        return checkInstall(args, invokingUid, lstatFn);
    if (tool == paths::kToolMv)
        return checkMove(args);
    if (tool == paths::kToolChown)
        return checkExact(args, {"root", paths::kAliasesConf, paths::kUsersConf}, "chown");
    if (tool == paths::kToolChmod)
        return checkExact(args, {"700", paths::kUsersConf, paths::kAliasesConf}, "chmod");
    if (tool == paths::kToolStat)
        return checkExact(args, {"-L", "-c", "%u %g %a", paths::kDomainsConf}, "stat");
    if (tool == paths::kToolCtl) {
        if (args.size() == 1 && (args[0] == "start" || args[0] == "stop" || args[0] == "status"))
            return allow();
        return refuse("tarnwickctl: only start, stop or status");
    }
    if (tool == paths::kToolCp)
        return checkExact(args, {"-Rf", paths::kStartupItemSource, paths::kStartupItemsDir},
                          "cp");
    if (tool == paths::kToolRm)
        return checkExact(args, {"-Rf", paths::kStartupItemActive}, "rm");
    return refuse("tool not allowed");
}

std::optional<uid_t> invokingUid(const char *pkexecUid, const char *sudoUid, uid_t realUid) {
    const char *given = pkexecUid ? pkexecUid : sudoUid;
    if (!given)
        return realUid;
    const std::string_view text(given);
    if (!isDecimalId(text))
        return std::nullopt;
    unsigned long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return static_cast<uid_t>(value);
}

} // namespace adminhelper
