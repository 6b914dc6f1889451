// An unprivileged user obtains the root helper through sudo -A and an askpass program, or
// through pkexec and a polkit agent: a wrong password or a dismissed prompt is one failed
// authorization and the "Authorization Error" sheet, a right password a helper that reads
// the mail server's files and takes only the user's own temporary files. Run by nonroot_test.sh,
// which makes the user and the scratch world and names them here.
#include "AdminPaths.h"
#include "HelperBackend.h"
#include "HelperTestSupport.h"
#include "PrivilegedRunner.h"
#include "RootFiles.h"
#include "RunFailureSheet.h"
#include "WindowSupport.h"

#include <MessageBoxes.h>

#include <gtest/gtest.h>

#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using testsupport::readFile;
using testsupport::setting;

// The password prompts that were answered: one line per sudo process that asked (each
// asks up to its own try limit), or one per polkit agent prompt.
std::set<std::string> promptSessions() {
    std::set<std::string> sessions;
    std::istringstream log(readFile(setting("TARNWICK_E2E_PROMPT_LOG")));
    for (std::string line; std::getline(log, line);)
        sessions.insert(line);
    return sessions;
}

class NonRootElevation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(::getuid(), 0u) << "run through nonroot_test.sh";
        ASSERT_FALSE(setting("TARNWICK_E2E_HELPER").empty()) << "run through nonroot_test.sh";
        std::remove(setting("TARNWICK_E2E_PROMPT_LOG").c_str());
    }

    static void answerWith(const std::string &password) {
        std::ofstream(setting("TARNWICK_E2E_PASSWORD_FILE"), std::ios::trunc) << password << '\n';
    }

    static common::PrivilegedRunner elevatedRunner() {
        const bool pkexec = setting("TARNWICK_E2E_METHOD") == "pkexec";
        return common::PrivilegedRunner(std::make_unique<common::HelperBackend>(
            QString::fromStdString(setting("TARNWICK_E2E_HELPER")),
            pkexec ? common::ElevationMethod::Pkexec : common::ElevationMethod::Sudo,
            QString::fromStdString(setting("TARNWICK_E2E_ASKPASS"))));
    }
};

// A refused authorization as a program shows it: the failure, then the sheet.
void expectRefusedWithTheSheet(common::PrivilegedRunner &runner) {
    platform::testing::clearShownAlerts();
    QWidget window;
    const common::RunResult authorization = runner.createAuthorization();
    EXPECT_EQ(authorization.outcome, common::RunOutcome::NotStarted);
    EXPECT_FALSE(runner.hasAuthorization());
    common::showRunFailure(&window, authorization);
    const platform::testing::ShownAlert expected{QStringLiteral("Authorization Error"),
                                                 QStringLiteral("Could not authorize user!"),
                                                 {QStringLiteral("Ok")},
                                                 {}};
    EXPECT_EQ(platform::testing::shownAlerts(), QList<platform::testing::ShownAlert>{expected});
}

TEST_F(NonRootElevation, WrongPasswordFailsOnceAndNothingIsRetried) {
    answerWith("not-the-password");
    auto runner = elevatedRunner();
    expectRefusedWithTheSheet(runner);
    EXPECT_EQ(promptSessions().size(), 1u) << "asked once; the runner did not try again";

    // A run without the handle fails without asking anyone.
    const common::RunResult read =
        runner.runPrivilegedCapture(QString::fromLatin1(common::paths::kToolCat),
                                    {QString::fromLatin1(common::paths::kUsersConf)});
    EXPECT_FALSE(read.started());
    EXPECT_TRUE(read.output.isEmpty());
    EXPECT_EQ(promptSessions().size(), 1u);
}

TEST_F(NonRootElevation, RightPasswordGivesAHelperThatReadsAndTakesOnlyTheUsersTempFiles) {
    answerWith(setting("TARNWICK_E2E_PASSWORD"));
    auto runner = elevatedRunner();
    ASSERT_TRUE(runner.createAuthorization().done());

    const QString users = QString::fromLatin1(common::paths::kUsersConf);
    const common::RunResult read = readRootFile(runner, users);
    EXPECT_EQ(read.outcome, common::RunOutcome::Done);
    EXPECT_EQ(read.text(), QString::fromStdString(setting("TARNWICK_E2E_USERS_TEXT")));

    // The user's own private file replaces the live file as root's, mode 700.
    const QString aliases = QString::fromLatin1(common::paths::kAliasesConf);
    const QByteArray aliasText = "# Alias data created by Tarnwick Accountkeeper\ninfo sales\n";
    {
        auto temp = common::PrivateTempFile::create(aliasText);
        ASSERT_TRUE(temp.has_value());
        const common::RunResult replaced =
            replaceRootFiles(runner, {{*temp, aliases}}, common::FileOwnership{});
        EXPECT_EQ(replaced.outcome, common::RunOutcome::Done) << replaced.details.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(common::paths::kAliasesConf, &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(readRootFile(runner, aliases).text(), QString::fromLatin1(aliasText));

    // A temporary file of root's is not the user's: refused, the live file stays.
    const common::RunResult foreign =
        runner.runPrivileged(QString::fromLatin1(common::paths::kToolInstall),
                             {QStringLiteral("-T"), QStringLiteral("-o"), QStringLiteral("root"),
                              QStringLiteral("-m"), QStringLiteral("700"),
                              QString::fromStdString(setting("TARNWICK_E2E_FOREIGN_TEMP")), users});
    EXPECT_FALSE(foreign.started());
    EXPECT_EQ(foreign.reason, QStringLiteral("temporary file belongs to another user"));
    EXPECT_EQ(readRootFile(runner, users).text(),
              QString::fromStdString(setting("TARNWICK_E2E_USERS_TEXT")));
}

// Last: a dismissed prompt ends pkexec's text agent for the rest of the run.
TEST_F(NonRootElevation, DismissedPromptFailsWithTheSheet) {
    answerWith(""); // the agent's driver, or the askpass program, cancels the prompt
    auto runner = elevatedRunner();
    expectRefusedWithTheSheet(runner);
    EXPECT_EQ(promptSessions().size(), 1u);
}

} // namespace
