// The root helper's allowed-run table and its tool execution, without root.
#include "AdminPaths.h"
#include "FileReplacement.h"
#include "FileSupport.h"
#include "HelperProtocol.h"
#include "RequestPolicy.h"
#include "ToolExecutor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

namespace paths = common::paths;
using common::helperprotocol::Request;

namespace {

// The config folder's path, to which every live file and the startup item folder below are joined,
// so that a path spelled another way (with "..", "//" or a NUL) can be tested against the exact
// one.
const std::string E = paths::kConfigDir;
const std::string kUsers = E + "/users.conf";
const std::string kAliases = E + "/aliases.conf";
const std::string kDomains = E + "/domains.conf";
// Two temporary names of the accepted shape; the refused cases below show that another prefix, a
// shorter or a 33-character token, "..", "//" or a subfolder after the prefix each fail.
const std::string kTemp = "/tmp/tarnwick-Ab3_x9Qz";
const std::string kTemp2 = "/tmp/tarnwick-Zz9_q1Wx";

// One case of a table: `name` only labels a failed expectation, while `tool` and `args` go to
// validateRequest exactly as the helper would receive them.
struct ToolRun {
    const char *name;
    std::string tool;
    std::vector<std::string> args;
};

// "install -T -o OWNER -m MODE" and TEMP LIVE pairs, as the users and aliases files go.
std::vector<std::string> install(std::vector<std::string> pairs, const std::string &mode = "700",
                                 const std::string &owner = "root") {
    // The options come in this one order, "-T", owner, then mode, before the pairs; the refusal
    // cases show that reordering them, dropping "-T" or adding a group is not accepted.
    std::vector<std::string> args{"-T", "-o", owner, "-m", mode};
    args.insert(args.end(), pairs.begin(), pairs.end());
    return args;
}

// Each allowed run is checked twice, with output wanted and not, since whether the caller reads
// the output must never change the verdict; only install runs carry a replacement plan, which the
// second check ties to the tool path.
TEST(RequestPolicy, AllowsExactlyTheRunsTheProgramsMake) {
    const std::vector<ToolRun> allowed{
        {"cat users", paths::kToolCat, {kUsers}},
        {"cat aliases", paths::kToolCat, {kAliases}},
        {"cat domains", paths::kToolCat, {kDomains}},
        {"test -e", paths::kToolTest, {"-e", kAliases}},
        {"install users and aliases", paths::kToolInstall,
         install({kTemp, kUsers, kTemp2, kAliases})},
        {"install aliases and users", paths::kToolInstall,
         install({kTemp, kAliases, kTemp2, kUsers})},
        {"install users alone", paths::kToolInstall, install({kTemp, kUsers})},
        {"install the domains file", paths::kToolInstall, {"-T", kTemp, kDomains}},
        {"chown", paths::kToolChown, {"root", kAliases, kUsers}},
        {"chmod", paths::kToolChmod, {"700", kUsers, kAliases}},
        {"ctl start", paths::kToolCtl, {"start"}},
        {"ctl stop", paths::kToolCtl, {"stop"}},
        {"ctl status", paths::kToolCtl, {"status"}},
        {"cp item", paths::kToolCp, {"-Rf", E + "/Tarnwick", "/Library/StartupItems/"}},
        {"rm item", paths::kToolRm, {"-Rf", "/Library/StartupItems/Tarnwick"}},
    };
    for (const ToolRun &run : allowed) {
        for (const bool wantOutput : {true, false}) {
            const adminhelper::Verdict verdict =
                adminhelper::validateRequest(Request{wantOutput, run.tool, run.args});
            EXPECT_TRUE(verdict.allowed) << run.name << ": " << verdict.reason;
            // A replacement plan comes with install runs and with no other tool, so a run that
            // copies, removes or prints never gets one.
            EXPECT_EQ(verdict.replace.has_value(), run.tool == paths::kToolInstall) << run.name;
        }
    }
}

// Every other run is refused, each case changing one thing from an allowed run, so that a case
// that passes shows the policy checks exactly that part.
TEST(RequestPolicy, RefusesEverythingElse) {
    // A dot-name beside the live users file, used both as the source of an mv and as the target of
    // an install; both must be refused.
    const std::string oldStaged = E + "/.users.conf.new";
    // The NUL case is built with an explicit length of 10, since a plain literal would end at the
    // NUL and give "/bin/cat" with nothing after it.
    const std::vector<ToolRun> refused{
        {"a shell", "/bin/sh", {"-c", "id"}},
        {"same tool by another path", "/usr/bin/cat", {kUsers}},
        {"tool path with //", "//bin/cat", {kUsers}},
        {"tool with a NUL", std::string("/bin/cat\0x", 10), {kUsers}},
        {"cat another file", paths::kToolCat, {"/etc/shadow"}},
        {"cat with .. in the path", paths::kToolCat, {E + "/../tarnwick/users.conf"}},
        {"cat with // in the path", paths::kToolCat, {"/usr/local/etc//tarnwick/users.conf"}},
        {"cat with a NUL in the path", paths::kToolCat, {kUsers + std::string(1, '\0') + "x"}},
        {"cat with an extra argument", paths::kToolCat, {kUsers, kAliases}},
        {"cat with no argument", paths::kToolCat, {}},
        {"test with another flag", paths::kToolTest, {"-f", kUsers}},
        {"test on another file", paths::kToolTest, {"-e", "/etc/shadow"}},
        // The programs no longer rename or stat: neither tool runs at all.
        {"mv of a staged file", "/bin/mv", {"-T", "-f", oldStaged, kUsers}},
        {"stat of the domains file", "/usr/bin/stat", {"-L", "-c", "%u %g %a", kDomains}},
        {"chown reordered", paths::kToolChown, {"root", kUsers, kAliases}},
        {"chown to another owner", paths::kToolChown, {"nobody", kAliases, kUsers}},
        {"chmod other mode", paths::kToolChmod, {"777", kUsers, kAliases}},
        {"chmod extra file", paths::kToolChmod, {"700", kUsers, kAliases, "/etc/passwd"}},
        {"ctl other word", paths::kToolCtl, {"restart"}},
        {"ctl two words", paths::kToolCtl, {"start", "status"}},
        {"cp without the folder's slash",
         paths::kToolCp,
         {"-Rf", E + "/Tarnwick", "/Library/StartupItems"}},
        {"rm other path", paths::kToolRm, {"-Rf", "/"}},
        {"rm other flag", paths::kToolRm, {"-rf", "/Library/StartupItems/Tarnwick"}},
        // Replacements: the options, owners and modes the programs never ask for.
        {"install without -T", paths::kToolInstall, {"-o", "root", "-m", "700", kTemp, kUsers}},
        {"install with nothing", paths::kToolInstall, {}},
        {"install with -T alone", paths::kToolInstall, {"-T"}},
        {"install reordered",
         paths::kToolInstall,
         {"-T", "-m", "700", "-o", "root", kTemp, kUsers}},
        {"install setuid mode", paths::kToolInstall, install({kTemp, kUsers}, "4755")},
        {"install 4-digit mode with sticky bit", paths::kToolInstall,
         install({kTemp, kUsers}, "1700")},
        {"install non-octal mode", paths::kToolInstall, install({kTemp, kUsers}, "800")},
        {"install symbolic mode", paths::kToolInstall, install({kTemp, kUsers}, "u+rwx")},
        {"install users readable by all", paths::kToolInstall, install({kTemp, kUsers}, "644")},
        {"install users as 0700", paths::kToolInstall, install({kTemp, kUsers}, "0700")},
        {"install aliases world-writable", paths::kToolInstall, install({kTemp, kAliases}, "666")},
        {"install named owner", paths::kToolInstall, install({kTemp, kUsers}, "700", "bob")},
        {"install numeric owner", paths::kToolInstall, install({kTemp, kUsers}, "700", "0")},
        {"install owner -1", paths::kToolInstall, install({kTemp, kUsers}, "700", "4294967295")},
        {"install users with a group",
         paths::kToolInstall,
         {"-T", "-o", "root", "-g", "0", "-m", "700", kTemp, kUsers}},
        {"install users without owner and mode", paths::kToolInstall, {"-T", kTemp, kUsers}},
        {"install domains as an accounts file", paths::kToolInstall, install({kTemp, kDomains})},
        {"install domains with an owner, group and mode",
         paths::kToolInstall,
         {"-T", "-o", "0", "-g", "0", "-m", "644", kTemp, kDomains}},
        {"install domains and users at once",
         paths::kToolInstall,
         {"-T", kTemp, kDomains, kTemp2, kUsers}},
        {"install the same file twice", paths::kToolInstall,
         install({kTemp, kUsers, kTemp2, kUsers})},
        {"install two files from one temp", paths::kToolInstall,
         install({kTemp, kUsers, kTemp, kAliases})},
        {"install three files", paths::kToolInstall,
         install({kTemp, kUsers, kTemp2, kAliases, "/tmp/tarnwick-Third_01", kUsers})},
        {"install a temp without its file", paths::kToolInstall, install({kTemp})},
        {"install a pair and a half", paths::kToolInstall, install({kTemp, kUsers, kTemp2})},
        {"install onto the old staging name", paths::kToolInstall, install({kTemp, oldStaged})},
        {"install onto a live name through ..", paths::kToolInstall,
         install({kTemp, E + "/../tarnwick/users.conf"})},
        {"install elsewhere", paths::kToolInstall, install({kTemp, "/etc/passwd"})},
        {"install domains elsewhere", paths::kToolInstall, {"-T", kTemp, "/etc/passwd"}},
        {"install from another prefix", paths::kToolInstall,
         install({"/tmp/other-Ab3_x9Qz", kUsers})},
        {"install from a name too short", paths::kToolInstall,
         install({"/tmp/tarnwick-abc", kUsers})},
        {"install from a name too long", paths::kToolInstall,
         install({"/tmp/tarnwick-" + std::string(33, 'a'), kUsers})},
        {"install from a path with ..", paths::kToolInstall,
         install({"/tmp/tarnwick-../../etc/shadow", kUsers})},
        {"install from a subfolder", paths::kToolInstall, install({kTemp + "/x", kUsers})},
        {"install from a path with //", paths::kToolInstall,
         install({"/tmp//tarnwick-Ab3_x9Qz", kUsers})},
        {"install the second file from a bad name", paths::kToolInstall,
         install({kTemp, kUsers, "/etc/shadow", kAliases})},
        {"install domains from a bad name", paths::kToolInstall, {"-T", "/etc/shadow", kDomains}},
    };
    // Refusals are checked with output wanted only; a refusal must give a reason for the user and
    // never a plan, so nothing is replaced after a refused run.
    for (const ToolRun &run : refused) {
        const adminhelper::Verdict verdict =
            adminhelper::validateRequest(Request{true, run.tool, run.args});
        EXPECT_FALSE(verdict.allowed) << run.name;
        EXPECT_FALSE(verdict.reason.empty()) << run.name;
        EXPECT_FALSE(verdict.replace) << run.name;
    }
}

// What the helper writes comes from its own plan, never from the request: the accounts
// files root's and 0700, the domains file with what the live one has (root's, 644, when
// there is none).
// On a host run by systemd the control tool, and it alone, runs in a scope of the system
// slice, with its own words after "--"; elsewhere every tool runs as it is.
TEST(RequestPolicy, OnlyTheControlToolRunsInASystemScopeAndOnlyUnderSystemd) {
    using adminhelper::ToolCommand;
    // Under systemd the control tool is run by systemd-run as a collected, quiet scope in the
    // system slice, and its own path and words follow "--" unchanged.
    EXPECT_EQ(
        adminhelper::toolCommand(paths::kToolCtl, {"start"}, true),
        (ToolCommand{"/usr/bin/systemd-run",
                     {"--scope", "--quiet", "--collect", "--slice=system.slice",
                      "--description=Tarnwick control tool", "--", paths::kToolCtl, "start"}}));
    // With the systemd flag false the same request runs the control tool directly, with the same
    // words.
    EXPECT_EQ(adminhelper::toolCommand(paths::kToolCtl, {"start"}, false),
              (ToolCommand{paths::kToolCtl, {"start"}}));
    // Another tool stays as it is even on a systemd host: the scope wrapping depends on the tool,
    // not only on the flag.
    EXPECT_EQ(adminhelper::toolCommand(paths::kToolCat, {"x"}, true),
              (ToolCommand{paths::kToolCat, {"x"}}));
}

// The plan follows the request's pairs in order, so here the aliases file comes first, and it
// holds what the helper decides for each file, not the owner and mode in the request.
TEST(RequestPolicy, AReplacementPlanSaysWhatEachFileGets) {
    const auto accounts = adminhelper::validateRequest(
        Request{false, paths::kToolInstall, install({kTemp, kAliases, kTemp2, kUsers})});
    // ASSERT, not EXPECT, so that `replace` is never dereferenced when the verdict holds no plan.
    ASSERT_TRUE(accounts.allowed && accounts.replace) << accounts.reason;
    ASSERT_EQ(accounts.replace->files.size(), 2u);
    const adminhelper::ReplacedFile &aliases = accounts.replace->files[0];
    const adminhelper::ReplacedFile &users = accounts.replace->files[1];
    EXPECT_EQ(aliases.temp, kTemp);
    EXPECT_EQ(aliases.live, kAliases);
    EXPECT_EQ(users.temp, kTemp2);
    EXPECT_EQ(users.live, kUsers);
    for (const adminhelper::ReplacedFile &file : accounts.replace->files) {
        EXPECT_FALSE(file.keepLiveOwnership) << file.live;
        // The fallback facts read as user, group and mode, as the fixture below fills them: for
        // the accounts files root and group 0 with mode 0700, and the live file's ownership is not
        // kept.
        EXPECT_EQ(file.fallback, (adminhelper::LiveFacts{0, 0, 0700})) << file.live;
    }

    const auto domains =
        adminhelper::validateRequest(Request{false, paths::kToolInstall, {"-T", kTemp, kDomains}});
    ASSERT_TRUE(domains.allowed && domains.replace) << domains.reason;
    ASSERT_EQ(domains.replace->files.size(), 1u);
    EXPECT_EQ(domains.replace->files[0].temp, kTemp);
    EXPECT_EQ(domains.replace->files[0].live, kDomains);
    // The domains file keeps the live file's ownership and mode; its fallback, root's with 0644,
    // is used only when there is no live file.
    EXPECT_TRUE(domains.replace->files[0].keepLiveOwnership);
    EXPECT_EQ(domains.replace->files[0].fallback, (adminhelper::LiveFacts{0, 0, 0644}));
}

// A folder with a file in it, removed at the end.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the six X's over in place, so the pattern has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tarnwick-policy-XXXXXX";
        // On failure the path stays empty, which each user of the folder checks before going on.
        if (::mkdtemp(pattern))
            m_path = pattern;
    }
    // Removes the folder with everything left in it, whether or not a test passed.
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

