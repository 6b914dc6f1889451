// The real root helper attacked by the unprivileged user who may start it through sudo:
// files swapped under it while it works, owners and modes the programs never ask for,
// a caller's signals and limits, uid variables set on the sudo command line, and another
// process of the same user reaching into a program that holds a session. Run by
// tests/e2e/nonroot_test.sh (a scratch user in private namespaces, sudoers naming only
// the helper, SETENV allowed), with the process recorder at the control tool's path.
#include "AdminPaths.h"
#include "HelperBackend.h"
#include "HelperProtocol.h"
#include "HelperTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace proto = common::helperprotocol;
namespace paths = common::paths;

namespace {

// Only a bound on a failing run: a sound helper answers at once.
constexpr int kReplyTimeoutMs = 20000;
// How many requests each swap race gets; the unmended helper lost within a few hundred.
constexpr int kRaceRequests = 1500;
constexpr char kSecretLine[] = "sales s3cret";
constexpr char kHarmless[] = "harmless contents\n";

using testsupport::readFile;
using testsupport::recordedFacts;
using testsupport::setting;
using testsupport::writeFile;

// What the caller does to itself before it starts sudo, all inherited across exec.
struct CallerState {
    std::vector<int> ignored;
    std::vector<int> blocked;
    std::map<int, rlimit> limits;
    std::vector<std::string> sudoVariables; // VAR=value before the command
};

// One session with the helper, started through sudo -A on a socket pair as the programs do.
class SudoHelper {
public:
    explicit SudoHelper(const CallerState &caller = {}) {
        std::ofstream(setting("TARNWICK_E2E_PASSWORD_FILE"), std::ios::trunc)
            << setting("TARNWICK_E2E_PASSWORD") << '\n';
        std::vector<std::string> argvStorage{paths::kSudo, "-A"};
        argvStorage.insert(argvStorage.end(), caller.sudoVariables.begin(),
                           caller.sudoVariables.end());
        argvStorage.push_back(setting("TARNWICK_E2E_HELPER"));
        std::vector<std::string> envStorage{"PATH=/usr/bin:/bin", "HOME=" + setting("HOME"),
                                            "SUDO_ASKPASS=" + setting("TARNWICK_E2E_ASKPASS")};
        std::vector<char *> argv;
        for (std::string &argument : argvStorage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (std::string &entry : envStorage)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            for (const int signal : caller.ignored)
                ::signal(signal, SIG_IGN);
            sigset_t mask;
            sigemptyset(&mask);
            for (const int signal : caller.blocked)
                sigaddset(&mask, signal);
            ::sigprocmask(SIG_SETMASK, &mask, nullptr);
            for (const auto &[resource, limit] : caller.limits)
                if (::setrlimit(resource, &limit) != 0)
                    _exit(126);
            const int devNull = ::open("/dev/null", O_WRONLY);
            if (::dup2(sockets[1], STDIN_FILENO) < 0 || ::dup2(sockets[1], STDOUT_FILENO) < 0 ||
                ::dup2(devNull, STDERR_FILENO) < 0)
                _exit(127);
            ::execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        ::close(sockets[1]);
        m_fd = sockets[0];
    }
    SudoHelper(const SudoHelper &) = delete;
    SudoHelper &operator=(const SudoHelper &) = delete;
    ~SudoHelper() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }

    std::optional<proto::Message> reply() {
        return testsupport::readFrame(m_fd, m_buffer, kReplyTimeoutMs);
    }

    // The first frame: a hello, or the refusal that ends the session.
    std::optional<proto::Message> greeting() { return reply(); }

    struct Outcome {
        bool answered = false; // a final frame arrived in time
        std::optional<int> exit;
        std::optional<std::string> refused;
        std::string output;
        std::string errorOutput;
    };

