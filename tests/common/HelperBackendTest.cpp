// The real root helper started through HelperBackend: its hello, refusals, tools that
// cannot start, a session that dies, and a helper that is not root. Needs root; runs no
// tool on the mail server's paths.
#include "HelperBackend.h"
#include "AdminPaths.h"
#include "HelperProtocol.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace proto = common::helperprotocol;

namespace {

const QString kHelper = QStringLiteral(TARNWICK_TEST_HELPER_PATH);
constexpr uid_t kNobody = 65534;

class RealHelper : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the helper runs only as root";
    }
};

// Tests that need a session. The helper puts its limits back to init's before it says
// hello; where this process's hard limits are below init's and root may not raise them
// (a container without CAP_SYS_RESOURCE), it refuses every session, and says so.
// Tests that need the helper to serve: it must give a session wherever it runs as root.
using ServingHelper = RealHelper;

TEST_F(ServingHelper, SaysHelloRefusesOtherRunsAndKeepsTheSession) {
    common::HelperBackend backend(kHelper, common::ElevationMethod::Direct);
    ASSERT_TRUE(backend.authorize());
    const pid_t pid = backend.sessionPid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(backend.authorize()) << "a live session is kept";
    EXPECT_EQ(backend.sessionPid(), pid);

    const common::RunResult refused =
        backend.run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("id")}, true);
    EXPECT_FALSE(refused.started());
    EXPECT_TRUE(refused.output.isEmpty());
    EXPECT_EQ(refused.reason, QStringLiteral("tool not allowed"))
        << "the helper's reason comes back";
    // A string with a NUL is refused as a malformed request; the session goes on.
    const common::RunResult withNul = backend.run(QLatin1String(common::paths::kToolCat),
                                                  {QStringLiteral("/etc/x") + QChar(0)}, true);
    EXPECT_FALSE(withNul.started());
    EXPECT_FALSE(backend.run(QStringLiteral("/bin/sh"), {}, false).started());
    EXPECT_EQ(backend.sessionPid(), pid);
}

TEST_F(ServingHelper, AnAllowedToolThatCannotBeExecutedIsNotStarted) {
    const QString ctl = QLatin1String(common::paths::kToolCtl);
    if (QFileInfo::exists(ctl))
        GTEST_SKIP() << "this host has the control tool";
    common::HelperBackend backend(kHelper, common::ElevationMethod::Direct);
    ASSERT_TRUE(backend.authorize());
    const common::RunResult outcome = backend.run(ctl, {QStringLiteral("status")}, true);
    EXPECT_FALSE(outcome.started());
    EXPECT_EQ(outcome.exitStatus, -1);
    EXPECT_TRUE(outcome.reason.startsWith(QStringLiteral("cannot execute ") + ctl))
        << outcome.reason.toStdString();
}

TEST_F(RealHelper, OnlyAHelloMakesASession) {
    common::HelperBackend missing(QStringLiteral("/nonexistent/tarnwick-admin-helper"),
                                  common::ElevationMethod::Direct);
    EXPECT_FALSE(missing.authorize());
    EXPECT_EQ(missing.authorizationFailure(),
              QStringLiteral("The helper /nonexistent/tarnwick-admin-helper is missing."));
    // A program that ends without its hello is no helper.
    common::HelperBackend silent(QStringLiteral("/bin/true"), common::ElevationMethod::Direct);
    EXPECT_FALSE(silent.authorize());
    EXPECT_EQ(silent.lastSessionExit(), 0);
    EXPECT_EQ(silent.authorizationFailure(), QString()) << "it said nothing";
    EXPECT_FALSE(silent.run(QLatin1String(common::paths::kToolCat), {}, true).started());
}

// Why a session did not start, in the words of whoever refused: the helper's refusal
// frame, else what the started program wrote on its standard error (sudo's or pkexec's
// complaint), else nothing.
TEST_F(RealHelper, AStartThatFailsKeepsTheWordsOfWhoeverRefused) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    struct Case {
        const char *name;
        const char *script;
        QString failure;
    };
    const Case cases[] = {
        {"the launcher complains", "echo 'sudo: a terminal is required' >&2; exit 1",
         QStringLiteral("sudo: a terminal is required")},
        // A Refused frame ("no access"): it wins over what went to standard error.
        {"the helper refuses",
         "echo noise >&2; printf '\\000\\000\\000\\016\\005\\000\\000\\000\\011no access'",
         QStringLiteral("no access")},
        {"a hello of another version", "printf '\\000\\000\\000\\005\\002\\000\\000\\000\\177'",
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = scratch.filePath(QStringLiteral("launcher"));
        QFile::remove(path);
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        common::HelperBackend backend(path, common::ElevationMethod::Direct);
        EXPECT_FALSE(backend.authorize());
        EXPECT_EQ(backend.authorizationFailure(), c.failure);
        EXPECT_EQ(backend.sessionPid(), -1) << "no session is kept";
    }
}

