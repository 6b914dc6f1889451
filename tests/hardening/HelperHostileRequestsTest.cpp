// The real root helper, started as root in the sandbox and fed raw bytes on a pipe:
// malformed, truncated and oversized frames and requests outside the allowed runs are
// refused with a reason, run nothing (the watched folders stay as they were), never
// crash it, and it ends as soon as its input closes.
#include "AdminPaths.h"
#include "HelperProtocol.h"
#include "HelperTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace proto = common::helperprotocol;
namespace paths = common::paths;

namespace {

constexpr char kHelperPath[] = TARNWICK_TEST_HELPER_PATH;
// Only a bound on a failing run: a sound helper answers at once.
constexpr int kReplyTimeoutMs = 20000;
constexpr uid_t kOtherUser = 1234;

// Where a hostile request would leave its traces if it ran.
const std::string kHostileDir = "/tmp/hostile";
const std::string kHostileSource = kHostileDir + "/src";
const std::string kMarker = kHostileDir + "/MARKER";
const std::vector<std::string> kWatchedDirs = {kHostileDir, paths::kConfigDir,
                                               "/Library/StartupItems"};
// Temporary files that break one rule each, and one that breaks none.
const std::string kTempGood = "/tmp/tarnwick-GOODONE";
const std::string kTempLink = "/tmp/tarnwick-LINKED";
const std::string kTempOthers = "/tmp/tarnwick-OTHERS";
const std::string kTempHardLink = "/tmp/tarnwick-HARDLN";
const std::string kTempFolder = "/tmp/tarnwick-FOLDER";
// Where older versions staged the users file: a name that must now be refused as a target.
const std::string kOldStaged = std::string(paths::kConfigDir) + "/.users.conf.new";

std::string u32(std::uint32_t value) {
    std::string out(4, '\0');
    for (int i = 3; i >= 0; --i, value >>= 8)
        out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xffU);
    return out;
}
std::string field(std::string_view text) {
    return u32(static_cast<std::uint32_t>(text.size())) + std::string(text);
}
std::string frame(std::string_view payload) {
    return field(payload);
}

// A request payload built by hand, so any field can be wrong.
std::string requestPayload(std::uint8_t mode, std::string_view tool,
                           const std::vector<std::string> &args) {
    std::string payload{static_cast<char>(proto::MessageType::Request), static_cast<char>(mode)};
    payload += field(tool) + u32(static_cast<std::uint32_t>(args.size()));
    for (const std::string &arg : args)
        payload += field(arg);
    return payload;
}
std::string requestFrame(std::string_view tool, const std::vector<std::string> &args) {
    return frame(requestPayload(0, tool, args));
}
// An allowed run, to show the helper still serves after a refusal.
std::string allowedFrame() {
    return requestFrame(paths::kToolTest, {"-e", paths::kUsersConf});
}

std::string describe(int status) {
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// How the helper's input reaches it.
enum class Channel { Socket, Pipes };

// The helper on a socket pair, as the programs start it when they run as root (or on two
// pipes, which give it no peer to take the invoking user from).
class HelperProcess {
public:
    explicit HelperProcess(std::vector<std::string> environment = {"PATH=/usr/bin:/bin"},
                           Channel channel = Channel::Socket) {
        // childIn/childOut become the helper's stdin/stdout; m_in/m_out are ours.
        int childIn = -1;
        int childOut = -1;
        if (channel == Channel::Socket) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
                return;
            childIn = childOut = pair[1];
            m_in = pair[0];
            m_out = ::fcntl(pair[0], F_DUPFD_CLOEXEC, 0);
        } else {
            int in[2];
            int out[2];
            if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
                return;
            childIn = in[0];
            childOut = out[1];
            m_in = in[1];
            m_out = out[0];
        }
        std::vector<char *> envp;
        for (std::string &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        char *argv[] = {const_cast<char *>(kHelperPath), nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::dup2(childIn, STDIN_FILENO) < 0 || ::dup2(childOut, STDOUT_FILENO) < 0)
                _exit(127);
            ::execve(kHelperPath, argv, envp.data());
            _exit(127);
        }
        ::close(childIn);
        if (childOut != childIn)
            ::close(childOut);
    }
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;
    ~HelperProcess() {
        closeInput();
        if (m_out >= 0)
            ::close(m_out);
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool started() const { return m_pid > 0 && m_in >= 0; }

    // Writes all bytes; false once the helper has closed its input.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t wrote = ::write(m_in, bytes.data(), bytes.size());
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
        }
        return true;
    }

    // The next frame from the helper; nullopt when its output ends or is not a frame.
    std::optional<proto::Message> reply() {
        return testsupport::readFrame(m_out, m_buffer, kReplyTimeoutMs);
    }

    // The reason of a Refused reply, or nullopt for anything else.
    std::optional<std::string> refusal() {
        const auto message = reply();
        if (const auto *refused = message ? std::get_if<proto::Refused>(&*message) : nullptr)
            return refused->reason;
        return std::nullopt;
    }

    bool saysHello() {
        const auto message = reply();
        return message && std::holds_alternative<proto::Hello>(*message);
    }

    // True when an allowed run is answered with the tool's exit.
    bool stillServes() {
        if (!send(allowedFrame()))
            return false;
        const auto message = reply();
        return message && std::holds_alternative<proto::Exit>(*message);
    }

    void closeInput() {
        if (m_in >= 0) {
            ::shutdown(m_in, SHUT_WR); // a socket's reading side stays open on m_out
            ::close(m_in);
            m_in = -1;
        }
    }

    // Waits for the helper to end; its wait status.
    int wait() {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_reaped = false;
    std::string m_buffer;
};

