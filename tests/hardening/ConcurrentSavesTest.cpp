// Two administrators saving at once, as root in tools/sandbox with the real root helper:
// two program sessions replace the users and aliases files (or the domains file) at the
// same moment, round after round. Each save either put its own two files in place, whole
// and together, or said it failed; the live files are never cut, never mixed from two
// saves, never left with another owner or mode. Run on the scratch folder, and on a folder
// too small for two saves' files at once.
#include "AdminPaths.h"
#include "FileSupport.h"
#include "HelperBackend.h"
#include "PrivilegedRunner.h"
#include "RootFiles.h"
#include "UserFileSync.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace {

namespace paths = common::paths;

// Enough rounds that the unlocked, shared staging name of old lost within a few.
constexpr int kRounds = 40;

QByteArray readAll(const char *path) {
    return testsupport::readBytes(QString::fromLatin1(path));
}

std::unique_ptr<common::PrivilegedRunner> session() {
    auto runner =
        std::make_unique<common::PrivilegedRunner>(std::make_unique<common::HelperBackend>(
            QStringLiteral(TARNWICK_TEST_HELPER_PATH), common::ElevationMethod::Direct));
    EXPECT_TRUE(runner->createAuthorization().done());
    return runner;
}

// An administrator's accounts: `users` users of `lineBytes` characters each, and an alias
// for each, all marked with the administrator's letter.
accountkeeper::UserLists accounts(char admin, int users, int lineBytes) {
    accountkeeper::UserLists lists;
    for (int i = 0; i < users; ++i) {
        const QString name = QStringLiteral("%1user%2").arg(QLatin1Char(admin)).arg(i);
        lists.data.append({name, QString(lineBytes, QLatin1Char(admin)), {}});
        lists.aliasdata.append({QStringLiteral("%1alias%2").arg(QLatin1Char(admin)).arg(i), name});
    }
    return lists;
}

class ConcurrentSaves : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::inSandboxAsRoot())
            GTEST_SKIP() << "runs only as root inside tools/sandbox";
        for (const char *file : {paths::kUsersConf, paths::kAliasesConf, paths::kDomainsConf})
            ::unlink(file);
    }

    // Both sessions save in the same instant, `rounds` times; after each round the live
    // files must be the previous ones or exactly one session's pair.
    void race(const accountkeeper::UserLists &a, const accountkeeper::UserLists &b, int rounds,
              int &savedA, int &savedB, int &failed) {
        auto first = session();
        auto second = session();
        const QByteArray usersA = accountkeeper::usersText(a.data);
        const QByteArray usersB = accountkeeper::usersText(b.data);
        const QByteArray aliasesA = accountkeeper::aliasesText(a.aliasdata);
        const QByteArray aliasesB = accountkeeper::aliasesText(b.aliasdata);
        QByteArray usersBefore = readAll(paths::kUsersConf);
        QByteArray aliasesBefore = readAll(paths::kAliasesConf);
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            std::atomic<int> ready{0};
            common::RunResult resultA;
            common::RunResult resultB;
            const auto save = [&ready](common::PrivilegedRunner &runner,
                                       const accountkeeper::UserLists &lists,
                                       common::RunResult &result) {
                ++ready;
                while (ready < 2) {
                }
                result = accountkeeper::writeUserFiles(runner, lists);
            };
            std::thread one([&] { save(*first, a, resultA); });
            std::thread two([&] { save(*second, b, resultB); });
            one.join();
            two.join();

            for (const common::RunResult *result : {&resultA, &resultB}) {
                if (result->done())
                    continue;
                ++failed;
                EXPECT_EQ(result->outcome, common::RunOutcome::Failed);
                EXPECT_TRUE(result->details.contains(QStringLiteral("No file was changed")))
                    << result->details.toStdString();
            }
            savedA += resultA.done();
            savedB += resultB.done();

            const QByteArray users = readAll(paths::kUsersConf);
            const QByteArray aliases = readAll(paths::kAliasesConf);
            const bool isA = users == usersA && aliases == aliasesA;
            const bool isB = users == usersB && aliases == aliasesB;
            const bool unchanged = users == usersBefore && aliases == aliasesBefore;
            ASSERT_TRUE(isA || isB || unchanged)
                << "the live files are neither save's pair: users " << users.size()
                << " bytes, aliases " << aliases.size() << " bytes";
            // A save that says it is done put its pair in place: the last one to finish is
            // in place now, so a pair in place came from a save that said so.
            EXPECT_TRUE(!isA || resultA.done() || unchanged);
            EXPECT_TRUE(!isB || resultB.done() || unchanged);
            for (const char *file : {paths::kUsersConf, paths::kAliasesConf}) {
                struct stat st {};
                if (::stat(file, &st) == 0) {
                    EXPECT_EQ(st.st_uid, 0u) << file;
                    EXPECT_EQ(st.st_mode & 07777, 0700u) << file;
                }
            }
            usersBefore = users;
            aliasesBefore = aliases;
        }
    }
};