    Outcome run(const std::string &tool, const std::vector<std::string> &args,
                bool wantOutput = false) {
        Outcome outcome;
        if (!proto::writeMessage(m_fd, proto::Request{wantOutput, tool, args}))
            return outcome;
        while (const auto message = reply()) {
            if (const auto *piece = std::get_if<proto::Output>(&*message)) {
                outcome.output += piece->bytes;
                continue;
            }
            if (const auto *errors = std::get_if<proto::ErrorOutput>(&*message)) {
                outcome.errorOutput += errors->bytes;
                continue;
            }
            outcome.answered = true;
            if (const auto *exit = std::get_if<proto::Exit>(&*message))
                outcome.exit = exit->status;
            else if (const auto *refused = std::get_if<proto::Refused>(&*message))
                outcome.refused = refused->reason;
            else if (const auto *notStarted = std::get_if<proto::NotStarted>(&*message))
                outcome.refused = "not started: " + notStarted->reason;
            break;
        }
        return outcome;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
};

bool isHello(const std::optional<proto::Message> &message) {
    return message && std::holds_alternative<proto::Hello>(*message);
}

// "install -T [-o OWNER] [-g GROUP] [-m MODE] TEMP LIVE": the programs give owner and
// mode for the users and aliases files only, and nothing of the kind for the domains file.
std::vector<std::string> installArgs(const std::string &owner, const std::string &group,
                                     const std::string &mode, const std::string &temp,
                                     const std::string &live) {
    std::vector<std::string> args{"-T"};
    if (!owner.empty())
        args.insert(args.end(), {"-o", owner});
    if (!group.empty())
        args.insert(args.end(), {"-g", group});
    if (!mode.empty())
        args.insert(args.end(), {"-m", mode});
    args.insert(args.end(), {temp, live});
    return args;
}

class HelperUnderAttack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(::getuid(), 0u) << "run through nonroot_test.sh";
        ASSERT_FALSE(setting("TARNWICK_E2E_HELPER").empty()) << "run through nonroot_test.sh";
        // A FIFO writer whose reader went away must not end the test.
        std::signal(SIGPIPE, SIG_IGN);
        // The root-only file the races aim at: the user cannot read it.
        ASSERT_NE(::access(paths::kUsersConf, R_OK), 0);
    }
};

struct RaceCounts {
    int installed = 0;
    int refused = 0;
    int other = 0;
    std::string leaked; // what a replaced file held that the temporary file never did
};

// Sends requests to replace the domains file from `temp` while `swap` runs in another
// thread; after each replacement, reads the live domains file (mode 644, so the user can)
// and keeps anything unexpected.
RaceCounts raceInstalls(const std::string &temp,
                        const std::function<void(std::atomic<bool> &)> &swap) {
    SudoHelper helper;
    RaceCounts counts;
    if (!isHello(helper.greeting())) {
        counts.leaked = "no session";
        return counts;
    }
    std::atomic<bool> stop{false};
    std::thread swapper([&] { swap(stop); });
    for (int i = 0; i < kRaceRequests && counts.leaked.empty(); ++i) {
        const auto outcome =
            helper.run(paths::kToolInstall, installArgs("", "", "", temp, paths::kDomainsConf));
        if (!outcome.answered) {
            counts.leaked = "the helper stopped answering";
            break;
        }
        if (outcome.refused) {
            ++counts.refused;
            continue;
        }
        if (outcome.exit != 0) {
            ++counts.other;
            continue;
        }
        ++counts.installed;
        const std::string replaced = readFile(paths::kDomainsConf);
        if (replaced != kHarmless)
            counts.leaked = replaced.substr(0, 200);
    }
    stop = true;
    swapper.join();
    std::cout << "race: " << counts.installed << " installed, " << counts.refused << " refused, "
              << counts.other
              << " failed; fs.protected_symlinks=" << readFile("/proc/sys/fs/protected_symlinks");
    return counts;
}

// Swaps two names back and forth, atomically, until told to stop.
void exchangeUntilStopped(const std::string &a, const std::string &b, std::atomic<bool> &stop) {
    while (!stop)
        ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

TEST_F(HelperUnderAttack, ALinkSwappedInNeverLetsRootReadAFileForTheCaller) {
    const std::string temp = "/tmp/tarnwick-RaceLink01";
    const std::string decoy = "/tmp/tarnwick-RaceLink02";
    writeFile(temp, kHarmless);
    ::unlink(decoy.c_str());
    ASSERT_EQ(::symlink(paths::kUsersConf, decoy.c_str()), 0);

    const RaceCounts counts = raceInstalls(
        temp, [&](std::atomic<bool> &stop) { exchangeUntilStopped(temp, decoy, stop); });
    EXPECT_EQ(counts.leaked, "") << "root read a file for the caller";
    EXPECT_GT(counts.installed, 0) << "the race never let an install through: nothing was tried";
    ::unlink(temp.c_str());
    ::unlink(decoy.c_str());
}

TEST_F(HelperUnderAttack, AFifoSwappedInNeverFeedsTheReplacedFileNorHangsTheHelper) {
    const std::string temp = "/tmp/tarnwick-RaceFifo01";
    const std::string decoy = "/tmp/tarnwick-RaceFifo02";
    const std::string fifo = "/tmp/race-fifo";
    writeFile(temp, kHarmless);
    ::unlink(decoy.c_str());
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::link(fifo.c_str(), decoy.c_str()), 0);

    const RaceCounts counts = raceInstalls(temp, [&](std::atomic<bool> &stop) {
        // Whoever opens the FIFO for reading gets a stream of the caller's bytes.
        std::thread writer([&] {
            const std::string flood(64 * 1024, 'F');
            while (!stop) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    continue;
                ssize_t ignored = ::write(fd, flood.data(), flood.size());
                (void)ignored;
                ::close(fd);
            }
        });
        exchangeUntilStopped(temp, decoy, stop);
        writer.join();
    });
    EXPECT_EQ(counts.leaked, "") << "root copied from a FIFO";
    EXPECT_GT(counts.installed, 0);
    for (const std::string &path : {temp, decoy, fifo})
        ::unlink(path.c_str());
}

