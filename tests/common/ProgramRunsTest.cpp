// The programs' runs against the root helper's policy: every run Accountkeeper's file sync
// and Daemonkeeper's file sync and service control make is one the helper allows, and
// together they make every kind of run it allows.
#include "DomainFileSync.h"
#include "FakeRunnerBackend.h"
#include "RequestPolicy.h"
#include "ServiceControl.h"
#include "UserFileSync.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using common::RunResult;

TEST(ProgramRuns, EveryRunTheProgramsMakeIsOneTheHelperAllows) {
    testsupport::FakeRunner fake;
    ASSERT_TRUE(fake.runner->createAuthorization().done());
    // Every read fails and finds its file absent, so the existence checks run too.
    fake.state->onRun = [&fake](const testsupport::RecordedRun &run) {
        fake.state->script(run.tool, run.arguments,
                           run.tool == QLatin1String("/bin/cat")        ? RunResult::ran(1)
                           : run.tool == QLatin1String("/usr/bin/test") ? RunResult::ran(1)
                                                                        : RunResult::ran(0));
    };

    accountkeeper::UserLists lists;
    EXPECT_TRUE(accountkeeper::readUserFiles(*fake.runner, lists).done());
    lists.addNewUser({QStringLiteral("sales"), QStringLiteral("pw"), {QStringLiteral("info")}});
    EXPECT_TRUE(accountkeeper::writeUserFiles(*fake.runner, lists).done());

    QStringList domains;
    EXPECT_TRUE(daemonkeeper::readDomainFile(*fake.runner, domains).done());
    EXPECT_TRUE(
        daemonkeeper::writeDomainFile(*fake.runner, {QStringLiteral("example.org")}).done());
    daemonkeeper::ServiceControl service(*fake.runner);
    for (const RunResult &result : {service.start(), service.stop(), service.status(),
                                    service.copyStartupItem(), service.removeStartupItem()})
        EXPECT_TRUE(result.done());

    QSet<QString> tools;
    for (const testsupport::RecordedRun &run : std::as_const(fake.state->runs)) {
        const auto verdict = adminhelper::validateRequest(testsupport::helperRequest(run));
        EXPECT_TRUE(verdict.allowed)
            << testsupport::FakeRunnerState::key(run.tool, run.arguments).toStdString() << ": "
            << verdict.reason;
        tools.insert(run.tool);
    }
    EXPECT_EQ(fake.state->runs.size(), 15);
    EXPECT_EQ(tools, (QSet<QString>{QStringLiteral("/bin/cat"), QStringLiteral("/usr/bin/test"),
                                    QStringLiteral("/usr/bin/install"),
                                    QStringLiteral("/bin/chown"), QStringLiteral("/bin/chmod"),
                                    QStringLiteral("/usr/local/bin/tarnwickctl"),
                                    QStringLiteral("/bin/cp"), QStringLiteral("/bin/rm")}));
}

} // namespace
