// fork/execve of one allowed tool, with exec failures told apart from exit statuses
// through a close-on-exec pipe, and the end of a run taken from the tool's exit.
#include "ToolExecutor.h"

#include "HelperProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/keyctl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace adminhelper {

namespace {

// The exec-error pipe's number in the child once stdin, stdout and stderr are in place; every
// descriptor above it is closed before execve.
constexpr int kExecErrorFd = 3;
constexpr int kExecFailedExit = 127;
// A tool killed by a signal reports 128 plus its number: SIGKILL (9) gives 137.
constexpr int kSignalExitBase = 128;
constexpr mode_t kToolUmask = 022;
constexpr char kToolFolder[] = "/";
constexpr std::size_t kReadChunk = 16384;

// What the helper sets whatever init has.
struct KnownLimit {
    // One limit set to a fixed value whatever the caller or init had.
    int resource;
    const char *name;
    rlim_t soft;
    bool hardToo; // the hard limit is set to the same value (only ever lowering it)
};
constexpr rlim_t kStackBytes = 8 * 1024 * 1024;
constexpr rlim_t kOpenFiles = 1024;
// Core dumps get 0 for both soft and hard limits; every other entry sets only the soft value and
// lifts the hard one when it is below it.
constexpr KnownLimit kKnownLimits[] = {
    {RLIMIT_FSIZE, "file size", RLIM_INFINITY, false},
    {RLIMIT_CPU, "processor time", RLIM_INFINITY, false},
    {RLIMIT_DATA, "data size", RLIM_INFINITY, false},
    {RLIMIT_AS, "address space", RLIM_INFINITY, false},
    {RLIMIT_RSS, "resident size", RLIM_INFINITY, false},
    {RLIMIT_LOCKS, "file locks", RLIM_INFINITY, false},
    {RLIMIT_STACK, "stack size", kStackBytes, false},
    {RLIMIT_NOFILE, "open files", kOpenFiles, false},
    {RLIMIT_CORE, "core file size", 0, true},
};

// The limits taken from init, by the name /proc/1/limits gives them.
struct InitLimit {
    int resource;
    const char *procName;
};
constexpr InitLimit kInitLimits[] = {
    {RLIMIT_NPROC, "Max processes"},          {RLIMIT_MEMLOCK, "Max locked memory"},
    {RLIMIT_MSGQUEUE, "Max msgqueue size"},   {RLIMIT_SIGPENDING, "Max pending signals"},
    {RLIMIT_RTTIME, "Max realtime timeout"},  {RLIMIT_NICE, "Max nice priority"},
    {RLIMIT_RTPRIO, "Max realtime priority"},
};
constexpr char kInitLimitsFile[] = "/proc/1/limits";
constexpr char kOomScoreAdjFile[] = "/proc/self/oom_score_adj";
// The timer slack every process has unless someone changed it (init's).
constexpr unsigned long kDefaultTimerSlackNs = 50000;
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassNone = 0;

// A descriptor closed when it leaves scope.
class Fd {
public:
    // Owns one descriptor; copying is deleted so no descriptor is closed twice.
    explicit Fd(int fd = -1)
        : m_fd(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    // Closes the descriptor held, if any, before taking the new one.
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

std::string failure(const std::string &what) {
    return what + ": " + std::strerror(errno);
}

// Retries reads cut short by a signal; any other result, end of file or error, goes to the caller.
ssize_t readRetrying(int fd, void *buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Only an exit or a signal is expected from a blocking waitpid; anything else gives -1.
int exitStatusOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return kSignalExitBase + WTERMSIG(status);
    return -1;
}

int waitForExit(pid_t pid) {
    int status = 0;
    // Retries on EINTR; any other waitpid failure gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return exitStatusOf(status);
}

// In the child: reports errno on the exec-error pipe and ends.
[[noreturn]] void failChild(int execError) {
    // errno is saved first, because write may change it; _exit skips the parent's exit handlers
    // and stdio buffers the child shares.
    const int error = errno;
    ssize_t ignored = write(execError, &error, sizeof error);
    (void)ignored;
    _exit(kExecFailedExit);
}

// In the child, between fork and execve: async-signal-safe calls only.
[[noreturn]] void execChild(const char *tool, char *const argv[], char *const envp[], int devNull,
                            int output, int errors, int execError) {
    // Dispositions set to "ignore" would survive execve, so the child puts every signal back to
    // its default, SIGPIPE included.
    resetSignals();
    if (setsid() < 0 || chdir(kToolFolder) != 0)
        failChild(execError);
    // A session keyring of its own, as a service started at boot has, not the caller's.
    if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0 && errno != ENOSYS)
        failChild(execError);
    // Files the tool creates get no group or other write permission.
    umask(kToolUmask);
    if (dup2(devNull, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
        dup2(errors, STDERR_FILENO) < 0)
        failChild(execError);
    // dup3 refuses equal descriptors, hence the check; the copy keeps close-on-exec, so a
    // successful execve closes it and the parent reads end of file.
    if (execError != kExecErrorFd && dup3(execError, kExecErrorFd, O_CLOEXEC) < 0)
        failChild(execError);
    closeDescriptorsFrom(kExecErrorFd + 1);
    execve(tool, argv, envp);
    // execve returned, so it failed; the error goes to fd 3, the only copy left after
    // closeDescriptorsFrom.
    failChild(kExecErrorFd);
}

// Both sides of a pipe, closed on exec.
bool makePipe(Fd &readEnd, Fd &writeEnd) {
    int fds[2];
    // Close-on-exec keeps the parent's ends out of the tool, and lets the exec-error pipe close
    // when execve succeeds.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

// Reads what one pipe has now: false once it is at its end (or broken).
bool takeAvailable(int fd, const std::function<void(std::string_view)> &take) {
    char buffer[kReadChunk];
    const ssize_t got = readRetrying(fd, buffer, sizeof buffer);
    // Zero means end of file and ends the reading of this pipe; EAGAIN only occurs once the pipe
    // is non-blocking and means nothing is buffered yet, so it stays open.
    if (got <= 0)
        return got < 0 && errno == EAGAIN;
    take(std::string_view(buffer, static_cast<std::size_t>(got)));
    return true;
}

// Reads a pipe until nothing more is buffered in it (it is non-blocking by then).
void drain(int fd, const std::function<void(std::string_view)> &take) {
    char buffer[kReadChunk];
    ssize_t got;
    // Stops at end of file or, on a non-blocking pipe, at EAGAIN once nothing is buffered.
    while ((got = readRetrying(fd, buffer, sizeof buffer)) > 0)
        take(std::string_view(buffer, static_cast<std::size_t>(got)));
}

// init's soft and hard limits by the names /proc/1/limits uses.
std::map<std::string, rlimit> readInitLimits(std::string &error) {
    std::map<std::string, rlimit> limits;
    std::ifstream file(kInitLimitsFile);
    if (!file) {
        error = std::string("cannot read ") + kInitLimitsFile;
        return limits;
    }
    const auto value = [](const std::string &text) {
        return text == "unlimited" ? RLIM_INFINITY : static_cast<rlim_t>(std::stoull(text));
    };
    for (std::string line; std::getline(file, line);) {
        for (const InitLimit &known : kInitLimits) {
            const std::string_view name = known.procName;
            // The name must be followed by a space, so only a whole name matches; the next two
            // fields are the soft and hard values.
            if (line.compare(0, name.size(), name) != 0 || line.size() <= name.size() ||
                line[name.size()] != ' ')
                continue;
            std::istringstream fields(line.substr(name.size()));
            std::string soft;
            std::string hard;
            fields >> soft >> hard;
            // A value that is neither "unlimited" nor a number makes stoull throw; the error is
            // kept, the remaining lines are still read, and setKnownLimits then stops on it.
            try {
                limits[known.procName] = rlimit{value(soft), value(hard)};
            } catch (const std::exception &) {
                error = std::string("cannot read ") + kInitLimitsFile;
            }
        }
    }
    return limits;
}

std::string setKnownLimits() {
    for (const KnownLimit &known : kKnownLimits) {
        rlimit limit{};
        if (::getrlimit(known.resource, &limit) != 0)
            return failure(std::string("cannot read the ") + known.name + " limit");
        limit.rlim_cur = known.soft;
        // With a soft value of 8 MiB and a hard limit of 4 MiB, the hard limit becomes 8 MiB; with
        // a hard limit of 4096 open files, the hard limit stays at 4096.
        if (known.hardToo || (limit.rlim_max != RLIM_INFINITY &&
                              (known.soft == RLIM_INFINITY || limit.rlim_max < known.soft)))
            limit.rlim_max = known.soft;
        if (::setrlimit(known.resource, &limit) != 0)
            return "the caller lowered the hard " + std::string(known.name) +
                   " limit and the helper cannot raise it again (" + std::strerror(errno) +
                   "): start the program from a session with the usual limits";
    }
    std::string error;
    const std::map<std::string, rlimit> init = readInitLimits(error);
    if (!error.empty())
        return error;
    for (const InitLimit &known : kInitLimits) {
        const auto found = init.find(known.procName);
        // Each of init's limits must have been found; a missing line stops the whole reset.
        if (found == init.end())
            return std::string("cannot find init's limit \"") + known.procName + "\" in " +
                   kInitLimitsFile;
        if (::setrlimit(known.resource, &found->second) == 0)
            continue;
        // Raising a hard limit needs CAP_SYS_RESOURCE, which some containers do not give
        // root: then as near init's as may be, the soft limit up to the hard one.
        rlimit current{};
        if (errno != EPERM || ::getrlimit(known.resource, &current) != 0)
            return failure(std::string("cannot set the limit \"") + known.procName + "\"");
        // For example, init at 1000 soft and 2000 hard while this process's hard limit is 500
        // gives 500 and 500.
        const rlimit nearest{std::min(found->second.rlim_cur, current.rlim_max), current.rlim_max};
        if (::setrlimit(known.resource, &nearest) != 0)
            return failure(std::string("cannot set the limit \"") + known.procName + "\"");
    }
    return {};
}

std::string resetScheduling() {
    // SCHED_OTHER takes only priority 0, which the zeroed struct gives.
    const sched_param normal{};
    if (::sched_getscheduler(0) != SCHED_OTHER &&
        ::sched_setscheduler(0, SCHED_OTHER, &normal) != 0)
        return failure("cannot reset the scheduling policy");
    // getpriority may return -1 as a real nice value, so a failure shows only in errno, cleared
    // first.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && nice != 0 && ::setpriority(PRIO_PROCESS, 0, 0) != 0)
        return failure("cannot reset the nice value");
    // Class 0 is the I/O class a process has when none was set.
    if (::syscall(SYS_ioprio_get, kIoprioWhoProcess, 0) != kIoprioClassNone &&
        ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassNone) != 0)
        return failure("cannot reset the I/O class");
    // Every processor the set can name is allowed, so the affinity mask excludes none.
    cpu_set_t every;
    CPU_ZERO(&every);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(cpu, &every);
    if (::sched_setaffinity(0, sizeof every, &every) != 0)
        return failure("cannot allow every processor");
    if (::prctl(PR_SET_TIMERSLACK, kDefaultTimerSlackNs, 0, 0, 0) != 0)
        return failure("cannot reset the timer slack");
    return {};
}

std::string resetOomScore() {
    std::string current;
    std::ifstream read(kOomScoreAdjFile);
    // Already 0: nothing is written.
    if ((read >> current) && current == "0")
        return {};
    std::ofstream adjust(kOomScoreAdjFile);
    if (!(adjust << "0" << std::flush))
        return failure("cannot reset oom_score_adj");
    return {};
}

} // namespace

std::string resetProcessState() {
    // Limits, then scheduling, then the OOM score; the first failure stops the rest and is
    // returned.
    for (const auto &step : {setKnownLimits, resetScheduling, resetOomScore}) {
        if (std::string error = step(); !error.empty())
            return error;
    }
    return {};
}

void resetSignals(int keepIgnored) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int number = 1; number < NSIG; ++number)
        sigaction(number, &defaults, nullptr); // fails harmlessly for KILL, STOP and gaps
    // main passes SIGPIPE here, so a write to a program that has gone away fails with EPIPE
    // instead of ending the helper.
    if (keepIgnored > 0)
        ::signal(keepIgnored, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void closeDescriptorsFrom(int first) {
    // When close_range is not available, each number up to the descriptor limit (1024 when
    // unknown) is closed one by one.
    if (::close_range(static_cast<unsigned>(first), UINT_MAX, 0) == 0)
        return;
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (max > 0 ? max : 1024); ++fd)
        ::close(static_cast<int>(fd));
}

ExecResult executeTool(const std::string &tool, const std::vector<std::string> &arguments,
                       bool wantOutput, const std::function<bool(std::string_view)> &onOutput) {
    // Everything the child needs is built before fork.
    std::vector<std::string> argvStorage;
    // argv points into the strings of argvStorage, so argvStorage must not change once argv is
    // built; building both before fork keeps allocation out of the child.
    argvStorage.reserve(arguments.size() + 1);
    argvStorage.push_back(tool);
    argvStorage.insert(argvStorage.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &argument : argvStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const char *entry : kToolEnvironment)
        envp.push_back(const_cast<char *>(entry));
    envp.push_back(nullptr);

    ExecResult result;
    Fd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devNull.get() < 0) {
        result.notStartedWhy = failure("cannot open /dev/null");
        return result;
    }
    Fd errorRead, errorWrite, outputRead, outputWrite, stderrRead, stderrWrite;
    // The exec-error and standard-error pipes are always made; the output pipe only with
    // `wantOutput`, else stdout goes to /dev/null.
    if (!makePipe(errorRead, errorWrite) || !makePipe(stderrRead, stderrWrite) ||
        (wantOutput && !makePipe(outputRead, outputWrite))) {
        result.notStartedWhy = failure("pipe");
        return result;
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        result.notStartedWhy = failure("fork");
        return result;
    }
    if (pid == 0)
        execChild(tool.c_str(), argv.data(), envp.data(), devNull.get(),
                  wantOutput ? outputWrite.get() : devNull.get(), stderrWrite.get(),
                  errorWrite.get());