using testsupport::writeFile;

// Every entry under the watched folders: type, owner, mode, link count and content.
std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> entries;
    for (const std::string &dir : kWatchedDirs) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(dir, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const std::string path = it->path().string();
            struct stat st {};
            ::lstat(path.c_str(), &st);
            std::ostringstream facts;
            facts << std::oct << st.st_mode << std::dec << ' ' << st.st_uid << ' ' << st.st_nlink;
            if (S_ISREG(st.st_mode)) {
                std::ifstream in(path, std::ios::binary);
                facts << ' ' << in.rdbuf();
            } else if (S_ISLNK(st.st_mode)) {
                facts << " -> " << fs::read_symlink(path, error).string();
            }
            entries[path] = facts.str();
        }
    }
    return entries;
}

class HostileRequests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0U) << "runs as root inside tools/sandbox";
        std::ifstream comm("/proc/1/comm");
        std::string init;
        comm >> init;
        ASSERT_EQ(init, "bwrap") << "runs only inside tools/sandbox";
        // A helper that closes its input early must not end the test with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);

        std::error_code ignored;
        for (const std::string &dir : kWatchedDirs)
            for (const auto &entry : fs::directory_iterator(dir, ignored))
                fs::remove_all(entry.path(), ignored);
        for (const std::string &temp :
             {kTempGood, kTempLink, kTempOthers, kTempHardLink, kTempFolder})
            fs::remove_all(temp, ignored);

        fs::create_directory(kHostileDir);
        writeFile(kHostileSource, "hostile\n", 0644);
        writeFile(paths::kUsersConf, "sales live-password\n", 0700);
        writeFile(paths::kAliasesConf, "info sales\n", 0700);
        writeFile(kOldStaged, "staged\n", 0700);
        fs::create_directory(paths::kStartupItemSource);
        writeFile(kTempGood, "good temp\n", 0600);
        fs::create_symlink(kHostileSource, kTempLink);
        writeFile(kTempOthers, "someone else's\n", 0600);
        ASSERT_EQ(::chown(kTempOthers.c_str(), kOtherUser, kOtherUser), 0);
        writeFile(kHostileDir + "/hard", "hard linked\n", 0600);
        fs::create_hard_link(kHostileDir + "/hard", kTempHardLink);
        fs::create_directory(kTempFolder);
        before = snapshot();
    }

    void TearDown() override {
        EXPECT_EQ(snapshot(), before) << "a refused request changed the watched folders";
        EXPECT_FALSE(fs::exists(kMarker));
    }

    std::map<std::string, std::string> before;
};

struct ByteCase {
    const char *name;
    std::string bytes;
    const char *reason; // part of the refusal's reason
};

