// The root helper's allowed-run table and its tool execution, without root.
#include "AdminPaths.h"
#include "RequestPolicy.h"
#include "StagedInstall.h"
#include "ToolExecutor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace paths = common::paths;
using common::helperprotocol::Request;

namespace {

const std::string E = paths::kConfigDir;
const std::string kTemp = "/tmp/tarnwick-Ab3_x9Qz";

// The live domains file as the helper reads it: absent, or root's with group 12, mode 640.
adminhelper::LiveLookup absentLive(const std::string &) { return {}; }
adminhelper::LiveLookup presentLive(const std::string &) {
    return {adminhelper::LiveFacts{0, 12, 0640}, {}};
}

struct ToolRun {
    const char *name;
    std::string tool;
    std::vector<std::string> args;
};

std::vector<std::string> install(const std::string &temp, const std::string &stage = "",
                                 const std::string &mode = "700") {
    return {"-T", "-o", "root", "-m", mode, temp, stage.empty() ? E + "/.users.conf.new" : stage};
}

TEST(RequestPolicy, AllowsExactlyTheRunsTheProgramsMake) {
    const std::vector<ToolRun> allowed{
        {"cat users", paths::kToolCat, {E + "/users.conf"}},
        {"cat aliases", paths::kToolCat, {E + "/aliases.conf"}},
        {"cat domains", paths::kToolCat, {E + "/domains.conf"}},
        {"test -e", paths::kToolTest, {"-e", E + "/aliases.conf"}},
        {"install", paths::kToolInstall, install(kTemp)},
        {"install the domains file as it is", paths::kToolInstall,
         {"-T", "-o", "0", "-g", "12", "-m", "640", kTemp, E + "/.domains.conf.new"}},
        {"install the domains file, 4-digit mode", paths::kToolInstall,
         {"-T", "-o", "root", "-g", "12", "-m", "0640", kTemp, E + "/.domains.conf.new"}},
        {"mv users", paths::kToolMv, {"-T", "-f", E + "/.users.conf.new", E + "/users.conf"}},
        {"mv domains", paths::kToolMv,
         {"-T", "-f", E + "/.domains.conf.new", E + "/domains.conf"}},
        {"chown", paths::kToolChown, {"root", E + "/aliases.conf", E + "/users.conf"}},
        {"chmod", paths::kToolChmod, {"700", E + "/users.conf", E + "/aliases.conf"}},
        {"stat", paths::kToolStat, {"-L", "-c", "%u %g %a", E + "/domains.conf"}},
        {"ctl start", paths::kToolCtl, {"start"}},
        {"ctl stop", paths::kToolCtl, {"stop"}},
        {"ctl status", paths::kToolCtl, {"status"}},
        {"cp item", paths::kToolCp, {"-Rf", E + "/Tarnwick", "/Library/StartupItems/"}},
        {"rm item", paths::kToolRm, {"-Rf", "/Library/StartupItems/Tarnwick"}},
    };
    for (const ToolRun &run : allowed) {
        for (const bool wantOutput : {true, false}) {
            const adminhelper::Verdict verdict =
                adminhelper::validateRequest(Request{wantOutput, run.tool, run.args}, presentLive);
            EXPECT_TRUE(verdict.allowed) << run.name << ": " << verdict.reason;
        }
    }
}

TEST(RequestPolicy, RefusesEverythingElse) {
    const std::string users = E + "/users.conf";
    const std::string aliases = E + "/aliases.conf";
    const std::vector<ToolRun> refused{
        {"a shell", "/bin/sh", {"-c", "id"}},
        {"same tool by another path", "/usr/bin/cat", {users}},
        {"tool path with //", "//bin/cat", {users}},
        {"tool with a NUL", std::string("/bin/cat\0x", 10), {users}},
        {"cat another file", paths::kToolCat, {"/etc/shadow"}},
        {"cat with .. in the path", paths::kToolCat, {E + "/../tarnwick/users.conf"}},
        {"cat with // in the path", paths::kToolCat, {"/usr/local/etc//tarnwick/users.conf"}},
        {"cat with a NUL in the path", paths::kToolCat, {users + std::string(1, '\0') + "x"}},
        {"cat with an extra argument", paths::kToolCat, {users, aliases}},
        {"cat with no argument", paths::kToolCat, {}},
        {"test with another flag", paths::kToolTest, {"-f", users}},
        {"test on another file", paths::kToolTest, {"-e", "/etc/shadow"}},
        {"mv without -T -f", paths::kToolMv, {E + "/.users.conf.new", users}},
        {"mv onto another live file", paths::kToolMv,
         {"-T", "-f", E + "/.users.conf.new", aliases}},
        {"mv from /tmp", paths::kToolMv, {"-T", "-f", kTemp, users}},
        {"mv reordered options", paths::kToolMv, {"-f", "-T", E + "/.users.conf.new", users}},
        {"chown reordered", paths::kToolChown, {"root", users, aliases}},
        {"chown to another owner", paths::kToolChown, {"nobody", aliases, users}},
        {"chmod other mode", paths::kToolChmod, {"777", users, aliases}},
        {"chmod extra file", paths::kToolChmod, {"700", users, aliases, "/etc/passwd"}},
        {"stat other format", paths::kToolStat, {"-c", "%u", E + "/domains.conf"}},
        {"stat other file", paths::kToolStat, {"-L", "-c", "%u %g %a", users}},
        {"stat of a link itself", paths::kToolStat, {"-c", "%u %g %a", E + "/domains.conf"}},
        {"ctl other word", paths::kToolCtl, {"restart"}},
        {"ctl two words", paths::kToolCtl, {"start", "status"}},
        {"cp without the folder's slash", paths::kToolCp,
         {"-Rf", E + "/Tarnwick", "/Library/StartupItems"}},
        {"rm other path", paths::kToolRm, {"-Rf", "/"}},
        {"rm other flag", paths::kToolRm, {"-rf", "/Library/StartupItems/Tarnwick"}},
        {"install without -T", paths::kToolInstall,
         {"-o", "root", "-m", "700", kTemp, E + "/.users.conf.new"}},
        {"install reordered", paths::kToolInstall,
         {"-T", "-m", "700", "-o", "root", kTemp, E + "/.users.conf.new"}},
        {"install setuid mode", paths::kToolInstall, install(kTemp, "", "4755")},
        {"install 4-digit mode with sticky bit", paths::kToolInstall, install(kTemp, "", "1700")},
        {"install non-octal mode", paths::kToolInstall, install(kTemp, "", "800")},
        {"install symbolic mode", paths::kToolInstall, install(kTemp, "", "u+rwx")},
        {"install named owner", paths::kToolInstall,
         {"-T", "-o", "bob", "-m", "700", kTemp, E + "/.users.conf.new"}},
        {"install owner -1", paths::kToolInstall,
         {"-T", "-o", "4294967295", "-m", "700", kTemp, E + "/.users.conf.new"}},
        {"install named group", paths::kToolInstall,
         {"-T", "-o", "root", "-g", "wheel", "-m", "700", kTemp, E + "/.users.conf.new"}},
        {"install onto the live file", paths::kToolInstall, install(kTemp, users)},
        {"install elsewhere", paths::kToolInstall, install(kTemp, "/etc/passwd")},
        {"install users for a numeric owner", paths::kToolInstall,
         {"-T", "-o", "0", "-m", "700", kTemp, E + "/.users.conf.new"}},
        {"install users for nobody", paths::kToolInstall,
         {"-T", "-o", "65534", "-m", "700", kTemp, E + "/.users.conf.new"}},
        {"install users readable by all", paths::kToolInstall, install(kTemp, "", "644")},
        {"install users as 0700", paths::kToolInstall, install(kTemp, "", "0700")},
        {"install users with a group", paths::kToolInstall,
         {"-T", "-o", "root", "-g", "0", "-m", "700", kTemp, E + "/.users.conf.new"}},
        {"install aliases world-writable", paths::kToolInstall,
         install(kTemp, E + "/.aliases.conf.new", "666")},
        {"install domains for another owner", paths::kToolInstall,
         {"-T", "-o", "1000", "-g", "12", "-m", "640", kTemp, E + "/.domains.conf.new"}},
        {"install domains for another group", paths::kToolInstall,
         {"-T", "-o", "0", "-g", "0", "-m", "640", kTemp, E + "/.domains.conf.new"}},
        {"install domains with another mode", paths::kToolInstall,
         {"-T", "-o", "0", "-g", "12", "-m", "666", kTemp, E + "/.domains.conf.new"}},
        {"install domains without a group", paths::kToolInstall,
         {"-T", "-o", "0", "-m", "640", kTemp, E + "/.domains.conf.new"}},
        {"install domains setgid", paths::kToolInstall,
         {"-T", "-o", "0", "-g", "12", "-m", "2640", kTemp, E + "/.domains.conf.new"}},
        {"install from another prefix", paths::kToolInstall, install("/tmp/other-Ab3_x9Qz")},
        {"install from a name too short", paths::kToolInstall, install("/tmp/tarnwick-abc")},
        {"install from a name too long", paths::kToolInstall,
         install("/tmp/tarnwick-" + std::string(33, 'a'))},
        {"install from a path with ..", paths::kToolInstall,
         install("/tmp/tarnwick-../../etc/shadow")},
        {"install from a subfolder", paths::kToolInstall, install(kTemp + "/x")},
        {"install from a path with //", paths::kToolInstall, install("/tmp//tarnwick-Ab3_x9Qz")},
    };
    for (const ToolRun &run : refused) {
        const adminhelper::Verdict verdict =
            adminhelper::validateRequest(Request{true, run.tool, run.args}, presentLive);
        EXPECT_FALSE(verdict.allowed) << run.name;
        EXPECT_FALSE(verdict.reason.empty()) << run.name;
    }
}

TEST(RequestPolicy, TheDomainsFileKeepsWhatTheHelperReadsNotWhatTheRequestSays) {
    const auto domains = [](const char *owner, const char *group, const char *mode) {
        return Request{false, paths::kToolInstall,
                       {"-T", "-o", owner, "-g", group, "-m", mode, kTemp, E + "/.domains.conf.new"}};
    };
    // Absent: root, root, 644, as the program falls back to.
    const auto fallback = adminhelper::validateRequest(domains("root", "root", "644"), absentLive);
    ASSERT_TRUE(fallback.allowed) << fallback.reason;
    ASSERT_TRUE(fallback.install);
    EXPECT_EQ(fallback.install->owner, 0u);
    EXPECT_EQ(fallback.install->group, std::optional<gid_t>(0));
    EXPECT_EQ(fallback.install->mode, 0644u);
    EXPECT_FALSE(adminhelper::validateRequest(domains("0", "12", "640"), absentLive).allowed);
    // Present: exactly its owner, group and mode.
    const auto kept = adminhelper::validateRequest(domains("0", "12", "640"), presentLive);
    ASSERT_TRUE(kept.allowed && kept.install) << kept.reason;
    EXPECT_EQ(kept.install->group, std::optional<gid_t>(12));
    EXPECT_EQ(kept.install->mode, 0640u);
    EXPECT_FALSE(adminhelper::validateRequest(domains("root", "root", "644"), presentLive).allowed);
    // A live file that cannot be examined allows nothing.
    const auto unreadable = [](const std::string &) {
        return adminhelper::LiveLookup{std::nullopt, "Permission denied"};
    };
    const auto refused = adminhelper::validateRequest(domains("root", "root", "644"), unreadable);
    EXPECT_FALSE(refused.allowed);
    EXPECT_NE(refused.reason.find("Permission denied"), std::string::npos) << refused.reason;
    // The users file: root and 700, no group.
    const auto users = adminhelper::validateRequest(Request{false, paths::kToolInstall, install(kTemp)},
                                                    absentLive);
    ASSERT_TRUE(users.allowed && users.install);
    EXPECT_EQ(users.install->owner, 0u);
    EXPECT_FALSE(users.install->group);
    EXPECT_EQ(users.install->mode, 0700u);
}

// A folder with a file in it, removed at the end.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/tarnwick-policy-XXXXXX";
        if (::mkdtemp(pattern))
            m_path = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

void writeFile(const std::string &path, const std::string &contents) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(fd);
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StagedInstall, TheTemporaryFileIsOpenedWithoutFollowingOrBlockingAndCheckedAsOpened) {
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string dir = folder.path();
    writeFile(dir + "/file", "text\n");
    ASSERT_EQ(::symlink((dir + "/file").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);
    writeFile(dir + "/linked", "text\n");
    ASSERT_EQ(::link((dir + "/linked").c_str(), (dir + "/second").c_str()), 0);
    writeFile(dir + "/big", "");
    ASSERT_EQ(::truncate((dir + "/big").c_str(), adminhelper::kMaxTempFileBytes + 1), 0);

    const uid_t me = ::getuid();
    const adminhelper::OpenedTemp good = adminhelper::openTempFile(dir + "/file", me);
    EXPECT_GE(good.fd, 0) << good.refusal;
    ::close(good.fd);
    struct Case {
        const char *name;
        uid_t user;
        const char *reason;
    };
    for (const Case &c : std::vector<Case>{{"link", me, "symbolic link"},
                                           {"fifo", me, "not a regular file"},
                                           {"folder", me, "not a regular file"},
                                           {"linked", me, "more than one link"},
                                           {"big", me, "larger than"},
                                           {"file", me + 1, "another user"},
                                           {"absent", me, "cannot be opened"}}) {
        const adminhelper::OpenedTemp opened = adminhelper::openTempFile(dir + "/" + c.name, c.user);
        EXPECT_LT(opened.fd, 0) << c.name;
        EXPECT_NE(opened.refusal.find(c.reason), std::string::npos) << c.name << ": " << opened.refusal;
    }
}

TEST(StagedInstall, TheStagedFileIsMadeFromTheDescriptorWithItsOwnerAndModeReplacingAnyEntry) {
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string dir = folder.path();
    writeFile(dir + "/temp", "new contents\n");
    writeFile(dir + "/victim", "not to be touched\n");
    const std::string staged = dir + "/.users.conf.new";
    for (const char *before : {"nothing", "a file", "a link"}) {
        SCOPED_TRACE(before);
        ::unlink(staged.c_str());
        if (std::string(before) == "a file")
            writeFile(staged, "old staged\n");
        if (std::string(before) == "a link") {
            ASSERT_EQ(::symlink((dir + "/victim").c_str(), staged.c_str()), 0);
        }
        const int fd = ::open((dir + "/temp").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const adminhelper::InstallPlan plan{dir + "/temp", staged, ::getuid(), ::getgid(), 0640};
        EXPECT_EQ(adminhelper::installFromDescriptor(fd, plan), "");
        ::close(fd);
        struct stat st {};
        ASSERT_EQ(::lstat(staged.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(readFile(staged), "new contents\n");
        EXPECT_EQ(readFile(dir + "/victim"), "not to be touched\n");
    }
    // A staging folder that is not there: an error, nothing made.
    const int fd = ::open((dir + "/temp").c_str(), O_RDONLY | O_CLOEXEC);
    const adminhelper::InstallPlan nowhere{dir + "/temp", dir + "/absent/.x.new", 0, {}, 0700};
    EXPECT_NE(adminhelper::installFromDescriptor(fd, nowhere), "");
    ::close(fd);
}

TEST(RequestPolicy, FoldersAreTrustedOnlyWhenRootsAloneAllTheWayUp) {
    using adminhelper::FolderFacts;
    // A tree where each case changes one entry.
    const auto tree = [](std::map<std::string, FolderFacts> changes) {
        return [changes](const std::string &path) {
            const auto it = changes.find(path);
            if (it != changes.end())
                return it->second;
            return FolderFacts{true, false, true, 0, 0, 0755};
        };
    };
    const FolderFacts absent{};
    const std::string conf = paths::kConfigDir;
    struct Case {
        const char *name;
        std::map<std::string, FolderFacts> changes;
        const char *refusedAt; // nullptr: trusted
    };
    const std::vector<Case> cases{
        {"all root's, 755", {}, nullptr},
        {"the folder absent", {{conf, absent}}, nullptr},
        {"a parent absent", {{"/usr/local/etc", absent}, {conf, {true, false, true, 1000, 1000, 0777}}}, nullptr},
        {"the folder group-writable", {{conf, {true, false, true, 0, 0, 0775}}}, "/usr/local/etc/tarnwick "},
        {"the folder another user's", {{conf, {true, false, true, 1000, 1000, 0755}}}, "/usr/local/etc/tarnwick "},
        {"a parent writable by all", {{"/usr/local", {true, false, true, 0, 0, 0777}}}, "/usr/local "},
        {"a sticky parent writable by all", {{"/usr", {true, false, true, 0, 0, 01777}}}, "/usr "},
        {"the root writable by others", {{"/", {true, false, true, 0, 0, 0757}}}, "/ "},
        {"a link of a user's", {{"/usr/local/etc", {true, true, true, 1000, 0, 0755}}}, "/usr/local/etc "},
        {"a root link to a user's folder", {{"/usr/local/etc", {true, true, true, 0, 1000, 0755}}}, "/usr/local/etc "},
        {"a root link to a root folder", {{"/usr/local/etc", {true, true, true, 0, 0, 0755}}}, nullptr},
        {"a file on the way", {{"/usr/local/etc", {true, false, false, 0, 0, 0644}}}, "/usr/local/etc "},
    };
    for (const Case &c : cases) {
        const auto verdict = adminhelper::checkTrustedFolder(conf, tree(c.changes));
        EXPECT_EQ(verdict.allowed, c.refusedAt == nullptr) << c.name << ": " << verdict.reason;
        if (c.refusedAt) {
            EXPECT_EQ(verdict.reason.rfind(c.refusedAt, 0), 0u) << c.name << ": " << verdict.reason;
        }
    }
    // Which folders each run works in.
    EXPECT_EQ(adminhelper::foldersTouched(Request{false, paths::kToolCat, {E + "/users.conf"}}),
              std::vector<std::string>{conf});
    EXPECT_EQ(adminhelper::foldersTouched(Request{false, paths::kToolCp, {}}),
              (std::vector<std::string>{E + "/Tarnwick", "/Library/StartupItems/Tarnwick"}));
    EXPECT_EQ(adminhelper::foldersTouched(Request{false, paths::kToolRm, {}}),
              std::vector<std::string>{"/Library/StartupItems"});
    EXPECT_EQ(adminhelper::foldersTouched(Request{false, paths::kToolCtl, {"start"}}),
              (std::vector<std::string>{conf, "/usr/local/bin"}));
}

// What one execution gave.
struct Ran {
    adminhelper::ExecResult result;
    std::string output;
    int pieces = 0;
};

Ran execute(const std::string &tool, const std::vector<std::string> &args, bool wantOutput = true,
            bool keepTaking = true) {
    Ran ran;
    ran.result = adminhelper::executeTool(tool, args, wantOutput, [&](std::string_view bytes) {
        ran.output.append(bytes);
        ++ran.pieces;
        return keepTaking;
    });
    return ran;
}

TEST(ToolExecutor, ExitStatusesAndSignalsAreReportedAsStarted) {
    struct Case {
        std::vector<std::string> script;
        int status;
    };
    for (const Case &c : std::vector<Case>{{{"-c", "exit 0"}, 0},
                                           {{"-c", "exit 3"}, 3},
                                           {{"-c", "kill -KILL $$"}, 128 + 9}}) {
        const Ran ran = execute("/bin/sh", c.script);
        EXPECT_TRUE(ran.result.started) << c.script[1];
        EXPECT_EQ(ran.result.exitStatus, c.status) << c.script[1];
    }
}

TEST(ToolExecutor, AToolThatCannotBeExecutedIsNotStarted) {
    for (const std::string tool : {"/nonexistent/tool", "/etc/hostname", "/tmp"}) {
        const Ran ran = execute(tool, {});
        EXPECT_FALSE(ran.result.started) << tool;
        EXPECT_FALSE(ran.result.notStartedWhy.empty()) << tool;
        EXPECT_EQ(ran.pieces, 0) << tool;
    }
}

TEST(ToolExecutor, ToolsGetACleanEnvironmentNoShellAndOnlyTheirOwnDescriptors) {
    ::setenv("TARNWICK_LEAK_CHECK", "1", 1);
    const int leaked = ::open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(leaked, 0);

    EXPECT_EQ(execute("/usr/bin/env", {}).output, "PATH=/usr/bin:/bin\nLC_ALL=C\n");
    // Arguments reach the tool as they are: no shell sees them.
    EXPECT_EQ(execute("/bin/echo", {"$HOME", "a;b", "*"}).output, "$HOME a;b *\n");
    EXPECT_EQ(execute("/usr/bin/readlink", {"/proc/self/fd/0", "/proc/self/fd/2"}).output,
              "/dev/null\n/dev/null\n");
    EXPECT_EQ(execute("/bin/sh", {"-c", "ls /proc/$$/fd"}).output, "0\n1\n2\n");

    ::close(leaked);
    ::unsetenv("TARNWICK_LEAK_CHECK");
}

TEST(ToolExecutor, OutputIsStreamedWholeOnlyWhenWanted) {
    const Ran big = execute("/usr/bin/head", {"-c", "300000", "/dev/zero"});
    EXPECT_EQ(big.output, std::string(300000, '\0'));
    EXPECT_GT(big.pieces, 1);

    const Ran discarded = execute("/bin/echo", {"hidden"}, false);
    EXPECT_TRUE(discarded.result.started);
    EXPECT_EQ(discarded.pieces, 0);

    // A reader that stops taking output still gets the tool's end and status.
    const Ran stopped =
        execute("/bin/sh", {"-c", "head -c 200000 /dev/zero; exit 4"}, true, false);
    EXPECT_EQ(stopped.pieces, 1);
    EXPECT_EQ(stopped.result.exitStatus, 4);
}

// A caller's ignored and blocked signals, umask, folder and session never reach a tool.
TEST(ToolExecutor, ToolsStartWithDefaultSignalsAnEmptyMaskTheirOwnSessionUmask022AndRoot) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldTerm {};
    struct sigaction oldHup {};
    ::sigaction(SIGTERM, &ignore, &oldTerm);
    ::sigaction(SIGHUP, &ignore, &oldHup);
    sigset_t blocked;
    sigset_t oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &blocked, &oldMask);
    const mode_t oldUmask = ::umask(077);
    const std::string status = execute("/bin/cat", {"/proc/self/status"}).output;
    const std::string stat = execute("/bin/cat", {"/proc/self/stat"}).output;
    const std::string cwd = execute("/usr/bin/readlink", {"/proc/self/cwd"}).output;
    ::umask(oldUmask);
    ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::sigaction(SIGHUP, &oldHup, nullptr);

    EXPECT_NE(status.find("\nSigIgn:\t0000000000000000\n"), std::string::npos) << status;
    EXPECT_NE(status.find("\nSigBlk:\t0000000000000000\n"), std::string::npos) << status;
    EXPECT_NE(status.find("Umask:\t0022\n"), std::string::npos) << status;
    EXPECT_EQ(cwd, "/\n");
    // /proc/self/stat: pid (comm) state ppid pgrp session ...
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long ppid = 0;
    long group = 0;
    long session = 0;
    fields >> state >> ppid >> group >> session;
    EXPECT_EQ(std::to_string(session), stat.substr(0, stat.find(' '))) << "leads its own session";
}

} // namespace
