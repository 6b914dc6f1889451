// The session with the root helper: starting it with the right elevation, the request
// and reply frames, and its end when our side of the socket closes.
#include "HelperBackend.h"

#include "AdminPaths.h"
#include "FileText.h"
#include "HelperProtocol.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace common {

namespace proto = helperprotocol;

namespace {

constexpr char kSudoAskpassVariable[] = "SUDO_ASKPASS=";
constexpr qsizetype kMaxLauncherErrorBytes = 4096;
constexpr char kDirectEnvironment[] = "PATH=/usr/bin:/bin";

QString besideProgram(const char *relativePath) {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QLatin1String(relativePath));
}

bool isExecutableFile(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

ElevationMethod resolve(ElevationMethod method) {
    if (method != ElevationMethod::Automatic)
        return method;
    if (::geteuid() == 0)
        return ElevationMethod::Direct;
    if (isExecutableFile(QLatin1String(paths::kPkexec)))
        return ElevationMethod::Pkexec;
    if (isExecutableFile(QLatin1String(paths::kSudo)))
        return ElevationMethod::Sudo;
    return ElevationMethod::Automatic;
}

int waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether a read of `fd` returns at once: something came, the peer hung up or the descriptor
// failed (the read tells which).
bool readsAtOnce(int fd) {
    pollfd watched{fd, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&watched, 1, 0)) < 0 && errno == EINTR) {
    }
    return ready != 0;
}

// Waits until a read of the helper's socket returns at once. On the application's thread the
// application's events are handled meanwhile (the socket wakes the event loop when something
// comes), so while the helper, its password prompt or its tool takes its time, the windows
// repaint and the accessibility bus is answered; the runner's observer keeps the user's input
// from acting (BusyWindow). Elsewhere the read itself waits.
void waitUntilReadable(int fd) {
    const QCoreApplication *const application = QCoreApplication::instance();
    if (!application || application->thread() != QThread::currentThread())
        return;
    const QSocketNotifier wakeUp(fd, QSocketNotifier::Read);
    while (!readsAtOnce(fd))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::string toBytes(const QString &text) {
    return text.toUtf8().toStdString();
}

// What is buffered in a non-blocking pipe, up to a bound; the rest is read and dropped.
QByteArray takeBuffered(int fd) {
    QByteArray taken;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0 && taken.size() < kMaxLauncherErrorBytes)
            taken.append(buffer, std::min<qsizetype>(got, kMaxLauncherErrorBytes - taken.size()));
    }
    return taken;
}

struct Texts {
    static constexpr char kName[] = "common::HelperBackend";
};
using Text = platform::TranslatedText<Texts>;
constexpr Text kNoElevation{
    QT_TRANSLATE_NOOP("common::HelperBackend", "Neither pkexec nor sudo is installed.")};
constexpr Text kHelperMissing{
    QT_TRANSLATE_NOOP("common::HelperBackend", "The helper %1 is missing.")};
constexpr Text kTraced{QT_TRANSLATE_NOOP(
    "common::HelperBackend", "The program is being traced (by process %1): administrator "
                             "rights are not requested while it is.")};

} // namespace

void protectFromSameUser() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

pid_t tracerPid() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = "TracerPid:";
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return static_cast<pid_t>(line.mid(key.size()).trimmed().toLong());
    }
    return 0;
}

HelperBackend::HelperBackend()
    : HelperBackend(besideProgram(paths::kHelperRelativePath), ElevationMethod::Automatic,
                    besideProgram(paths::kAskpassRelativePath)) {}

HelperBackend::HelperBackend(QString helperPath, ElevationMethod method, QString askpassPath)
    : m_helperPath(std::move(helperPath))
    , m_askpassPath(std::move(askpassPath))
    , m_method(method) {}

HelperBackend::~HelperBackend() {
    endSession();
}

void HelperBackend::endSession() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_launcherErrors >= 0) {
        ::close(m_launcherErrors);
        m_launcherErrors = -1;
    }
    if (m_pid > 0) {
        m_lastSessionExit = waitForExit(m_pid);
        m_pid = -1;
    }
    m_buffer.clear();
}

bool HelperBackend::failStart(const QString &helperSaid) {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // The elevation program has ended (or ends now that the socket is closed): what it wrote
    // on its standard error is all in the pipe.
    if (m_pid > 0) {
        m_lastSessionExit = waitForExit(m_pid);
        m_pid = -1;
    }
    const QByteArray launcherSaid =
        m_launcherErrors >= 0 ? takeBuffered(m_launcherErrors) : QByteArray();
    m_failure = !helperSaid.isEmpty() ? helperSaid : QString::fromLocal8Bit(launcherSaid).trimmed();
    endSession();
    return false;
}

