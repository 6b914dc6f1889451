// The real root helper as an administrator's session meets it on a real host: through the
// real sudo (Debian's defaults: tickets, use_pty) from a terminal, with a caller whose
// process state is anything but a boot service's, traced by another process of the same
// user, started without a connected socket, and with no polkit to ask. Run by
// tests/e2e/nonroot_test.sh as an unprivileged user (sudoers naming only the helper), with
// the process recorder as the control tool and the kit's askpass beside the helper.
#include "AdminPaths.h"
#include "HelperBackend.h"
#include "HelperProtocol.h"
#include "HelperTestSupport.h"
#include "MessageBoxes.h"
#include "PrivilegedRunner.h"
#include "RunFailureSheet.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <fcntl.h>
#include <linux/keyctl.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace proto = common::helperprotocol;
namespace paths = common::paths;

namespace {

using testsupport::readFile;
using testsupport::recordedFacts;
using testsupport::setting;

constexpr int kReplyTimeoutMs = 20000;

void answerPrompts(const std::string &password) {
    std::ofstream(setting("TARNWICK_E2E_PASSWORD_FILE"), std::ios::trunc) << password << '\n';
}

std::unique_ptr<common::HelperBackend> sudoBackend() {
    return std::make_unique<common::HelperBackend>(
        QString::fromStdString(setting("TARNWICK_E2E_HELPER")), common::ElevationMethod::Sudo,
        QString::fromStdString(setting("TARNWICK_E2E_ASKPASS")));
}

// Runs `body` in a child process and returns what it wrote on the pipe it was given, and
// how the child ended (its exit code, or -1).
struct ChildResult {
    std::string said;
    int exitCode = -1;
};
template <typename Body> ChildResult inChild(Body body) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const std::string said = body();
        ssize_t ignored = ::write(pipe[1], said.data(), said.size());
        (void)ignored;
        _exit(0);
    }
    ::close(pipe[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        result.said.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Starts `argv` with stdin and stdout on a socket pair, as the programs start the helper;
// true when a helper said hello on it.
bool helperSaysHello(std::vector<std::string> argvStorage, std::string *errors = nullptr) {
    int sockets[2];
    int errorPipe[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0 ||
        ::pipe2(errorPipe, O_CLOEXEC) != 0)
        return false;
    std::vector<char *> argv;
    for (std::string &argument : argvStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(sockets[1], STDIN_FILENO);
        ::dup2(sockets[1], STDOUT_FILENO);
        ::dup2(errorPipe[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(sockets[1]);
    ::close(errorPipe[1]);
    std::string buffer;
    const auto first = testsupport::readFrame(sockets[0], buffer, kReplyTimeoutMs);
    ::close(sockets[0]);
    ::waitpid(pid, nullptr, 0);
    if (errors) {
        char chunk[4096];
        ssize_t got;
        while ((got = ::read(errorPipe[0], chunk, sizeof chunk)) > 0)
            errors->append(chunk, static_cast<std::size_t>(got));
    }
    ::close(errorPipe[0]);
    return first && std::holds_alternative<proto::Hello>(*first);
}

class HelperOnARealHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(::getuid(), 0u) << "run through nonroot_test.sh";
        ASSERT_FALSE(setting("TARNWICK_E2E_HELPER").empty()) << "run through nonroot_test.sh";
        answerPrompts(setting("TARNWICK_E2E_PASSWORD"));
    }
};

// An admin starts the program from a terminal: the session it gets leaves no sudo ticket
// that a later `sudo -n` on that terminal could use.
TEST_F(HelperOnARealHost, ASessionStartedFromATerminalLeavesNoSudoTicket) {
    const ChildResult result = inChild([]() -> std::string {
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::setsid() < 0 ||
            ::ioctl(slave, TIOCSCTTY, 0) != 0)
            return "no terminal";
        {
            const auto backend = sudoBackend();
            if (!backend->authorize())
                return "no session: " + backend->authorizationFailure().toStdString();
        }
        // Whatever answers now must not be the password: a ticket is the only way in.
        answerPrompts("");
        std::string errors;
        const bool started =
            helperSaysHello({paths::kSudo, "-n", setting("TARNWICK_E2E_HELPER")}, &errors);
        return started ? "sudo -n started the helper without a password" : "refused: " + errors;
    });
    EXPECT_EQ(result.said.rfind("refused: ", 0), 0u) << result.said;
    EXPECT_NE(result.said.find("password is required"), std::string::npos) << result.said;
}

// A process of the same user that attached before the program could protect itself gets
// no helper session out of it: none is started while the program is traced.
TEST_F(HelperOnARealHost, AProgramTracedFromItsStartStartsNoHelper) {
    ::unlink(setting("TARNWICK_E2E_PROMPT_LOG").c_str());
    int go[2];
    int answer[2];
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        char byte;
        ssize_t ignored = ::read(go[0], &byte, 1);
        // What the programs do first thing, then what their first exposure does.
        common::protectFromSameUser();
        QWidget window;
        common::PrivilegedRunner runner(sudoBackend());
        platform::testing::clearShownAlerts();
        const common::RunResult authorization = runner.createAuthorization();
        std::string said = authorization.done() ? "authorized" : "refused";
        common::showRunFailure(&window, authorization);
        const auto alerts = platform::testing::shownAlerts();
        if (!alerts.isEmpty())
            said += "\n" + alerts.front().title.toStdString() + "\n" +
                    alerts.front().message.toStdString() + "\n" +
                    alerts.front().details.toStdString();
        ignored = ::write(answer[1], said.data(), said.size());
        (void)ignored;
        _exit(0);
    }
    ::close(go[0]);
    ::close(answer[1]);
    // The attacker attaches in the moment the program starts, before main() runs.
    ASSERT_EQ(::ptrace(PTRACE_SEIZE, program, nullptr, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    std::string said;
    char buffer[1024];
    ssize_t got;
    while ((got = ::read(answer[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    while (::waitpid(program, &status, 0) == program && !WIFEXITED(status) && !WIFSIGNALED(status))
        ::ptrace(PTRACE_CONT, program, nullptr, nullptr);
    ::close(go[1]);
    ::close(answer[0]);

    std::istringstream lines(said);
    std::string outcome, title, message, details;
    std::getline(lines, outcome);
    std::getline(lines, title);
    std::getline(lines, message);
    std::getline(lines, details);
    EXPECT_EQ(outcome, "refused") << said;
    EXPECT_EQ(title, "Authorization Error");
    EXPECT_EQ(message, "Could not authorize user!");
    EXPECT_NE(details.find("traced"), std::string::npos) << details;
    EXPECT_EQ(readFile(setting("TARNWICK_E2E_PROMPT_LOG")), "") << "no password was asked for";
}

// init's limit of the given /proc/1/limits name, as the recorder prints one ("soft hard").
std::string initLimit(const std::string &name) {
    std::istringstream lines(readFile("/proc/1/limits"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name, 0) == 0) {
            std::istringstream fields(line.substr(name.size()));
            std::string soft, hard;
            fields >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return "?";
}

std::string statusField(const std::string &path, const std::string &key) {
    std::istringstream lines(readFile(path));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + ":", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", key.size() + 1));
    return "?";
}

// The admin's session runs at idle priority on one processor, first in line for the OOM
// killer, with small limits and a keyring of its own: the control tool the helper starts
// gets none of it, but what a service started at boot gets. A hard limit the caller
// lowered is raised again to init's where the helper may (CAP_SYS_RESOURCE); where it may
// not (these machines' root lacks it), the tool gets the caller's hard limit and a soft one
// raised to it.
TEST_F(HelperOnARealHost, TheControlToolStartsWithABootServicesProcessState) {
    for (const bool lowerHardLimits : {false, true}) {
        SCOPED_TRACE(lowerHardLimits ? "hard limits lowered" : "soft limits lowered");
        const ChildResult result = inChild([lowerHardLimits]() -> std::string {
            ::setpriority(PRIO_PROCESS, 0, 19);
            const sched_param none{};
            if (::sched_setscheduler(0, SCHED_IDLE, &none) != 0)
                return "cannot set SCHED_IDLE";
            ::syscall(SYS_ioprio_set, 1, 0, 3 << 13); // the idle I/O class
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(0, &one);
            ::sched_setaffinity(0, sizeof one, &one);
            std::ofstream("/proc/self/oom_score_adj") << "1000" << std::flush;
            ::prctl(PR_SET_TIMERSLACK, 1000000000UL, 0, 0, 0);
            std::string callerLimits;
            for (const auto &[resource, key] :
                 std::vector<std::pair<int, std::string>>{{RLIMIT_NPROC, "NPROC"},
                                                          {RLIMIT_MEMLOCK, "MEMLOCK"},
                                                          {RLIMIT_MSGQUEUE, "MSGQUEUE"},
                                                          {RLIMIT_SIGPENDING, "SIGPENDING"},
                                                          {RLIMIT_RTTIME, "RTTIME"},
                                                          {RLIMIT_NICE, "NICE"},
                                                          {RLIMIT_RTPRIO, "RTPRIO"}}) {
                rlimit limit{};
                ::getrlimit(resource, &limit);
                limit.rlim_cur =
                    std::min<rlim_t>(limit.rlim_max, resource == RLIMIT_NPROC ? 200 : 1);
                if (lowerHardLimits)
                    limit.rlim_max = limit.rlim_cur;
                ::setrlimit(resource, &limit);
                ::getrlimit(resource, &limit);
                callerLimits += "caller" + key + " " +
                                (limit.rlim_max == RLIM_INFINITY ? std::string("unlimited")
                                                                 : std::to_string(limit.rlim_max)) +
                                "\n";
            }
            const long keyring =
                ::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, "admin-session");
            const auto backend = sudoBackend();
            if (!backend->authorize())
                return "no session: " + backend->authorizationFailure().toStdString();
            const common::RunResult outcome = backend->run(QString::fromLatin1(paths::kToolCtl),
                                                           {QStringLiteral("status")}, true);
            return callerLimits + "callerkeyring " + std::to_string(keyring) + "\n" +
                   outcome.output.toStdString();
        });
        std::cout << result.said << '\n';
        const auto facts = recordedFacts(result.said);
        ASSERT_TRUE(facts.count("policy")) << result.said;
        EXPECT_EQ(facts.at("policy"), std::to_string(SCHED_OTHER));
        EXPECT_EQ(facts.at("nice"), "0");
        EXPECT_TRUE(facts.at("ioclass") == "0" ||
                    (facts.at("ioclass") == "2" && facts.at("iolevel") == "4"))
            << "I/O class " << facts.at("ioclass") << " level " << facts.at("iolevel");
        EXPECT_EQ(facts.at("Cpus_allowed_list"),
                  statusField("/proc/1/status", "Cpus_allowed_list"));
        EXPECT_EQ(facts.at("oom_score_adj"), "0");
        EXPECT_EQ(facts.at("timerslack"), "50000");
        for (const auto &[key, name] : std::vector<std::pair<std::string, std::string>>{
                 {"NPROC", "Max processes"},
                 {"MEMLOCK", "Max locked memory"},
                 {"MSGQUEUE", "Max msgqueue size"},
                 {"SIGPENDING", "Max pending signals"},
                 {"RTTIME", "Max realtime timeout"},
                 {"NICE", "Max nice priority"},
                 {"RTPRIO", "Max realtime priority"}}) {
            const std::string init = initLimit(name);
            if (facts.at(key) == init)
                continue;
            // Only a hard limit the caller lowered below init's, and the soft one up to it.
            const std::string callerHard = facts.at("caller" + key);
            const std::string initSoft = init.substr(0, init.find(' '));
            const auto value = [](const std::string &text) {
                return text == "unlimited" ? ~0ULL : std::stoull(text);
            };
            EXPECT_TRUE(lowerHardLimits) << key << ": " << facts.at(key) << ", init " << init;
            EXPECT_EQ(facts.at(key), (value(initSoft) < value(callerHard) ? initSoft : callerHard) +
                                         " " + callerHard)
                << key << ", init " << init;
        }
        EXPECT_NE(facts.at("keyring"), facts.at("callerkeyring")) << "the admin's session keyring";
        EXPECT_GT(std::stol(facts.at("keyring")), 0);
    }
}

// A program that cannot get the helper says why, in the words of what refused: here there
// is no polkit to ask (no system bus), and sudo is asked with a wrong password.
TEST_F(HelperOnARealHost, TheAuthorizationSheetSaysWhyInTheLaunchersOwnWords) {
    struct Case {
        const char *name;
        common::ElevationMethod method;
        std::string password;
        const char *words;
    };
    const std::vector<Case> cases{
        {"pkexec without a system bus", common::ElevationMethod::Pkexec, "", "Could not connect"},
        {"sudo with a wrong password", common::ElevationMethod::Sudo, "wrong-password",
         "incorrect password"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.method == common::ElevationMethod::Pkexec && ::access(paths::kPkexec, X_OK) != 0)
            continue;
        answerPrompts(c.password);
        QWidget window;
        common::PrivilegedRunner runner(std::make_unique<common::HelperBackend>(
            QString::fromStdString(setting("TARNWICK_E2E_HELPER")), c.method,
            QString::fromStdString(setting("TARNWICK_E2E_ASKPASS"))));
        platform::testing::clearShownAlerts();
        const common::RunResult authorization = runner.createAuthorization();
        ASSERT_FALSE(authorization.done());
        common::showRunFailure(&window, authorization);
        const auto alerts = platform::testing::shownAlerts();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].title, QStringLiteral("Authorization Error"));
        EXPECT_EQ(alerts[0].message, QStringLiteral("Could not authorize user!"));
        EXPECT_TRUE(alerts[0].details.contains(QLatin1String(c.words)))
            << alerts[0].details.toStdString();
    }
}

// The helper takes its requests only on a connected socket whose peer it knows: an
// unconnected one named nobody (uid 4294967295) and was taken for a user before.
TEST_F(HelperOnARealHost, AnUnconnectedSocketOnStandardInputIsRefused) {
    const int unconnected = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int reply[2];
    ASSERT_GE(unconnected, 0);
    ASSERT_EQ(::pipe2(reply, O_CLOEXEC), 0);
    std::vector<std::string> argvStorage{paths::kSudo, "-k", "-A", setting("TARNWICK_E2E_HELPER")};
    std::vector<char *> argv;
    for (std::string &argument : argvStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string askpass = "SUDO_ASKPASS=" + setting("TARNWICK_E2E_ASKPASS");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(unconnected, STDIN_FILENO);
        ::dup2(reply[1], STDOUT_FILENO);
        ::putenv(const_cast<char *>(askpass.c_str()));
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(reply[1]);
    std::string buffer;
    const auto first = testsupport::readFrame(reply[0], buffer, kReplyTimeoutMs);
    ::close(reply[0]);
    ::close(unconnected);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(first.has_value()) << "the helper said nothing";
    const auto *refused = std::get_if<proto::Refused>(&*first);
    ASSERT_NE(refused, nullptr) << "the helper took requests from an unknown user";
    EXPECT_NE(refused->reason.find("connected socket"), std::string::npos) << refused->reason;
}

// The kit's askpass prompt answers only sudo starting the helper beside it: another
// process of the admin cannot borrow it for `sudo -A /bin/sh`. (Unanswered, it would show
// its dialog, offscreen here, and wait.)
TEST_F(HelperOnARealHost, TheKitsAskpassAnswersOnlyForTheHelper) {
    const std::string kitAskpass = setting("TARNWICK_E2E_KIT_ASKPASS");
    ASSERT_FALSE(kitAskpass.empty()) << "nonroot_test.sh puts the kit's askpass beside the helper";
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"/bin/sh", "-c", "id -u"},
          std::vector<std::string>{"-A", setting("TARNWICK_E2E_HELPER")}}) {
        // Another sudo line, and the helper's line without -k: neither is the kit's.
        std::vector<std::string> argvStorage{"/usr/bin/timeout", "20", paths::kSudo, "-A"};
        argvStorage.insert(argvStorage.end(), command.begin(), command.end());
        SCOPED_TRACE(argvStorage.back());
        std::string errors;
        const ChildResult result = inChild([&]() -> std::string {
            ::setenv("SUDO_ASKPASS", kitAskpass.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            helperSaysHello(argvStorage, &errors);
            return errors;
        });
        EXPECT_NE(result.said.find("tarnwick-askpass: "), std::string::npos) << result.said;
        EXPECT_EQ(result.said.find("Terminated"), std::string::npos) << result.said;
    }
}

} // namespace