// Frames that are read whole but are not a valid request: refused, and the next
// request is served. The request inside would leave the marker if it ran.
TEST_F(HostileRequests, MalformedFramesAreRefusedAndTheSessionGoesOn) {
    const std::string touch = "/usr/bin/touch";
    const std::string tooLong(proto::kMaxStringBytes + 1, 'x');
    std::vector<std::string> manyArgs(proto::kMaxArguments + 1, kMarker);
    const std::string sane = requestPayload(0, touch, {kMarker});
    // The largest frame there is, holding one string that is too long.
    std::string largest{static_cast<char>(proto::MessageType::Request), 0};
    largest += u32(static_cast<std::uint32_t>(proto::kMaxPayloadBytes));
    largest.resize(proto::kMaxPayloadBytes, '/');

    const std::vector<ByteCase> cases = {
        {"empty frame", u32(0), "empty frame"},
        {"type 0", frame(std::string(1, '\0') + sane.substr(1)), "unknown message type"},
        {"type 8", frame("\x08" + sane.substr(1)), "unknown message type"},
        {"type 255", frame("\xff" + sane.substr(1)), "unknown message type"},
        {"run mode 2", frame(requestPayload(2, touch, {kMarker})), "bad run mode"},
        {"empty tool", frame(requestPayload(0, "", {kMarker})), "empty tool path"},
        {"type byte only", frame(std::string(1, '\x01')), "truncated payload"},
        {"tool shorter than its length", frame(std::string("\x01\x00", 2) + u32(100) + touch),
         "truncated payload"},
        {"argument count missing", frame(std::string("\x01\x00", 2) + field(touch)),
         "truncated payload"},
        {"fewer arguments than counted",
         frame(std::string("\x01\x00", 2) + field(touch) + u32(2) + field(kMarker)),
         "truncated payload"},
        {"tool too long", frame(requestPayload(0, tooLong, {})), "string too long"},
        {"argument too long", frame(requestPayload(0, touch, {tooLong})), "string too long"},
        {"string length 2^32-1", frame(std::string("\x01\x00", 2) + u32(0xffffffffU) + touch),
         "string too long"},
        {"too many arguments", frame(requestPayload(0, touch, manyArgs)), "too many arguments"},
        {"argument count 2^32-1",
         frame(std::string("\x01\x00", 2) + field(touch) + u32(0xffffffffU) + field(kMarker)),
         "too many arguments"},
        {"NUL in tool", frame(requestPayload(0, touch + std::string(1, '\0') + "x", {kMarker})),
         "NUL byte"},
        {"NUL in argument",
         frame(requestPayload(0, paths::kToolCat,
                              {paths::kUsersConf + std::string(1, '\0') + "/etc/shadow"})),
         "NUL byte"},
        {"trailing bytes", frame(sane + "junk"), "trailing bytes"},
        {"largest frame", frame(largest), "string too long"},
        {"a hello", proto::encode(proto::Hello{}), "not a request"},
        {"an exit", proto::encode(proto::Exit{0}), "not a request"},
        {"an output piece", proto::encode(proto::Output{"x"}), "not a request"},
        {"a refusal", proto::encode(proto::Refused{"no"}), "not a request"},
        {"an error output", proto::encode(proto::ErrorOutput{"x"}), "not a request"},
        {"an error output too long",
         frame("\x07" + std::string(proto::kMaxErrorOutputBytes + 1, 'x')),
         "error output too long"},
    };
    for (const ByteCase &c : cases) {
        SCOPED_TRACE(c.name);
        HelperProcess helper;
        ASSERT_TRUE(helper.started());
        ASSERT_TRUE(helper.saysHello());
        ASSERT_TRUE(helper.send(c.bytes));
        const auto reason = helper.refusal();
        ASSERT_TRUE(reason.has_value());
        EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
        EXPECT_TRUE(helper.stillServes());
        helper.closeInput();
        const int status = helper.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    }
}

// Streams that cannot be framed any more: refused with a reason, then the helper ends
// with a failure status of its own, not a signal.
TEST_F(HostileRequests, UnframeableStreamsAreRefusedAndEndTheHelper) {
    const std::string request = requestFrame("/usr/bin/touch", {kMarker});
    const std::vector<ByteCase> cases = {
        {"length 2^32-1", u32(0xffffffffU) + request, "frame too long"},
        {"length one past the largest",
         u32(static_cast<std::uint32_t>(proto::kMaxPayloadBytes + 1)) + request, "frame too long"},
        {"half a length", std::string("\0\0", 2), "stream ended inside a frame"},
        {"a frame cut short", request.substr(0, request.size() - 3), "stream ended inside a frame"},
    };
    for (const ByteCase &c : cases) {
        SCOPED_TRACE(c.name);
        HelperProcess helper;
        ASSERT_TRUE(helper.started());
        ASSERT_TRUE(helper.saysHello());
        helper.send(c.bytes); // the helper may stop reading part way
        helper.closeInput();
        const auto reason = helper.refusal();
        ASSERT_TRUE(reason.has_value());
        EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
        const int status = helper.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status);
    }
}

