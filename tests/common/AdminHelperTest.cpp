// The root helper's allowed-run table and its tool execution, without root.
#include "AdminPaths.h"
#include "RequestPolicy.h"
#include "ToolExecutor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

namespace paths = common::paths;
using adminhelper::FileFacts;
using common::helperprotocol::Request;

namespace {

constexpr uid_t kUser = 1000;
const std::string E = paths::kConfigDir;
const std::string kTemp = "/tmp/tarnwick-Ab3_x9Qz";

// lstat facts of the temporary files the cases name.
std::optional<FileFacts> fakeLstat(const std::string &path) {
    static const std::map<std::string, FileFacts> files{
        {kTemp, {true, false, kUser, 1}},
        {"/tmp/tarnwick-symlink", {false, true, kUser, 1}},
        {"/tmp/tarnwick-folder", {false, false, kUser, 2}},
        {"/tmp/tarnwick-rootown", {true, false, 0, 1}},
        {"/tmp/tarnwick-hardlnk", {true, false, kUser, 2}},
        {"/tmp/other-Ab3_x9Qz", {true, false, kUser, 1}},
    };
    const auto it = files.find(path);
    return it == files.end() ? std::nullopt : std::optional<FileFacts>(it->second);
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
        {"install with group and 4-digit mode", paths::kToolInstall,
         {"-T", "-o", "0", "-g", "12", "-m", "0640", kTemp, E + "/.domains.conf.new"}},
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
                adminhelper::validateRequest(Request{wantOutput, run.tool, run.args}, kUser, fakeLstat);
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
        {"install from a symlink", paths::kToolInstall, install("/tmp/tarnwick-symlink")},
        {"install from a folder", paths::kToolInstall, install("/tmp/tarnwick-folder")},
        {"install from another user's file", paths::kToolInstall,
         install("/tmp/tarnwick-rootown")},
        {"install from a hard-linked file", paths::kToolInstall, install("/tmp/tarnwick-hardlnk")},
        {"install from an absent file", paths::kToolInstall, install("/tmp/tarnwick-missing")},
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
            adminhelper::validateRequest(Request{true, run.tool, run.args}, kUser, fakeLstat);
        EXPECT_FALSE(verdict.allowed) << run.name;
        EXPECT_FALSE(verdict.reason.empty()) << run.name;
    }
}

TEST(RequestPolicy, TemporaryFilesMustBelongToTheInvokingUser) {
    const Request request{false, paths::kToolInstall, install(kTemp)};
    EXPECT_TRUE(adminhelper::validateRequest(request, kUser, fakeLstat).allowed);
    EXPECT_FALSE(adminhelper::validateRequest(request, kUser + 1, fakeLstat).allowed);
}

TEST(RequestPolicy, InvokingUserComesFromPkexecThenSudoThenTheRealUid) {
    struct Case {
        const char *pkexec;
        const char *sudo;
        std::optional<uid_t> expected;
    };
    const std::vector<Case> cases{
        {"1000", "2000", 1000}, {nullptr, "2000", 2000}, {nullptr, nullptr, 5},
        {"abc", nullptr, std::nullopt}, {"", "2000", std::nullopt}, {"-1", nullptr, std::nullopt},
        {"12x", nullptr, std::nullopt}, {"4294967295", nullptr, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(adminhelper::invokingUid(c.pkexec, c.sudo, 5), c.expected)
            << (c.pkexec ? c.pkexec : "-") << " " << (c.sudo ? c.sudo : "-");
}

TEST(RequestPolicy, RealLstatSeesLinksAndOwners) {
    char folder[] = "/tmp/tarnwick-policy-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/file";
    const std::string link = std::string(folder) + "/link";
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const auto fileFacts = adminhelper::lstatFacts(file);
    const auto linkFacts = adminhelper::lstatFacts(link);
    ASSERT_TRUE(fileFacts && linkFacts);
    EXPECT_TRUE(fileFacts->isRegular);
    EXPECT_EQ(fileFacts->owner, ::getuid());
    EXPECT_EQ(fileFacts->links, 1U);
    EXPECT_TRUE(linkFacts->isSymlink);
    EXPECT_FALSE(linkFacts->isRegular);
    EXPECT_FALSE(adminhelper::lstatFacts(std::string(folder) + "/absent"));
    ::unlink(link.c_str());
    ::unlink(file.c_str());
    ::rmdir(folder);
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

} // namespace
