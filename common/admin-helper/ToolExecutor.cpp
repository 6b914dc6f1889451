// fork/execve of one allowed tool, with exec failures told apart from exit statuses
// through a close-on-exec pipe.
#include "ToolExecutor.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

namespace adminhelper {

namespace {

constexpr int kExecErrorFd = 3;
constexpr int kExecFailedExit = 127;
constexpr int kSignalExitBase = 128;
constexpr mode_t kToolUmask = 022;
constexpr char kToolFolder[] = "/";

struct KnownLimit {
    int resource;
    const char *name;
    rlim_t soft;
    bool hardToo; // the hard limit is set to the same value (only ever lowering it)
};
constexpr rlim_t kStackBytes = 8 * 1024 * 1024;
constexpr rlim_t kOpenFiles = 1024;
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

// A descriptor closed when it leaves scope.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

ssize_t readRetrying(int fd, void *buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

int waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return kSignalExitBase + WTERMSIG(status);
    return -1;
}

// In the child: reports errno on the exec-error pipe and ends.
[[noreturn]] void failChild(int execError) {
    const int error = errno;
    ssize_t ignored = write(execError, &error, sizeof error);
    (void)ignored;
    _exit(kExecFailedExit);
}

// In the child, between fork and execve: async-signal-safe calls only.
[[noreturn]] void execChild(const char *tool, char *const argv[], char *const envp[],
                            int devNull, int output, int execError) {
    resetSignals();
    if (setsid() < 0 || chdir(kToolFolder) != 0)
        failChild(execError);
    umask(kToolUmask);
    if (dup2(devNull, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
        dup2(devNull, STDERR_FILENO) < 0)
        failChild(execError);
    if (execError != kExecErrorFd && dup3(execError, kExecErrorFd, O_CLOEXEC) < 0)
        failChild(execError);
    closeDescriptorsFrom(kExecErrorFd + 1);
    execve(tool, argv, envp);
    failChild(kExecErrorFd);
}

} // namespace

std::string setKnownLimits() {
    for (const KnownLimit &known : kKnownLimits) {
        rlimit limit{};
        if (::getrlimit(known.resource, &limit) != 0)
            return std::string("cannot read the ") + known.name + " limit: " + std::strerror(errno);
        limit.rlim_cur = known.soft;
        if (known.hardToo || (limit.rlim_max != RLIM_INFINITY &&
                              (known.soft == RLIM_INFINITY || limit.rlim_max < known.soft)))
            limit.rlim_max = known.soft;
        if (::setrlimit(known.resource, &limit) != 0)
            return std::string("the caller lowered the hard ") + known.name +
                   " limit and the helper cannot raise it again (" + std::strerror(errno) +
                   "): start the program from a session with the usual limits";
    }
    return {};
}

void resetSignals(int keepIgnored) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int number = 1; number < NSIG; ++number)
        sigaction(number, &defaults, nullptr); // fails harmlessly for KILL, STOP and gaps
    if (keepIgnored > 0)
        ::signal(keepIgnored, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void closeDescriptorsFrom(int first) {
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
        result.notStartedWhy = std::string("cannot open /dev/null: ") + std::strerror(errno);
        return result;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.notStartedWhy = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    Fd errorRead(fds[0]);
    Fd errorWrite(fds[1]);
    Fd outputRead;
    Fd outputWrite;
    if (wantOutput) {
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            result.notStartedWhy = std::string("pipe: ") + std::strerror(errno);
            return result;
        }
        outputRead.reset(fds[0]);
        outputWrite.reset(fds[1]);
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        result.notStartedWhy = std::string("fork: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0)
        execChild(tool.c_str(), argv.data(), envp.data(), devNull.get(),
                  wantOutput ? outputWrite.get() : devNull.get(), errorWrite.get());

    errorWrite.reset();
    outputWrite.reset();
    int execErrno = 0;
    if (readRetrying(errorRead.get(), &execErrno, sizeof execErrno) ==
        static_cast<ssize_t>(sizeof execErrno)) {
        waitForExit(pid);
        result.notStartedWhy = std::string("cannot execute ") + tool + ": " +
                               std::strerror(execErrno);
        return result;
    }

    if (wantOutput) {
        char buffer[16384];
        bool handing = true;
        ssize_t got;
        while ((got = readRetrying(outputRead.get(), buffer, sizeof buffer)) > 0) {
            if (handing)
                handing = onOutput(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
    }
    result.started = true;
    result.exitStatus = waitForExit(pid);
    return result;
}

} // namespace adminhelper