TEST_F(ConcurrentSaves, TwoSavesOfBothFilesNeverMixAndEachIsWholeOrReportedFailed) {
    int savedA = 0;
    int savedB = 0;
    int failed = 0;
    race(accounts('a', 200, 40), accounts('b', 150, 60), kRounds, savedA, savedB, failed);
    // On a folder with room, both sessions always get their turn.
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(savedA, kRounds);
    EXPECT_EQ(savedB, kRounds);
}

// The folder is a file system of 512 KiB (see CMakeLists): a's files (about 150 KB) fit
// beside a's, b's (about 420 KB) only beside none, and a's not beside b's. Saves fail for
// want of room; none may cut or mix the live files.
TEST_F(ConcurrentSaves, FullFileSystemTwoSavesLeaveWholeFilesAndSayWhenTheyFailed) {
    int savedA = 0;
    int savedB = 0;
    int failed = 0;
    race(accounts('a', 1000, 120), accounts('b', 1000, 400), kRounds, savedA, savedB, failed);
    std::cout << "saves done: " << savedA << " + " << savedB << ", failed: " << failed << '\n';
    EXPECT_GT(savedA + savedB, 0) << "no save ever fitted: the scenario tests nothing";
    EXPECT_GT(failed, 0) << "the folder never ran full: the scenario tests nothing";
}

// The domains file of two Daemonkeeper windows: the same, one file, its ownership kept.
TEST_F(ConcurrentSaves, TwoDomainSavesAtOnceLeaveOneWholeFileWithItsOwnership) {
    ASSERT_TRUE(QFile(QString::fromLatin1(paths::kDomainsConf)).open(QIODevice::WriteOnly));
    ASSERT_EQ(::chown(paths::kDomainsConf, 0, 8), 0);
    ASSERT_EQ(::chmod(paths::kDomainsConf, 0640), 0);
    auto first = session();
    auto second = session();
    const QByteArray textA = QByteArray("# Domains\n\n") + QByteArray(20000, 'a') + "\n";
    const QByteArray textB = QByteArray("# Domains\n\n") + QByteArray(30000, 'b') + "\n";
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        common::RunResult resultA;
        common::RunResult resultB;
        const auto save = [](common::PrivilegedRunner &runner, const QByteArray &text,
                             common::RunResult &result) {
            const auto temp = common::PrivateTempFile::create(text);
            ASSERT_TRUE(temp.has_value());
            result = common::replaceRootFiles(
                runner, {{*temp, QString::fromLatin1(paths::kDomainsConf)}}, std::nullopt);
        };
        std::thread one([&] { save(*first, textA, resultA); });
        std::thread two([&] { save(*second, textB, resultB); });
        one.join();
        two.join();
        EXPECT_EQ(resultA.outcome, common::RunOutcome::Done);
        EXPECT_EQ(resultB.outcome, common::RunOutcome::Done);
        const QByteArray now = readAll(paths::kDomainsConf);
        ASSERT_TRUE(now == textA || now == textB) << now.size() << " bytes";
        struct stat st {};
        ASSERT_EQ(::stat(paths::kDomainsConf, &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 8u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

} // namespace