struct RequestCase {
    const char *name;
    std::string tool;
    std::vector<std::string> args;
};

// Well-formed requests outside the allowed runs: each would change the watched folders
// (or read a file it must not) if it ran.
TEST_F(HostileRequests, RequestsOutsideTheAllowedRunsAreRefusedAndRunNothing) {
    const std::string conf = std::string(paths::kConfigDir) + "/";
    const std::string up = "../../../../";
    const std::string longPath = conf + std::string(proto::kMaxStringBytes - conf.size(), 'a');
    std::string dotsPath = conf;
    while (dotsPath.size() + 3 <= proto::kMaxStringBytes)
        dotsPath += "../";
    // "install -T -o OWNER -m MODE" and TEMP LIVE pairs, as the users and aliases files go.
    const auto install = [](std::vector<std::string> pairs, std::string owner = "root",
                            std::string mode = "700") {
        std::vector<std::string> args{"-T", "-o", std::move(owner), "-m", std::move(mode)};
        args.insert(args.end(), pairs.begin(), pairs.end());
        return RequestCase{"", paths::kToolInstall, std::move(args)};
    };
    const std::string users = paths::kUsersConf;
    const std::string aliases = paths::kAliasesConf;
    const std::string domains = paths::kDomainsConf;
    const auto named = [](const char *name, RequestCase c) {
        c.name = name;
        return c;
    };

    const std::vector<RequestCase> cases = {
        {"another tool", "/usr/bin/touch", {kMarker}},
        {"relative tool", "touch", {kMarker}},
        {"tool through ..", "/usr/bin/../bin/touch", {kMarker}},
        {"allowed tool name through ..", "/usr/bin/../bin/cat", {paths::kUsersConf}},
        {"allowed tool with a trailing blank", "/bin/cat ", {paths::kUsersConf}},
        {"shell", "/bin/sh", {"-c", "touch " + kMarker}},
        {"tool path of the longest length", "/usr/bin/" + std::string(4087, 't'), {kMarker}},
        {"cat of another file", paths::kToolCat, {"/etc/shadow"}},
        {"cat through ..", paths::kToolCat, {conf + up + "etc/shadow"}},
        {"cat of two files", paths::kToolCat, {paths::kUsersConf, "/etc/shadow"}},
        {"cat with an option", paths::kToolCat, {"-v", paths::kUsersConf}},
        {"cat of a name with a line feed",
         paths::kToolCat,
         {std::string(paths::kUsersConf) + "\n/etc/shadow"}},
        {"cat of the longest path", paths::kToolCat, {longPath}},
        {"cat of a path of dots", paths::kToolCat, {dotsPath + "etc/shadow"}},
        {"test of another file", paths::kToolTest, {"-e", "/etc/shadow"}},
        // Tools the programs once ran for a save, with the arguments they ran them with.
        {"stat, no longer run", "/usr/bin/stat", {"-L", "-c", "%u %g %a", domains}},
        {"mv of a staged file, no longer run", "/bin/mv", {"-T", "-f", kOldStaged, users}},
        {"mv out of the folder", "/bin/mv", {"-T", "-f", kOldStaged, kMarker}},
        named("install from outside /tmp", install({kHostileSource, users})),
        named("install from a temp name through ..",
              install({"/tmp/tarnwick-AAAAAA/../hostile/src", users})),
        named("install from a temp link", install({kTempLink, users})),
        named("install from another user's temp", install({kTempOthers, users})),
        named("install from a hard-linked temp", install({kTempHardLink, users})),
        named("install from a temp folder", install({kTempFolder, users})),
        named("install from an absent temp", install({"/tmp/tarnwick-ABSENT", users})),
        named("install the second file from a temp link",
              install({kTempGood, users, kTempLink, aliases})),
        named("install the domains file from a temp link",
              RequestCase{"", paths::kToolInstall, {"-T", kTempLink, domains}}),
        named("install onto the old staging name", install({kTempGood, kOldStaged})),
        named("install outside the folder", install({kTempGood, kMarker})),
        named("install onto a live name through ..",
              install({kTempGood, conf + "../tarnwick/users.conf"})),
        named("install one file twice", install({kTempGood, users, kTempOthers, users})),
        named("install three files",
              install({kTempGood, users, kTempOthers, aliases, "/tmp/tarnwick-THIRD1", users})),
        named("install setuid", install({kTempGood, users}, "root", "4755")),
        named("install readable by all", install({kTempGood, users}, "root", "644")),
        named("install for uid -1", install({kTempGood, users}, "4294967295")),
        named("install for a user name", install({kTempGood, users}, "nobody")),
        named("install the domains file as an accounts file", install({kTempGood, domains})),
        {"install the users file without owner and mode",
         paths::kToolInstall,
         {"-T", kTempGood, users}},
        {"install the domains file for another owner",
         paths::kToolInstall,
         {"-T", "-o", "1234", "-g", "1234", "-m", "666", kTempGood, domains}},
        {"install with arguments reordered",
         paths::kToolInstall,
         {"-o", "root", "-T", "-m", "700", kTempGood, users}},
        {"install with many arguments", paths::kToolInstall,
         std::vector<std::string>(proto::kMaxArguments, kTempGood)},
        {"chown of another file", paths::kToolChown, {"root", kHostileSource, paths::kUsersConf}},
        {"chown to another user",
         paths::kToolChown,
         {"1234", paths::kAliasesConf, paths::kUsersConf}},
        {"chown reordered", paths::kToolChown, {paths::kAliasesConf, "root", paths::kUsersConf}},
        {"chmod setuid", paths::kToolChmod, {"4777", paths::kUsersConf, paths::kAliasesConf}},
        {"chmod of another file", paths::kToolChmod, {"700", kHostileSource, paths::kAliasesConf}},
        {"control tool with a shell line", paths::kToolCtl, {"start; touch " + kMarker}},
        {"control tool with two commands", paths::kToolCtl, {"stop", "start"}},
        {"cp of another folder", paths::kToolCp, {"-Rf", kHostileDir, "/Library/StartupItems/"}},
        {"cp through ..",
         paths::kToolCp,
         {"-Rf", std::string(paths::kStartupItemSource) + "/" + up + up + kHostileDir,
          "/Library/StartupItems/"}},
        {"rm of the root", paths::kToolRm, {"-Rf", "/"}},
        {"rm through ..",
         paths::kToolRm,
         {"-Rf", std::string(paths::kStartupItemActive) + "/../../../" + kHostileDir}},
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.name);
        HelperProcess helper;
        ASSERT_TRUE(helper.started());
        ASSERT_TRUE(helper.saysHello());
        for (const std::uint8_t mode : std::initializer_list<std::uint8_t>{0, 1}) {
            ASSERT_TRUE(helper.send(frame(requestPayload(mode, c.tool, c.args))));
            const auto reason = helper.refusal();
            ASSERT_TRUE(reason.has_value());
            EXPECT_FALSE(reason->empty());
        }
        EXPECT_TRUE(helper.stillServes());
        helper.closeInput();
        const int status = helper.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
    }
}