TEST_F(ServingHelper, ADeadHelperFailsThisAndEveryLaterRun) {
    common::HelperBackend backend(kHelper, common::ElevationMethod::Direct);
    ASSERT_TRUE(backend.authorize());
    ASSERT_EQ(::kill(backend.sessionPid(), SIGKILL), 0);
    const QString ctl = QLatin1String(common::paths::kToolCtl);
    EXPECT_FALSE(backend.run(ctl, {QStringLiteral("status")}, true).started());
    EXPECT_EQ(backend.lastSessionExit(), 128 + SIGKILL);
    EXPECT_FALSE(backend.run(ctl, {QStringLiteral("status")}, true).started());
    EXPECT_FALSE(backend.authorize()) << "a dead session is not restarted behind the user";
}

TEST_F(ServingHelper, EndsWhenTheProgramSideCloses) {
    pid_t pid = -1;
    {
        common::HelperBackend backend(kHelper, common::ElevationMethod::Direct);
        ASSERT_TRUE(backend.authorize());
        pid = backend.sessionPid();
    }
    // The destructor closed the socket and reaped the helper.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Starts the helper on a socket as `uid`; returns our end and the pid.
std::pair<int, pid_t> startHelperAs(uid_t uid) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return {-1, -1};
    const QByteArray helper = kHelper.toUtf8();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Opened while still root and started from the descriptor, so `uid` need not be
        // able to reach the build folder (a checkout in a private folder).
        const int helperFd = ::open(helper.constData(), O_PATH | O_CLOEXEC);
        if (helperFd < 0 || ::dup2(sockets[1], 0) < 0 || ::dup2(sockets[1], 1) < 0 ||
            (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)))
            ::_exit(126);
        char *const argv[] = {const_cast<char *>(helper.constData()), nullptr};
        char *const envp[] = {nullptr};
        ::fexecve(helperFd, argv, envp);
        ::_exit(127);
    }
    ::close(sockets[1]);
    return {sockets[0], pid};
}

int reap(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RealHelper, RefusesToRunUnlessRoot) {
    const auto [fd, pid] = startHelperAs(kNobody);
    ASSERT_GE(fd, 0);
    std::string buffer;
    const proto::ReadResult first = proto::readMessage(fd, buffer);
    ASSERT_EQ(first.status, proto::ReadStatus::Frame);
    EXPECT_TRUE(std::holds_alternative<proto::Refused>(first.message));
    EXPECT_EQ(proto::readMessage(fd, buffer).status, proto::ReadStatus::EndOfStream);
    ::close(fd);
    EXPECT_NE(reap(pid), 0);
}

TEST_F(ServingHelper, AnswersBadFramesAndStopsOnlyWhenTheStreamIsLost) {
    const auto [fd, pid] = startHelperAs(0);
    ASSERT_GE(fd, 0);
    std::string buffer;
    ASSERT_TRUE(std::holds_alternative<proto::Hello>(proto::readMessage(fd, buffer).message));

    // A well-framed message of an unknown kind, then one that is no request: both refused.
    const std::string unknown("\0\0\0\1\x09", 5);
    ASSERT_EQ(::write(fd, unknown.data(), unknown.size()), 5);
    EXPECT_TRUE(std::holds_alternative<proto::Refused>(proto::readMessage(fd, buffer).message));
    ASSERT_TRUE(proto::writeMessage(fd, proto::Hello{}));
    EXPECT_TRUE(std::holds_alternative<proto::Refused>(proto::readMessage(fd, buffer).message));
    // A length beyond the bound loses the stream: refused, then the helper ends.
    const std::string huge("\x7f\0\0\0", 4);
    ASSERT_EQ(::write(fd, huge.data(), huge.size()), 4);
    EXPECT_TRUE(std::holds_alternative<proto::Refused>(proto::readMessage(fd, buffer).message));
    EXPECT_EQ(proto::readMessage(fd, buffer).status, proto::ReadStatus::EndOfStream);
    ::close(fd);
    EXPECT_NE(reap(pid), 0);
}

} // namespace