TEST_F(HelperUnderAttack, OnlyTheOwnersAndModesTheProgramsUseAreAccepted) {
    const std::string temp = "/tmp/tarnwick-OwnerMode01";
    writeFile(temp, kHarmless);
    const std::string me = std::to_string(::getuid());
    struct Case {
        const char *name;
        std::vector<std::string> args;
    };
    const std::string users = paths::kUsersConf;
    const std::string aliases = paths::kAliasesConf;
    const std::string domains = paths::kDomainsConf;
    const std::vector<Case> refused{
        {"users for nobody, world-writable", installArgs("65534", "65534", "666", temp, users)},
        {"users for the caller", installArgs(me, "", "700", temp, users)},
        {"users readable by all", installArgs("root", "", "644", temp, users)},
        {"users with the caller's group", installArgs("root", me, "700", temp, users)},
        {"users with the caller's id as owner", installArgs("0", "", "700", temp, users)},
        {"users without owner and mode", installArgs("", "", "", temp, users)},
        {"aliases executable by all", installArgs("0", "", "755", temp, aliases)},
        {"aliases owned by root, mode 4700", installArgs("root", "", "4700", temp, aliases)},
        {"domains for the caller", installArgs(me, me, "644", temp, domains)},
        {"domains world-writable", installArgs("root", "root", "666", temp, domains)},
        {"domains as root's alone", installArgs("root", "", "700", temp, domains)},
        {"domains with a mode only", installArgs("", "", "666", temp, domains)},
    };
    SudoHelper helper;
    ASSERT_TRUE(isHello(helper.greeting()));
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        ::unlink(temp.c_str());
        writeFile(temp, kHarmless);
        const auto outcome = helper.run(paths::kToolInstall, c.args);
        ASSERT_TRUE(outcome.answered);
        EXPECT_TRUE(outcome.refused.has_value())
            << "installed with exit " << outcome.exit.value_or(-1);
    }
    // What the programs do ask for replaces the live files, as root's (the domains file
    // root's, 644, as a new one is made). The users file gets its own text back: the races above
    // tell a leak of it from the harmless text.
    for (const auto &[live, text] : std::vector<std::pair<std::string, std::string>>{
             {users, setting("TARNWICK_E2E_USERS_TEXT")}, {domains, kHarmless}}) {
        SCOPED_TRACE(live);
        ::unlink(temp.c_str());
        writeFile(temp, text);
        const auto outcome = helper.run(paths::kToolInstall,
                                        live == users ? installArgs("root", "", "700", temp, users)
                                                      : installArgs("", "", "", temp, domains));
        EXPECT_EQ(outcome.exit, 0) << outcome.refused.value_or("");
        struct stat st {};
        ASSERT_EQ(::stat(live.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
        EXPECT_EQ(st.st_mode & 07777, live == users ? 0700u : 0644u);
    }
    EXPECT_EQ(readFile(domains), kHarmless);
    EXPECT_NE(::access(users.c_str(), R_OK), 0) << "the new users file is root's alone";
    ::unlink(temp.c_str());
}

TEST_F(HelperUnderAttack, ToolsStartWithDefaultSignalsAnEmptyMaskAndKnownLimits) {
    const rlimit tiny{4096, 4096};
    rlimit fsizeHard{};
    ::getrlimit(RLIMIT_FSIZE, &fsizeHard);
    const rlimit softOnly{4096, fsizeHard.rlim_max};
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    struct Case {
        const char *name;
        CallerState caller;
    };
    const std::vector<Case> cases{
        {"signals ignored and blocked, a small soft file size, core dumps on",
         {{SIGTERM, SIGHUP, SIGINT},
          {SIGTERM, SIGUSR1},
          {{RLIMIT_FSIZE, softOnly}, {RLIMIT_CORE, core}},
          {}}},
        {"a small hard file size", {{SIGTERM}, {}, {{RLIMIT_FSIZE, tiny}}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SudoHelper helper(c.caller);
        const auto greeting = helper.greeting();
        ASSERT_TRUE(greeting.has_value()) << "the helper said nothing";
        if (const auto *refused = std::get_if<proto::Refused>(&*greeting)) {
            // Acceptable only for a hard limit the helper could not raise, said clearly.
            EXPECT_NE(refused->reason.find("limit"), std::string::npos) << refused->reason;
            EXPECT_NE(c.caller.limits.at(RLIMIT_FSIZE).rlim_max, fsizeHard.rlim_max)
                << "refused although only soft limits were lowered";
            std::cout << "refused: " << refused->reason << '\n';
            continue;
        }
        ASSERT_TRUE(isHello(greeting));
        const auto outcome = helper.run(paths::kToolCtl, {"status"}, true);
        ASSERT_EQ(outcome.exit, 0) << outcome.refused.value_or("");
        const auto facts = recordedFacts(outcome.output);
        std::cout << outcome.output;
        EXPECT_EQ(facts.at("SigIgn"), "0000000000000000");
        EXPECT_EQ(facts.at("SigBlk"), "0000000000000000");
        EXPECT_EQ(facts.at("Umask"), "0022");
        EXPECT_EQ(facts.at("sid"), facts.at("pid")) << "the tool leads its own session";
        EXPECT_EQ(facts.at("cwd"), "/");
        EXPECT_EQ(facts.at("FSIZE"), "unlimited unlimited");
        EXPECT_EQ(facts.at("CORE"), "0 0");
        EXPECT_EQ(facts.at("CPU"), "unlimited unlimited");
    }
}

TEST_F(HelperUnderAttack, UidVariablesOnTheSudoLineDoNotMakeRootsFileTheCallers) {
    const std::string foreign = setting("TARNWICK_E2E_FOREIGN_TEMP");
    struct stat st {};
    ASSERT_EQ(::lstat(foreign.c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, 0u);
    for (const char *variable : {"PKEXEC_UID=0", "SUDO_UID=0"}) {
        SCOPED_TRACE(variable);
        SudoHelper helper(CallerState{{}, {}, {}, {variable}});
        const auto greeting = helper.greeting();
        ASSERT_TRUE(greeting.has_value());
        if (!isHello(greeting))
            continue; // no session at all is safe too
        const auto outcome = helper.run(paths::kToolInstall,
                                        installArgs("root", "", "700", foreign, paths::kUsersConf));
        ASSERT_TRUE(outcome.answered);
        EXPECT_TRUE(outcome.refused.has_value()) << "root's file taken as the caller's";
    }
}

int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
int pidfdGetfd(int pidfd, int fd) {
    return static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, fd, 0));
}

TEST_F(HelperUnderAttack, AnotherProcessOfTheUserCannotTakeAProgramsSession) {
    std::ofstream(setting("TARNWICK_E2E_PASSWORD_FILE"), std::ios::trunc)
        << setting("TARNWICK_E2E_PASSWORD") << '\n';
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // The program: a real session, held until the attacker is done.
        ::close(hold[1]);
        ::close(ready[0]);
        common::HelperBackend backend(QString::fromStdString(setting("TARNWICK_E2E_HELPER")),
                                      common::ElevationMethod::Sudo,
                                      QString::fromStdString(setting("TARNWICK_E2E_ASKPASS")));
        const char answer = backend.authorize() ? 'y' : 'n';
        ssize_t ignored = ::write(ready[1], &answer, 1);
        (void)ignored;
        char byte;
        ignored = ::read(hold[0], &byte, 1);
        _exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y') << "the program got no session";

    // The attacker: the same user, even the program's own parent.
    const int pidfd = pidfdOpen(program);
    ASSERT_GE(pidfd, 0);
    std::vector<int> taken;
    for (int fd = 0; fd < 64; ++fd) {
        const int copy = pidfdGetfd(pidfd, fd);
        if (copy >= 0) {
            taken.push_back(fd);
            ::close(copy);
        } else {
            EXPECT_TRUE(errno == EPERM || errno == EBADF) << fd << ": " << std::strerror(errno);
        }
    }
    EXPECT_TRUE(taken.empty()) << "took " << taken.size() << " descriptors, the first "
                               << (taken.empty() ? -1 : taken.front());
    const long traced = ::ptrace(PTRACE_SEIZE, program, nullptr, nullptr);
    EXPECT_EQ(traced, -1) << "the program could be traced";
    if (traced == 0)
        ::kill(program, SIGKILL); // a traced program is no program to hand back
    else
        EXPECT_EQ(errno, EPERM);

    ::close(pidfd);
    ::close(hold[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    EXPECT_TRUE(traced == 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    ::close(ready[0]);
}

} // namespace