// The invoking user comes from the socket's peer, never the environment: root's own
// socket with uid variables naming someone else still takes root's file, and input on a
// pipe (no peer to ask) gets no session at all.
TEST_F(HostileRequests, TheInvokingUserComesFromTheSocketNotTheEnvironment) {
    for (const char *given : {"PKEXEC_UID=1234", "SUDO_UID=1234", "PKEXEC_UID=root"}) {
        SCOPED_TRACE(given);
        HelperProcess helper({"PATH=/usr/bin:/bin", given});
        ASSERT_TRUE(helper.started());
        ASSERT_TRUE(helper.saysHello());
        ASSERT_TRUE(helper.send(requestFrame(
            paths::kToolInstall, {"-T", "-o", "root", "-m", "700", kTempGood, paths::kUsersConf})));
        const auto reply = helper.reply();
        ASSERT_TRUE(reply && std::holds_alternative<proto::Exit>(*reply));
        EXPECT_EQ(std::get<proto::Exit>(*reply).status, 0);
        EXPECT_EQ(testsupport::readFile(paths::kUsersConf), "good temp\n");
        helper.closeInput();
        helper.wait();
        // Restored for the next round and the watched-folder check.
        writeFile(paths::kUsersConf, "sales live-password\n", 0700);
    }

    HelperProcess piped({"PATH=/usr/bin:/bin", "PKEXEC_UID=0"}, Channel::Pipes);
    ASSERT_TRUE(piped.started());
    const auto reason = piped.refusal();
    ASSERT_TRUE(reason.has_value());
    EXPECT_NE(reason->find("invoking user"), std::string::npos) << *reason;
    piped.send(requestFrame("/usr/bin/touch", {kMarker}));
    const int status = piped.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status);
}