using testsupport::folderEntries;
using testsupport::readFile;
using testsupport::writeFile;

// One name of each kind the helper must refuse is made beside one plain file of the current user,
// which alone must open.
TEST(FileReplacement, TheTemporaryFileIsOpenedWithoutFollowingOrBlockingAndCheckedAsOpened) {
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string dir = folder.path();
    writeFile(dir + "/file", "text\n");
    ASSERT_EQ(::symlink((dir + "/file").c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);
    writeFile(dir + "/linked", "text\n");
    // A hard link gives both names the same file with a link count of 2, so "linked" has more than
    // one link.
    ASSERT_EQ(::link((dir + "/linked").c_str(), (dir + "/second").c_str()), 0);
    writeFile(dir + "/big", "");
    // Truncating to one byte over the limit makes the file that large without writing its bytes.
    ASSERT_EQ(::truncate((dir + "/big").c_str(), adminhelper::kMaxTempFileBytes + 1), 0);

    // The test runs as an ordinary user; the "file" case is asked for with that user plus one to
    // reach the owner check.
    const uid_t me = ::getuid();
    const adminhelper::OpenedTemp good = adminhelper::openTempFile(dir + "/file", me);
    EXPECT_GE(good.fd, 0) << good.refusal;
    ::close(good.fd);
    struct Case {
        const char *name;
        uid_t user;
        const char *reason;
    };
    // Each reason is matched as a substring of the refusal, so the refusal may say more than these
    // words.
    for (const Case &c : std::vector<Case>{{"link", me, "symbolic link"},
                                           {"fifo", me, "not a regular file"},
                                           {"folder", me, "not a regular file"},
                                           {"linked", me, "more than one link"},
                                           {"big", me, "larger than"},
                                           {"file", me + 1, "another user"},
                                           {"absent", me, "cannot be opened"}}) {
        // The fifo has no writer, so an open that waited for one would hang here instead of
        // refusing it.
        const adminhelper::OpenedTemp opened =
            adminhelper::openTempFile(dir + "/" + c.name, c.user);
        EXPECT_LT(opened.fd, 0) << c.name;
        EXPECT_NE(opened.refusal.find(c.reason), std::string::npos)
            << c.name << ": " << opened.refusal;
    }
}

// A folder of live files to replace, with the plan's owner being whoever runs the test.
class Replacement : public ::testing::Test {
protected:
    // Without a folder every live path below would be joined to an empty path, so the test stops
    // at once.
    void SetUp() override { ASSERT_FALSE(folder.path().empty()); }

    std::string live(const char *name) const { return folder.path() + "/" + name; }
    // A plan entry that gives the file this mode (or keeps the live file's).
    adminhelper::ReplacedFile file(const char *name, mode_t mode, bool keepLive = false) const {
        // The temporary path in these entries is never opened: replaceFiles reads each file's new
        // text from the descriptor at the same position in its second argument.
        return {"/tmp/unused", live(name), keepLive,
                adminhelper::LiveFacts{::getuid(), ::getgid(), mode}};
    }
    // A descriptor on a temporary file holding `text`.
    int temp(const std::string &text) {
        // Names are numbered by the descriptors held so far, so each call writes a new file even
        // after another descriptor was added to `fds`.
        const std::string path = temps.path() + "/t" + std::to_string(fds.size());
        writeFile(path, text);
        // Read-only, as the helper's descriptors are; the writeOnly case below depends on a
        // descriptor opened the other way.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Kept until TearDown, since replaceFiles is handed the descriptor and the test closes it
        // afterward.
        fds.push_back(fd);
        return fd;
    }
    // The domains file replaced as the helper plans it: keeping the live file's ownership.
    std::string replaceDomains(const std::string &text) {
        // A one-file plan whose fallback is 0644 and which keeps the live file's ownership and
        // mode, as the domains plan above does.
        return adminhelper::replaceFiles({{file("domains.conf", 0644, true)}}, {temp(text)});
    }
    void TearDown() override {
        for (int fd : fds)
            ::close(fd);
    }

    TempFolder folder;
    TempFolder temps;
    std::vector<int> fds;
};

// The old users file has mode 0644, yet the result is 0700: the mode comes from the plan entry,
// not from the file replaced.
TEST_F(Replacement, EachLiveFileIsReplacedWholeWithItsOwnerAndModeAndNothingIsLeftBeside) {
    writeFile(live("users.conf"), "old users\n", 0644);
    // The aliases file is new.
    const adminhelper::ReplacePlan plan{{file("users.conf", 0700), file("aliases.conf", 0700)}};
    // An empty string means success; any other text is the error for the user.
    EXPECT_EQ(adminhelper::replaceFiles(plan, {temp("new users\n"), temp("new aliases\n")}), "");
    EXPECT_EQ(readFile(live("users.conf")), "new users\n");
    EXPECT_EQ(readFile(live("aliases.conf")), "new aliases\n");
    for (const char *name : {"users.conf", "aliases.conf"}) {
        struct stat st {};
        ASSERT_EQ(::lstat(live(name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        // The mask keeps the setuid, setgid and sticky bits, so a stray one of them also fails.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << name;
        EXPECT_EQ(st.st_uid, ::getuid()) << name;
    }
    // Exactly the live names remain: any staging name made beside them has to be gone afterward.
    EXPECT_EQ(folderEntries(folder.path()),
              (std::vector<std::string>{"aliases.conf", "users.conf"}))
        << "a staging file was left behind";
}

// The pair is one step: when the second file cannot be put in place (its name is a folder),
// the first is put back as it was, and the failure says that no file was changed.
TEST_F(Replacement, WhenTheSecondFileCannotBePutInPlaceTheFirstIsPutBack) {
    // Run with and without an old users file, since putting it back means restoring its text in
    // one case and removing the new file in the other.
    for (const bool usersExisted : {true, false}) {
        SCOPED_TRACE(usersExisted ? "users.conf there before" : "no users.conf before");
        ::unlink(live("users.conf").c_str());
        if (usersExisted)
            writeFile(live("users.conf"), "old users\n", 0700);
        ::rmdir(live("aliases.conf").c_str());
        // With a folder at the aliases name the second file cannot take it, while the first has
        // already been put in place.
        ASSERT_EQ(::mkdir(live("aliases.conf").c_str(), 0755), 0);
        const adminhelper::ReplacePlan plan{{file("users.conf", 0700), file("aliases.conf", 0700)}};
        const std::string error =
            adminhelper::replaceFiles(plan, {temp("new users\n"), temp("new aliases\n")});
        EXPECT_NE(error.find("aliases.conf could not be put in place"), std::string::npos) << error;
        EXPECT_NE(error.find("No file was changed."), std::string::npos) << error;
        if (usersExisted)
            EXPECT_EQ(readFile(live("users.conf")), "old users\n");
        else
            EXPECT_FALSE(std::filesystem::exists(live("users.conf")));
        const std::vector<std::string> expected =
            usersExisted ? std::vector<std::string>{"aliases.conf", "users.conf"}
                         : std::vector<std::string>{"aliases.conf"};
        EXPECT_EQ(folderEntries(folder.path()), expected)
            << "a staging or kept file was left behind";
    }
}

// The domains file keeps what the live file has: the file a link names, for a link, whose
// target is left as it was; the fallback when there is no live file.
TEST_F(Replacement, AFileThatKeepsItsOwnershipTakesTheLiveFilesOrTheFallback) {
    // The link's target has mode 0640 and distinct text, to show both which mode is taken and that
    // the target is left untouched.
    writeFile(live("target"), "target\n", 0640);
    ASSERT_EQ(::symlink(live("target").c_str(), live("domains.conf").c_str()), 0);
    ASSERT_EQ(replaceDomains("a.example\n"), "");
    struct stat st {};
    ASSERT_EQ(::lstat(live("domains.conf").c_str(), &st), 0);
    // lstat does not follow the link, so a regular file here shows the link itself was replaced.
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced, not written through";
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(live("domains.conf")), "a.example\n");
    EXPECT_EQ(readFile(live("target")), "target\n");

    // An odd mode such as 0604 proves the mode is read from the live file and not set to the
    // fallback 0644.
    ASSERT_EQ(::chmod(live("domains.conf").c_str(), 0604), 0);
    ASSERT_EQ(replaceDomains("b.example\n"), "");
    ASSERT_EQ(::lstat(live("domains.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u) << "kept from the live file";

    // With no live file the fallback applies: 0644 here.
    ASSERT_EQ(::unlink(live("domains.conf").c_str()), 0);
    ASSERT_EQ(replaceDomains("c.example\n"), "");
    ASSERT_EQ(::lstat(live("domains.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "the fallback for a new file";
    EXPECT_EQ(readFile(live("domains.conf")), "c.example\n");

    // A live name that is a folder is not replaced.
    ASSERT_EQ(::unlink(live("domains.conf").c_str()), 0);
    // The live name is now a folder; the error names the file and the folder is still there
    // afterward.
    ASSERT_EQ(::mkdir(live("domains.conf").c_str(), 0755), 0);
    const std::string error = replaceDomains("d.example\n");
    EXPECT_NE(error.find("domains.conf could not be saved"), std::string::npos) << error;
    struct stat folderStat {};
    ASSERT_EQ(::lstat(live("domains.conf").c_str(), &folderStat), 0);
    EXPECT_TRUE(S_ISDIR(folderStat.st_mode));
}

// Names planted where the staging files used to go (a link to a file, a folder) are not
// used: they stay as they were, and so does what they name.
TEST_F(Replacement, NamesPlantedBesideTheLiveFilesAreLeftAlone) {
    // A file reachable through the link, whose text shows whether anything was written through the
    // planted name.
    writeFile(live("victim"), "not to be touched\n", 0644);
    ASSERT_EQ(::symlink(live("victim").c_str(), live(".users.conf.new").c_str()), 0);
    ASSERT_EQ(::mkdir(live(".aliases.conf.new").c_str(), 0755), 0);
    const adminhelper::ReplacePlan plan{{file("users.conf", 0700), file("aliases.conf", 0700)}};
    EXPECT_EQ(adminhelper::replaceFiles(plan, {temp("users\n"), temp("aliases\n")}), "");
    EXPECT_EQ(readFile(live("users.conf")), "users\n");
    EXPECT_EQ(readFile(live("aliases.conf")), "aliases\n");
    EXPECT_EQ(readFile(live("victim")), "not to be touched\n");
    EXPECT_TRUE(std::filesystem::is_symlink(live(".users.conf.new")));
    EXPECT_TRUE(std::filesystem::is_directory(live(".aliases.conf.new")));
    // The planted link and folder are still in the folder next to the new live files and the
    // untouched victim.
    EXPECT_EQ(folderEntries(folder.path()),
              (std::vector<std::string>{".aliases.conf.new", ".users.conf.new", "aliases.conf",
                                        "users.conf", "victim"}));
}

// When one file cannot be written, no file is replaced: the other is not renamed over its
// live file, and every staging file is removed.
TEST_F(Replacement, AFailureChangesNoFileAndSaysWhyInWordsForTheUser) {
    writeFile(live("users.conf"), "old users\n", 0700);
    writeFile(live("aliases.conf"), "old aliases\n", 0700);
    // A descriptor that cannot be read from: writing the aliases file's copy fails.
    const int writeOnly =
        ::open((temps.path() + "/w").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(writeOnly, 0);
    fds.push_back(writeOnly);
    const adminhelper::ReplacePlan plan{{file("users.conf", 0700), file("aliases.conf", 0700)}};
    const std::string error = adminhelper::replaceFiles(plan, {temp("new users\n"), writeOnly});
    // rfind at position 0 is a prefix check: the error must begin with the file's name and these
    // words.
    EXPECT_EQ(error.rfind("aliases.conf could not be saved: ", 0), 0u) << error;
    EXPECT_NE(error.find("No file was changed."), std::string::npos) << error;
    // Neither live file changed, though the users file's copy succeeded.
    EXPECT_EQ(readFile(live("users.conf")), "old users\n");
    EXPECT_EQ(readFile(live("aliases.conf")), "old aliases\n");
    EXPECT_EQ(folderEntries(folder.path()),
              (std::vector<std::string>{"aliases.conf", "users.conf"}));

    // A folder that is not there: nothing is made anywhere.
    const adminhelper::ReplacePlan nowhere{
        {{"/tmp/unused", folder.path() + "/absent/users.conf", false,
          adminhelper::LiveFacts{::getuid(), ::getgid(), 0700}}}};
    // A live file whose folder does not exist cannot be opened, and the message still says no file
    // was changed.
    const std::string missing = adminhelper::replaceFiles(nowhere, {temp("x")});
    EXPECT_NE(missing.find("cannot be opened"), std::string::npos) << missing;
    EXPECT_NE(missing.find("No file was changed."), std::string::npos) << missing;
    // A two-file plan with a single descriptor is refused as a whole, with this exact text.
    EXPECT_EQ(adminhelper::replaceFiles(plan, {temp("only one descriptor")}), "nothing to replace");
}

// Another replacement that holds the folder's lock is waited for: nothing is replaced while
// it lasts, and the replacement goes on once it ends.
TEST_F(Replacement, WaitsForAnotherReplacementInTheSameFolder) {
    writeFile(live("users.conf"), "old\n", 0700);
    // The folder is opened and locked as another replacer would; flock locks belong to each open
    // file description, so this lock also holds off replaceFiles in this same process.
    const int other = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    const int fd = temp("new\n");
    // Run on its own thread, so this thread can watch it wait on the lock.
    auto done = std::async(std::launch::async, [&] {
        return adminhelper::replaceFiles({{file("users.conf", 0700)}}, {fd});
    });
    // Still running after half a second means it is waiting on the lock rather than failing at
    // once.
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    EXPECT_EQ(readFile(live("users.conf")), "old\n");
    ::close(other); // and with it the lock
    // Once the lock goes, the replacement has ten seconds to finish.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(done.get(), "");
    EXPECT_EQ(readFile(live("users.conf")), "new\n");
}

TEST(RequestPolicy, FoldersAreTrustedOnlyWhenRootsAloneAllTheWayUp) {
    using adminhelper::FolderFacts;
    // A tree where each case changes one entry.
    const auto tree = [](std::map<std::string, FolderFacts> changes) {
        // Folder facts come from the case's map, never from the disk; every path not named there
        // is root's folder with mode 0755.
        return [changes](const std::string &path) {
            const auto it = changes.find(path);
            if (it != changes.end())
                return it->second;
            return FolderFacts{true, false, true, 0, 0, 0755};
        };
    };
    // Value-initialized facts stand for a path that does not exist; both the absent cases expect
    // trust.
    const FolderFacts absent{};
    const std::string conf = paths::kConfigDir;
    struct Case {
        const char *name;
        std::map<std::string, FolderFacts> changes;
        // A refusal's reason must start with the folder's path and a space: "/usr " would not
        // match a reason beginning "/usr/local ", so the prefix names exactly the folder that
        // failed.
        const char *refusedAt; // nullptr: trusted
    };
    const std::vector<Case> cases{
        {"all root's, 755", {}, nullptr},
        {"the folder absent", {{conf, absent}}, nullptr},
        {"a parent absent",
         {{"/usr/local/etc", absent}, {conf, {true, false, true, 1000, 1000, 0777}}},
         nullptr},
        {"the folder group-writable",
         {{conf, {true, false, true, 0, 0, 0775}}},
         "/usr/local/etc/tarnwick "},
        {"the folder another user's",
         {{conf, {true, false, true, 1000, 1000, 0755}}},
         "/usr/local/etc/tarnwick "},
        {"a parent writable by all",
         {{"/usr/local", {true, false, true, 0, 0, 0777}}},
         "/usr/local "},
        {"a sticky parent writable by all", {{"/usr", {true, false, true, 0, 0, 01777}}}, "/usr "},
        {"the root writable by others", {{"/", {true, false, true, 0, 0, 0757}}}, "/ "},
        {"a link of a user's",
         {{"/usr/local/etc", {true, true, true, 1000, 0, 0755}}},
         "/usr/local/etc "},
        {"a root link to a user's folder",
         {{"/usr/local/etc", {true, true, true, 0, 1000, 0755}}},
         "/usr/local/etc "},
        {"a root link to a root folder",
         {{"/usr/local/etc", {true, true, true, 0, 0, 0755}}},
         nullptr},
        {"a file on the way",
         {{"/usr/local/etc", {true, false, false, 0, 0, 0644}}},
         "/usr/local/etc "},
    };
    for (const Case &c : cases) {
        // The whole chain from the config folder up to "/" is walked through the lookup; each case
        // changes one entry in it.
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
    // `pieces` counts how many times output was handed over, so the tests can tell streamed output
    // from none.
    adminhelper::ExecResult result;
    std::string output;
    int pieces = 0;
};

Ran execute(const std::string &tool, const std::vector<std::string> &args, bool wantOutput = true,
            bool keepTaking = true) {
    Ran ran;
    // The callback takes each piece of the tool's output as it comes; its return value tells the
    // executor whether to keep handing over output.
    ran.result = adminhelper::executeTool(tool, args, wantOutput, [&](std::string_view bytes) {
        ran.output.append(bytes);
        ++ran.pieces;
        return keepTaking;
    });
    return ran;
}

// A normal exit gives its code; a tool killed by a signal gives 128 plus the signal number, so
// KILL, signal 9, gives 137.
TEST(ToolExecutor, ExitStatusesAndSignalsAreReportedAsStarted) {
    struct Case {
        std::vector<std::string> script;
        int status;
    };
    for (const Case &c : std::vector<Case>{
             {{"-c", "exit 0"}, 0}, {{"-c", "exit 3"}, 3}, {{"-c", "kill -KILL $$"}, 128 + 9}}) {
        const Ran ran = execute("/bin/sh", c.script);
        EXPECT_TRUE(ran.result.started) << c.script[1];
        EXPECT_EQ(ran.result.exitStatus, c.status) << c.script[1];
    }
}

TEST(ToolExecutor, AToolThatCannotBeExecutedIsNotStarted) {
    // A path that does not exist, a plain file and a folder: none can be executed, so nothing
    // starts and no output is handed over.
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

    // The environment is exactly PATH and LC_ALL, in this order; the variable set above is absent.
    EXPECT_EQ(execute("/usr/bin/env", {}).output, "PATH=/usr/bin:/bin\nLC_ALL=C\n");
    // Arguments reach the tool as they are: no shell sees them.
    EXPECT_EQ(execute("/bin/echo", {"$HOME", "a;b", "*"}).output, "$HOME a;b *\n");
    // Standard input is /dev/null; standard error is the helper's pipe, nothing inherited.
    const std::string fds =
        execute("/usr/bin/readlink", {"/proc/self/fd/0", "/proc/self/fd/2"}).output;
    // The first line is where standard input points.
    EXPECT_EQ(fds.substr(0, fds.find('\n') + 1), "/dev/null\n");
    // Reading the link of a pipe descriptor gives "pipe:[" then a number, so only the first six
    // characters are compared.
    EXPECT_EQ(fds.substr(fds.find('\n') + 1, 6), "pipe:[") << fds;
    // The shell's own descriptors are listed, not those of ls; an inherited leaked descriptor
    // would show up as a fourth entry.
    EXPECT_EQ(execute("/bin/sh", {"-c", "ls /proc/$$/fd"}).output, "0\n1\n2\n");

    ::close(leaked);
    ::unsetenv("TARNWICK_LEAK_CHECK");
}

TEST(ToolExecutor, OutputIsStreamedWholeOnlyWhenWanted) {
    // 300000 bytes arrive whole and in more than one piece, so output is passed on while the tool
    // runs.
    const Ran big = execute("/usr/bin/head", {"-c", "300000", "/dev/zero"});
    EXPECT_EQ(big.output, std::string(300000, '\0'));
    EXPECT_GT(big.pieces, 1);

    // Not wanted: the tool still starts but the callback is never called.
    const Ran discarded = execute("/bin/echo", {"hidden"}, false);
    EXPECT_TRUE(discarded.result.started);
    EXPECT_EQ(discarded.pieces, 0);

    // A reader that stops taking output still gets the tool's end and status.
    const Ran stopped = execute("/bin/sh", {"-c", "head -c 200000 /dev/zero; exit 4"}, true, false);
    // After the reader returns false it is never called again, and the tool's exit status 4 still
    // comes back.
    EXPECT_EQ(stopped.pieces, 1);
    EXPECT_EQ(stopped.result.exitStatus, 4);
}

// What a tool writes on its standard error comes back apart from its output, up to the
// protocol's bound, however the tool ends and whether or not its output is wanted.
TEST(ToolExecutor, StandardErrorIsKeptApartAndBounded) {
    const Ran both = execute("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(both.output, "out\n");
    EXPECT_EQ(both.result.errorOutput, "err\n");
    EXPECT_EQ(both.result.exitStatus, 3);

    const Ran unwanted = execute("/bin/sh", {"-c", "echo out; echo err >&2"}, false);
    EXPECT_EQ(unwanted.pieces, 0);
    EXPECT_EQ(unwanted.result.errorOutput, "err\n");

    const Ran killed = execute("/bin/sh", {"-c", "echo dying >&2; kill -KILL $$"});
    EXPECT_EQ(killed.result.errorOutput, "dying\n");
    EXPECT_EQ(killed.result.exitStatus, 128 + 9);

    // Much more than the bound: the first bytes are kept, and the tool is not stopped by a
    // full pipe.
    const std::size_t bound = common::helperprotocol::kMaxErrorOutputBytes;
    const Ran flood =
        execute("/bin/sh", {"-c", "head -c 300000 /dev/zero | tr '\\0' e >&2; echo end"});
    // Exactly the first `bound` bytes are kept, and "end" on standard output shows the tool went
    // on after its error flood.
    EXPECT_EQ(flood.result.errorOutput, std::string(bound, 'e'));
    EXPECT_EQ(flood.output, "end\n");
    EXPECT_EQ(flood.result.exitStatus, 0);

    // A tool that writes nothing to standard error gives an empty string, not a missing one.
    EXPECT_EQ(execute("/bin/true", {}).result.errorOutput, "");
}

// A tool that leaves a process behind holding its output and error output open (a daemon
// started in the background) ends its run when it exits, not when that process does.
TEST(ToolExecutor, ARunEndsWhenTheToolExitsNotWhenItsOutputCloses) {
    const auto start = std::chrono::steady_clock::now();
    // The background sleep inherits the shell's output and error output and keeps them open for 20
    // seconds; `echo $!` prints its process id.
    const Ran ran = execute("/bin/sh", {"-c", "sleep 20 & echo $!; echo started >&2; exit 5"});
    const auto took = std::chrono::steady_clock::now() - start;
    // The process id is the first number of the output, so it can be checked and killed afterward.
    const pid_t leftBehind = static_cast<pid_t>(std::atol(ran.output.c_str()));
    ASSERT_GT(leftBehind, 0) << ran.output;
    // Signal 0 only checks that the process exists: the run ended while the background process
    // still held the pipes.
    EXPECT_EQ(::kill(leftBehind, 0), 0) << "the background process still runs";
    ::kill(leftBehind, SIGKILL);
    // Well under the sleep's 20 seconds, so the run ended at the shell's exit.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(ran.result.exitStatus, 5);
    EXPECT_EQ(ran.result.errorOutput, "started\n");
}

// A caller's ignored and blocked signals, umask, folder and session never reach a tool.
TEST(ToolExecutor, ToolsStartWithDefaultSignalsAnEmptyMaskTheirOwnSessionUmask022AndRoot) {
    // The caller ignores TERM and HUP, blocks USR1 and sets umask 077 for the three runs below;
    // all of it is put back before any expectation, so a failed one leaves the test process as it
    // was.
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
    // Each file is read by the tool itself, so it shows the tool's state and not the test's.
    const std::string status = execute("/bin/cat", {"/proc/self/status"}).output;
    const std::string stat = execute("/bin/cat", {"/proc/self/stat"}).output;
    const std::string cwd = execute("/usr/bin/readlink", {"/proc/self/cwd"}).output;
    ::umask(oldUmask);
    ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::sigaction(SIGHUP, &oldHup, nullptr);

    // Both masks are all zero: nothing ignored or blocked by the caller survived into the tool.
    EXPECT_NE(status.find("\nSigIgn:\t0000000000000000\n"), std::string::npos) << status;
    EXPECT_NE(status.find("\nSigBlk:\t0000000000000000\n"), std::string::npos) << status;
    // 0022 although the caller's umask was 077.
    EXPECT_NE(status.find("Umask:\t0022\n"), std::string::npos) << status;
    EXPECT_EQ(cwd, "/\n");
    // /proc/self/stat: pid (comm) state ppid pgrp session ...
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long ppid = 0;
    long group = 0;
    long session = 0;
    // After the name come state, parent id, process group and session, in this order.
    fields >> state >> ppid >> group >> session;
    // The session id equals the tool's own process id, the first field of the line, which holds
    // only for the leader of its own session.
    EXPECT_EQ(std::to_string(session), stat.substr(0, stat.find(' '))) << "leads its own session";
}

} // namespace
