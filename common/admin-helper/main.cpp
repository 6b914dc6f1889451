// tarnwick-admin-helper: runs as root for one program run, takes requests on stdin, runs
// only the allowed tool runs, and answers on stdout; ends when stdin closes.
//
// The invoking user is the one whose socket the helper was given (its peer credentials),
// never what the environment says; the helper's own signals, mask and limits are made
// known before anything runs; an install is done by the helper itself from a descriptor.
#include "HelperProtocol.h"
#include "RequestPolicy.h"
#include "StagedInstall.h"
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
constexpr int kInstallFailed = 1;

// The user at the other end of the socket on stdin (the program that made the pair).
std::optional<uid_t> peerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool serveInstall(const adminhelper::InstallPlan &plan, uid_t invokingUid) {
    const adminhelper::OpenedTemp temp = adminhelper::openTempFile(plan.temp, invokingUid);
    if (temp.fd < 0)
        return proto::writeMessage(kOut, proto::Refused{temp.refusal});
    const std::string error = adminhelper::installFromDescriptor(temp.fd, plan);
    ::close(temp.fd);
    if (!error.empty())
        ::dprintf(STDERR_FILENO, "tarnwick-admin-helper: install: %s\n", error.c_str());
    return proto::writeMessage(kOut, proto::Exit{error.empty() ? 0 : kInstallFailed});
}

// Answers one request; false when the program can no longer be reached.
bool serve(const proto::Request &request, uid_t invokingUid) {
    const adminhelper::Verdict verdict =
        adminhelper::validateRequest(request, adminhelper::liveStat);
    if (!verdict.allowed)
        return proto::writeMessage(kOut, proto::Refused{verdict.reason});
    for (const std::string &folder : adminhelper::foldersTouched(request)) {
        const adminhelper::Verdict trusted =
            adminhelper::checkTrustedFolder(folder, adminhelper::folderFacts);
        if (!trusted.allowed)
            return proto::writeMessage(kOut, proto::Refused{trusted.reason});
    }
    if (verdict.install)
        return serveInstall(*verdict.install, invokingUid);

    bool reachable = true;
    const auto forward = [&reachable](std::string_view bytes) {
        while (reachable && !bytes.empty()) {
            const std::string_view piece = bytes.substr(0, proto::kMaxOutputBytes);
            reachable = proto::writeMessage(kOut, proto::Output{std::string(piece)});
            bytes.remove_prefix(piece.size());
        }
        return reachable;
    };
    const adminhelper::ExecResult result =
        adminhelper::executeTool(request.tool, request.arguments, request.wantOutput, forward);
    if (!reachable)
        return false;
    if (!result.started)
        return proto::writeMessage(kOut, proto::NotStarted{result.notStartedWhy});
    return proto::writeMessage(kOut, proto::Exit{result.exitStatus});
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
    const std::string limits = adminhelper::setKnownLimits();
    if (!limits.empty()) {
        proto::writeMessage(kOut, proto::Refused{limits});
        return EXIT_FAILURE;
    }
    const std::optional<uid_t> invokingUid = peerUid(kIn);
    if (!invokingUid) {
        proto::writeMessage(kOut, proto::Refused{
                                      "the invoking user is unknown: the helper takes its requests "
                                      "on a socket from the program"});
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
