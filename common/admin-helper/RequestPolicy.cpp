// The allowed-run table of the root helper, the checks on temporary files and on the
// folders the runs touch.
#include "RequestPolicy.h"

#include "AdminPaths.h"

#include <sys/stat.h>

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

constexpr std::size_t kMinTempSuffix = 6;
constexpr std::size_t kMaxTempSuffix = 32;
constexpr std::size_t kMaxIdDigits = 10;
// What the programs install the users and aliases files as.
constexpr char kAccountsOwner[] = "root";
constexpr char kAccountsMode[] = "700";
// A new domains file, when there is no live one to take after.
constexpr LiveFacts kDomainsFallback{0, 0, 0644};
constexpr char kStartupItemsFolder[] = "/Library/StartupItems";
constexpr char kControlToolFolder[] = "/usr/local/bin";

struct LiveFile {
    const char *live;
    const char *staged;
};
constexpr std::array kReplaceable{
    LiveFile{paths::kUsersConf, paths::kUsersConfStaged},
    LiveFile{paths::kAliasesConf, paths::kAliasesConfStaged},
    LiveFile{paths::kDomainsConf, paths::kDomainsConfStaged},
};

Verdict allow() { return {true, {}, std::nullopt}; }
Verdict refuse(std::string reason) { return {false, std::move(reason), std::nullopt}; }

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

// An owner or group as the programs write it: "root" or a decimal id.
std::optional<unsigned> parseId(const std::string &text) {
    if (text == "root")
        return 0U;
    if (!isDecimalId(text))
        return std::nullopt;
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Three or four octal digits with no setuid, setgid or sticky bit.
std::optional<mode_t> parsePlainMode(const std::string &text) {
    if (text.size() != 3 && text.size() != 4)
        return std::nullopt;
    mode_t mode = 0;
    for (char c : text) {
        if (c < '0' || c > '7')
            return std::nullopt;
        mode = mode * 8 + static_cast<mode_t>(c - '0');
    }
    if (mode & ~static_cast<mode_t>(0777))
        return std::nullopt;
    return mode;
}

// Checks the temporary file's name only: what it is, the helper sees once it has it open.
Verdict checkTempName(const std::string &path) {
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
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode));
    return text;
}

Verdict checkInstall(const Args &args, const LiveStatFn &live) {
    // -T -o OWNER [-g GROUP] -m MODE TMP STAGE
    const bool withGroup = args.size() == 9;
    if (args.size() != 7 && !withGroup)
        return refuse("install: wrong number of arguments");
    std::size_t i = 0;
    if (args[i++] != "-T" || args[i++] != "-o")
        return refuse("install: arguments out of order");
    const std::string &ownerText = args[i++];
    const std::string *groupText = nullptr;
    if (withGroup) {
        if (args[i++] != "-g")
            return refuse("install: arguments out of order");
        groupText = &args[i++];
    }
    if (args[i++] != "-m")
        return refuse("install: arguments out of order");
    const std::string &modeText = args[i++];
    const std::string &temp = args[i++];
    const std::string &stage = args[i++];
    if (!isStagingFile(stage))
        return refuse("install: destination is not a staging name");
    const Verdict name = checkTempName(temp);
    if (!name.allowed)
        return name;

    InstallPlan plan{temp, stage, 0, std::nullopt, 0};
    if (stage != paths::kDomainsConfStaged) {
        // The users and aliases files are root's, mode 700, and nothing else.
        if (withGroup || ownerText != kAccountsOwner || modeText != kAccountsMode)
            return refuse(std::string("install: the users and aliases files are installed as ") +
                          kAccountsOwner + ", mode " + kAccountsMode + " only");
        plan.mode = 0700;
    } else {
        // The domains file keeps the owner, group and mode the live one has.
        const LiveLookup current = live(paths::kDomainsConf);
        if (!current.error.empty())
            return refuse("install: cannot examine " + std::string(paths::kDomainsConf) + ": " +
                          current.error);
        const LiveFacts expected = current.facts.value_or(kDomainsFallback);
        const std::optional<unsigned> owner = parseId(ownerText);
        const std::optional<unsigned> group = groupText ? parseId(*groupText) : std::nullopt;
        const std::optional<mode_t> mode = parsePlainMode(modeText);
        if (!owner || !group || !mode || *owner != expected.owner || *group != expected.group ||
            *mode != expected.mode)
            return refuse("install: the domains file keeps its owner, group and mode (" +
                          std::to_string(expected.owner) + " " + std::to_string(expected.group) +
                          " " + octal(expected.mode) + ")");
        plan.owner = expected.owner;
        plan.group = expected.group;
        plan.mode = expected.mode;
    }
    Verdict verdict = allow();
    verdict.install = std::move(plan);
    return verdict;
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

LiveLookup liveStat(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        return {std::nullopt, std::strerror(errno)};
    }
    if (!S_ISREG(st.st_mode))
        return {std::nullopt, "not a regular file"};
    return {LiveFacts{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 0777)}, {}};
}

Verdict validateRequest(const common::helperprotocol::Request &request, const LiveStatFn &live) {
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
        return checkInstall(args, live);
    if (tool == paths::kToolMv)
        return checkMove(args);
    if (tool == paths::kToolChown)
        return checkExact(args, {kAccountsOwner, paths::kAliasesConf, paths::kUsersConf}, "chown");
    if (tool == paths::kToolChmod)
        return checkExact(args, {kAccountsMode, paths::kUsersConf, paths::kAliasesConf}, "chmod");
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

Verdict checkTempFile(const FileFacts &facts, uid_t invokingUid) {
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
        return {kStartupItemsFolder};
    if (tool == paths::kToolCtl)
        return {paths::kConfigDir, kControlToolFolder};
    return {paths::kConfigDir};
}

FolderFacts folderFacts(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    FolderFacts facts;
    facts.exists = true;
    facts.owner = st.st_uid;
    facts.isSymlink = S_ISLNK(st.st_mode);
    if (facts.isSymlink && ::stat(path.c_str(), &st) != 0)
        return facts; // a dangling link: not a folder
    facts.isDirectory = S_ISDIR(st.st_mode);
    facts.targetOwner = st.st_uid;
    facts.targetMode = static_cast<mode_t>(st.st_mode & 07777);
    return facts;
}

Verdict checkTrustedFolder(const std::string &folder, const FolderStatFn &stat) {
    // "/", then each longer prefix up to the folder itself.
    std::vector<std::string> chain{"/"};
    for (std::size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (prefix.size() > 1)
            chain.push_back(prefix);
        if (slash == std::string::npos)
            break;
    }
    for (const std::string &path : chain) {
        const FolderFacts facts = stat(path);
        if (!facts.exists)
            return allow();
        if (facts.isSymlink && facts.owner != 0)
            return refuse(path + " is a link that is not root's: the helper does not work in " +
                          folder);
        if (!facts.isDirectory)
            return refuse(path + " is not a folder: the helper does not work in " + folder);
        if (facts.targetOwner != 0 || (facts.targetMode & 022) != 0)
            return refuse(path + " is not root's alone (owner " +
                          std::to_string(facts.targetOwner) + ", mode " +
                          octal(facts.targetMode) + "): the helper does not work in " + folder);
    }
    return allow();
}

} // namespace adminhelper