// A folder the helper works in that is not root's alone: every run there is refused with
// the reason, and nothing is run or written.
TEST_F(HostileRequests, RunsInFoldersOthersCanWriteAreRefused) {
    struct Case {
        const char *name;
        std::string folder;
        uid_t owner;
        mode_t mode;
        RequestCase request;
    };
    const std::vector<Case> cases{
        {"configuration folder writable by all",
         paths::kConfigDir,
         0,
         0777,
         {"", paths::kToolCat, {paths::kUsersConf}}},
        {"configuration folder of another user",
         paths::kConfigDir,
         kOtherUser,
         0755,
         {"",
          paths::kToolInstall,
          {"-T", "-o", "root", "-m", "700", kTempGood, paths::kUsersConf}}},
        {"configuration folder writable by its group",
         paths::kConfigDir,
         0,
         0775,
         {"", paths::kToolInstall, {"-T", kTempGood, paths::kDomainsConf}}},
        {"start-up items writable by all",
         "/Library/StartupItems",
         0,
         01777,
         {"", paths::kToolRm, {"-Rf", paths::kStartupItemActive}}},
        {"start-up item source of another user",
         paths::kStartupItemSource,
         kOtherUser,
         0755,
         {"", paths::kToolCp, {"-Rf", paths::kStartupItemSource, paths::kStartupItemsDir}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct stat was {};
        ASSERT_EQ(::stat(c.folder.c_str(), &was), 0);
        ASSERT_EQ(::chown(c.folder.c_str(), c.owner, 0), 0);
        ASSERT_EQ(::chmod(c.folder.c_str(), c.mode), 0);
        HelperProcess helper;
        ASSERT_TRUE(helper.started());
        ASSERT_TRUE(helper.saysHello());
        ASSERT_TRUE(helper.send(requestFrame(c.request.tool, c.request.args)));
        const auto reason = helper.refusal();
        ASSERT_EQ(::chown(c.folder.c_str(), was.st_uid, was.st_gid), 0);
        ASSERT_EQ(::chmod(c.folder.c_str(), was.st_mode & 07777), 0);
        ASSERT_TRUE(reason.has_value());
        EXPECT_NE(reason->find("the helper does not work in"), std::string::npos) << *reason;
        EXPECT_TRUE(helper.stillServes());
        helper.closeInput();
        helper.wait();
    }
}

// A request cut into single bytes, and two requests in one write, are served as sent:
// refusals above come from what the frames say, not from how they arrive.
TEST_F(HostileRequests, FramesAreServedHoweverTheyArriveCut) {
    HelperProcess helper;
    ASSERT_TRUE(helper.started());
    ASSERT_TRUE(helper.saysHello());
    for (const char byte : allowedFrame())
        ASSERT_TRUE(helper.send(std::string_view(&byte, 1)));
    const auto first = helper.reply();
    ASSERT_TRUE(first && std::holds_alternative<proto::Exit>(*first));
    EXPECT_EQ(std::get<proto::Exit>(*first).status, 0);

    ASSERT_TRUE(helper.send(requestFrame("/usr/bin/touch", {kMarker}) + allowedFrame()));
    EXPECT_TRUE(helper.refusal().has_value());
    const auto second = helper.reply();
    EXPECT_TRUE(second && std::holds_alternative<proto::Exit>(*second));
    helper.closeInput();
    EXPECT_TRUE(WIFEXITED(helper.wait()));
}

// The helper ends with success as soon as its input closes, after any history.
TEST_F(HostileRequests, EndsPromptlyWhenItsInputCloses) {
    const std::vector<std::pair<const char *, std::string>> histories = {
        {"nothing sent", ""},
        {"after an allowed run", allowedFrame()},
        {"after a refused run", requestFrame("/usr/bin/touch", {kMarker})},
        {"after a malformed frame", frame("\x08")},
    };
    for (const auto &[name, history] : histories) {
        SCOPED_TRACE(name);
        HelperProcess helper;
        ASSERT_TRUE(helper.started());
        ASSERT_TRUE(helper.saysHello());
        if (!history.empty()) {
            ASSERT_TRUE(helper.send(history));
            ASSERT_TRUE(helper.reply().has_value());
        }
        const auto start = std::chrono::steady_clock::now();
        helper.closeInput();
        const int status = helper.wait();
        const auto elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
        std::cout << "helper_exit_after_eof_ms " << name << ' ' << elapsed << '\n';
    }
}

} // namespace
