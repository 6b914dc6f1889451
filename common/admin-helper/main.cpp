// tarnwick-admin-helper: runs as root for one program run, takes requests on stdin, runs
// only the allowed tool runs, and answers on stdout; ends when stdin closes.
#include "HelperProtocol.h"
#include "RequestPolicy.h"
#include "ToolExecutor.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace proto = common::helperprotocol;

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr mode_t kUmask = 022;

// Answers one request; false when the program can no longer be reached.
bool serve(const proto::Request &request, uid_t invokingUid) {
    const adminhelper::Verdict verdict =
        adminhelper::validateRequest(request, invokingUid, adminhelper::lstatFacts);
    if (!verdict.allowed)
        return proto::writeMessage(kOut, proto::Refused{verdict.reason});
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
    std::signal(SIGPIPE, SIG_IGN);
    // Nothing but the protocol's descriptors and stderr is inherited.
    adminhelper::closeDescriptorsFrom(STDERR_FILENO + 1);
    if (::fcntl(STDERR_FILENO, F_GETFD) < 0 && ::open("/dev/null", O_WRONLY) != STDERR_FILENO)
        return EXIT_FAILURE;

    if (::geteuid() != 0) {
        proto::writeMessage(kOut, proto::Refused{"the helper must run as root"});
        return EXIT_FAILURE;
    }
    const std::optional<uid_t> invokingUid =
        adminhelper::invokingUid(std::getenv("PKEXEC_UID"), std::getenv("SUDO_UID"), ::getuid());
    if (!invokingUid) {
        proto::writeMessage(kOut, proto::Refused{"the invoking user is unknown"});
        return EXIT_FAILURE;
    }
    ::umask(kUmask);
    if (::chdir("/") != 0)
        return EXIT_FAILURE;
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