bool HelperBackend::authorize() {
    if (m_fd >= 0)
        return true;
    m_failure.clear();
    if (m_dead)
        return false;
    const ElevationMethod method = resolve(m_method);
    if (method == ElevationMethod::Automatic) {
        m_failure = kNoElevation.text();
        return false;
    }
    if (!isExecutableFile(m_helperPath)) {
        m_failure = kHelperMissing.text().arg(m_helperPath);
        return false;
    }
    // Another process of the same user must not trace this one or copy the session's
    // socket out of it (ptrace, pidfd_getfd): the process stays non-dumpable from here on
    // (the programs already are, from the start of main()), so no tracer attaches after
    // this; one that attached before could drive the session: none is started while it is.
    protectFromSameUser();
    if (const pid_t tracer = tracerPid(); tracer != 0) {
        m_failure = kTraced.text().arg(tracer);
        return false;
    }

    // Everything the child needs is built before fork.
    const std::string helper = toBytes(m_helperPath);
    std::vector<std::string> argvStorage;
    std::vector<std::string> envStorage;
    switch (method) {
    case ElevationMethod::Direct:
        argvStorage = {helper};
        envStorage = {kDirectEnvironment};
        break;
    case ElevationMethod::Pkexec:
        argvStorage = {paths::kPkexec, paths::kPkexecNoAgent, helper};
        break;
    case ElevationMethod::Sudo:
        // No ticket is used or left for a later sudo.
        argvStorage = {paths::kSudo, paths::kSudoNoTicket, paths::kSudoAskpass, helper};
        break;
    case ElevationMethod::Automatic:
        return false;
    }
    if (method != ElevationMethod::Direct) {
        const std::string_view askpassVariable = kSudoAskpassVariable;
        for (char **entry = environ; entry && *entry; ++entry) {
            if (std::string_view(*entry).substr(0, askpassVariable.size()) != askpassVariable)
                envStorage.emplace_back(*entry);
        }
        if (method == ElevationMethod::Sudo)
            envStorage.push_back(std::string(askpassVariable) + toBytes(m_askpassPath));
    }
    std::vector<char *> argv;
    for (std::string &argument : argvStorage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &entry : envStorage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The helper takes the invoking user from this pair's credentials: ours. What the
    // elevation program says when it fails comes back on a pipe.
    int sockets[2];
    int errors[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return false;
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        ::close(sockets[0]);
        ::close(sockets[1]);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (dup2(sockets[1], STDIN_FILENO) < 0 || dup2(sockets[1], STDOUT_FILENO) < 0 ||
            dup2(errors[1], STDERR_FILENO) < 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ::close(sockets[1]);
    ::close(errors[1]);
    if (pid < 0) {
        ::close(sockets[0]);
        ::close(errors[0]);
        return false;
    }
    m_fd = sockets[0];
    m_launcherErrors = errors[0];
    ::fcntl(m_launcherErrors, F_SETFL, O_NONBLOCK);
    m_pid = pid;

    const proto::ReadResult hello = proto::readMessage(m_fd, m_buffer, waitUntilReadable);
    const auto *greeting = std::get_if<proto::Hello>(&hello.message);
    if (hello.status != proto::ReadStatus::Frame || !greeting ||
        greeting->version != proto::kVersion) {
        const auto *refused = std::get_if<proto::Refused>(&hello.message);
        return failStart(hello.status == proto::ReadStatus::Frame && refused
                             ? QString::fromStdString(refused->reason)
                             : QString());
    }
    return true;
}

RunResult HelperBackend::run(const QString &tool, const QStringList &arguments, bool wantOutput) {
    if (m_fd < 0)
        return RunResult::notStarted();
    proto::Request request;
    request.wantOutput = wantOutput;
    request.tool = toBytes(tool);
    for (const QString &argument : arguments)
        request.arguments.push_back(toBytes(argument));
    if (!proto::writeMessage(m_fd, request)) {
        m_dead = true;
        endSession();
        return RunResult::notStarted();
    }
    // Whatever the elevation program wrote since is dropped, so it never fills the pipe.
    if (m_launcherErrors >= 0)
        takeBuffered(m_launcherErrors);
    QByteArray output;
    QByteArray errorOutput;
    while (true) {
        proto::ReadResult reply = proto::readMessage(m_fd, m_buffer, waitUntilReadable);
        if (reply.status != proto::ReadStatus::Frame) {
            m_dead = true;
            endSession();
            return RunResult::notStarted(textFromFileBytes(errorOutput));
        }
        if (const auto *piece = std::get_if<proto::Output>(&reply.message)) {
            if (wantOutput)
                output.append(piece->bytes.data(), static_cast<qsizetype>(piece->bytes.size()));
        } else if (const auto *errors = std::get_if<proto::ErrorOutput>(&reply.message)) {
            errorOutput.append(errors->bytes.data(), static_cast<qsizetype>(errors->bytes.size()));
        } else if (const auto *exit = std::get_if<proto::Exit>(&reply.message)) {
            return RunResult::ran(exit->status, std::move(output), textFromFileBytes(errorOutput));
        } else if (const auto *refused = std::get_if<proto::Refused>(&reply.message)) {
            return RunResult::notStarted(textFromFileBytes(refused->reason));
        } else if (const auto *notStarted = std::get_if<proto::NotStarted>(&reply.message)) {
            return RunResult::notStarted(textFromFileBytes(notStarted->reason));
        } else {
            // A hello or a request from the helper: the session is not sound any more.
            m_dead = true;
            endSession();
            return RunResult::notStarted(textFromFileBytes(errorOutput));
        }
    }
}

std::unique_ptr<PrivilegedBackend> PrivilegedRunner::systemBackend() {
    return std::make_unique<HelperBackend>();
}

} // namespace common