    // The parent's write ends are closed so that the tool's ends are the only ones left: a read of
    // the exec-error pipe then sees end of file after a successful execve instead of blocking, and
    // the output pipes end when the tool closes them.
    errorWrite.reset();
    outputWrite.reset();
    stderrWrite.reset();
    int execErrno = 0;
    // A whole errno means execve failed; the child, which exits 127, is reaped before the failure
    // is returned.
    if (readRetrying(errorRead.get(), &execErrno, sizeof execErrno) ==
        static_cast<ssize_t>(sizeof execErrno)) {
        waitForExit(pid);
        result.notStartedWhy = "cannot execute " + tool + ": " + std::strerror(execErrno);
        return result;
    }
    result.started = true;

    bool handing = true;
    // Once `onOutput` returns false, later output is still read but dropped, so the tool is never
    // held up by a full pipe.
    const auto takeOutput = [&](std::string_view bytes) {
        if (handing)
            handing = onOutput(bytes);
    };
    const auto takeErrors = [&](std::string_view bytes) {
        // Only what still fits under kMaxErrorOutputBytes is kept; when the buffer is full, room
        // is 0 and nothing is appended.
        const std::size_t room =
            common::helperprotocol::kMaxErrorOutputBytes - result.errorOutput.size();
        result.errorOutput.append(bytes.substr(0, room));
    };
    // The tool's end is seen on its pidfd; where there is none, by polling its status.
    Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    constexpr int kStatusPollMs = 50;
    std::optional<int> status;
    bool outputOpen = wantOutput;
    bool errorsOpen = true;
    // The loop ends once the status is known, or when both pipes are closed and there is no pidfd;
    // the blocking wait below then takes the status.
    while (!status && (outputOpen || errorsOpen || exited.get() >= 0)) {
        // poll skips entries with a negative descriptor, so closed pipes and a missing pidfd are
        // simply not watched.
        pollfd watched[3] = {{outputOpen ? outputRead.get() : -1, POLLIN, 0},
                             {errorsOpen ? stderrRead.get() : -1, POLLIN, 0},
                             {exited.get(), POLLIN, 0}};
        // With a pidfd, poll waits until something happens; without one it wakes every 50 ms so
        // the status can be polled.
        const int ready = ::poll(watched, 3, exited.get() >= 0 ? -1 : kStatusPollMs);
        // A poll failure other than EINTR leaves the loop, and the blocking wait below takes the
        // status.
        if (ready < 0 && errno != EINTR)
            break;
        // A hangup or error is read too: the read then returns 0 or fails, and the pipe counts as
        // closed.
        if (outputOpen && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)))
            outputOpen = takeAvailable(outputRead.get(), takeOutput);
        if (errorsOpen && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)))
            errorsOpen = takeAvailable(stderrRead.get(), takeErrors);
        if (exited.get() < 0 || (watched[2].revents & POLLIN)) {
            int raw = 0;
            if (::waitpid(pid, &raw, WNOHANG) == pid)
                status = exitStatusOf(raw);
            else if (exited.get() >= 0)
                exited.reset(); // not ours to reap after all: fall back to polling
        }
    }
    if (!status) {
        status = waitForExit(pid);
    }
    // The tool has ended: what it left in the pipes is taken; a process it left behind that
    // still holds them open does not keep the run going.
    for (int fd : {outputOpen ? outputRead.get() : -1, errorsOpen ? stderrRead.get() : -1}) {
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    if (outputOpen)
        drain(outputRead.get(), takeOutput);
    if (errorsOpen)
        drain(stderrRead.get(), takeErrors);
    // Set on every path: either from the loop or from waitForExit, which may give -1.
    result.exitStatus = *status;
    return result;
}

} // namespace adminhelper
