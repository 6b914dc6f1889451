// tarnwick-admin-helper: runs as root for one program run, takes requests on stdin, runs
// only the allowed tool runs, and answers on stdout; ends when stdin closes.
//
// The invoking user is the one whose socket the helper was given (its peer credentials),
// never what the environment says; the helper's own signals, mask, limits, scheduling and
// the rest of its process state are made those of a service started at boot before
// anything runs; the mail server's files are replaced by the helper itself, from
// descriptors, under a lock on their folder.
#include "AdminPaths.h"
#include "FileReplacement.h"
#include "HelperProtocol.h"
#include "RequestPolicy.h"
#include "ToolExecutor.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace proto = common::helperprotocol;

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr mode_t kUmask = 022;
constexpr int kReplaceFailed = 1;
constexpr uid_t kNoUid = static_cast<uid_t>(-1);

// The user at the other end of the socket on stdin (the program that made the pair): only a
// connected Unix stream socket with a real process and user behind it names one.
std::optional<uid_t> peerUid(int fd) {
    int type = 0;
    int domain = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
        return std::nullopt;
    size = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 || domain != AF_UNIX)
        return std::nullopt;
    ucred credentials{};
    size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials || credentials.pid <= 0 || credentials.uid == kNoUid)
        return std::nullopt;
    return credentials.uid;
}

// Tells the program why a step failed, then that it failed.
bool reportFailure(const std::string &why) {
    const std::string_view bytes = std::string_view(why).substr(0, proto::kMaxErrorOutputBytes);
    return proto::writeMessage(kOut, proto::ErrorOutput{std::string(bytes)}) &&
           proto::writeMessage(kOut, proto::Exit{kReplaceFailed});
}

bool serveReplace(const adminhelper::ReplacePlan &plan, uid_t invokingUid) {
    std::vector<int> fds;
    std::string refusal;
    for (const adminhelper::ReplacedFile &file : plan.files) {
        const adminhelper::OpenedTemp temp = adminhelper::openTempFile(file.temp, invokingUid);
        if (temp.fd < 0) {
            refusal = temp.refusal;
            break;
        }
        fds.push_back(temp.fd);
    }
    const std::string error =
        refusal.empty() ? adminhelper::replaceFiles(plan, fds) : std::string();
    for (int fd : fds)
        ::close(fd);
    if (!refusal.empty())
        return proto::writeMessage(kOut, proto::Refused{refusal});
    if (!error.empty())
        return reportFailure(error);
    return proto::writeMessage(kOut, proto::Exit{0});
}

// Runs one allowed tool and forwards its output, error output and end.
bool serveTool(const proto::Request &request) {
    bool reachable = true;
    const auto forward = [&reachable](std::string_view bytes) {
        while (reachable && !bytes.empty()) {
            const std::string_view piece = bytes.substr(0, proto::kMaxOutputBytes);
            reachable = proto::writeMessage(kOut, proto::Output{std::string(piece)});
            bytes.remove_prefix(piece.size());
        }
        return reachable;
    };
    // A new start-at-boot item never lands in folders of an old one.
    if (request.tool == common::paths::kToolCp) {
        const adminhelper::Verdict source =
            adminhelper::checkTrustedTree(common::paths::kStartupItemSource);
        if (!source.allowed)
            return proto::writeMessage(kOut, proto::Refused{source.reason});
        adminhelper::executeTool(
            common::paths::kToolRm,
            {common::paths::kRecursiveForce, common::paths::kStartupItemActive}, false, forward);
    }
    const adminhelper::ToolCommand command =
        adminhelper::toolCommand(request.tool, request.arguments, adminhelper::hostRunsSystemd());
    if (command.tool != request.tool && ::access(request.tool.c_str(), X_OK) != 0)
        return proto::writeMessage(kOut, proto::NotStarted{"cannot execute " + request.tool});
    const adminhelper::ExecResult result =
        adminhelper::executeTool(command.tool, command.arguments, request.wantOutput, forward);
    if (!reachable)
        return false;
    if (!result.started)
        return proto::writeMessage(kOut, proto::NotStarted{result.notStartedWhy});
    if (!result.errorOutput.empty() &&
        !proto::writeMessage(kOut, proto::ErrorOutput{result.errorOutput}))
        return false;
    return proto::writeMessage(kOut, proto::Exit{result.exitStatus});
}

// Answers one request; false when the program can no longer be reached.
bool serve(const proto::Request &request, uid_t invokingUid) {
    const adminhelper::Verdict verdict = adminhelper::validateRequest(request);
    if (!verdict.allowed)
        return proto::writeMessage(kOut, proto::Refused{verdict.reason});
    for (const std::string &folder : adminhelper::foldersTouched(request)) {
        const adminhelper::Verdict trusted =
            adminhelper::checkTrustedFolder(folder, adminhelper::folderFacts);
        if (!trusted.allowed)
            return proto::writeMessage(kOut, proto::Refused{trusted.reason});
    }
    if (verdict.replace)
        return serveReplace(*verdict.replace, invokingUid);
    return serveTool(request);
}

} // namespace

int main() {
    // Nothing of the caller's process state is kept: signals, mask, limits, folder, umask.
    adminhelper::resetSignals(SIGPIPE);
    // Nothing but the protocol's descriptors and stderr is inherited.
    adminhelper::closeDescriptorsFrom(STDERR_FILENO + 1);
    if (::fcntl(STDERR_FILENO, F_GETFD) < 0 && ::open("/dev/null", O_WRONLY) != STDERR_FILENO)
        return EXIT_FAILURE;
    ::umask(kUmask);
    if (::chdir("/") != 0)
        return EXIT_FAILURE;

    if (::geteuid() != 0) {
        proto::writeMessage(kOut, proto::Refused{"the helper must run as root"});
        return EXIT_FAILURE;
    }
    const std::optional<uid_t> invokingUid = peerUid(kIn);
    if (!invokingUid) {
        proto::writeMessage(
            kOut, proto::Refused{"the invoking user is unknown: the helper takes its requests "
                                 "on a connected socket from the program"});
        return EXIT_FAILURE;
    }
    const std::string state = adminhelper::resetProcessState();
    if (!state.empty()) {
        proto::writeMessage(kOut, proto::Refused{state});
        return EXIT_FAILURE;
    }
    if (!proto::writeMessage(kOut, proto::Hello{}))
        return EXIT_FAILURE;

    std::string buffer;
    while (true) {
        proto::ReadResult read = proto::readMessage(kIn, buffer);
        switch (read.status) {
        case proto::ReadStatus::EndOfStream:
            return EXIT_SUCCESS;
        case proto::ReadStatus::Error:
            return EXIT_FAILURE;
        case proto::ReadStatus::Malformed:
            if (!proto::writeMessage(kOut, proto::Refused{"malformed request: " + read.error}) ||
                !read.recoverable)
                return EXIT_FAILURE;
            continue;
        case proto::ReadStatus::Frame:
            break;
        }
        const auto *request = std::get_if<proto::Request>(&read.message);
        if (!request) {
            if (!proto::writeMessage(kOut, proto::Refused{"not a request"}))
                return EXIT_FAILURE;
            continue;
        }
        if (!serve(*request, *invokingUid))
            return EXIT_FAILURE;
    }
}
