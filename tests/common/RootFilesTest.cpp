// Reading and replacing root-owned files through the runner double, and the private
// temporary files they go through.
#include "RootFiles.h"
#include "AdminPaths.h"
#include "FakeRunnerBackend.h"
#include "FileReplacement.h"
#include "RequestPolicy.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using common::RunOutcome;
using common::RunResult;
namespace paths = common::paths;

namespace {

// Every path and tool comes from the shared path constants, so the expected command lines follow
// them.
const QString kUsers = QLatin1String(paths::kUsersConf);
const QString kAliases = QLatin1String(paths::kAliasesConf);
const QString kDomains = QLatin1String(paths::kDomainsConf);
const QString kCat = QLatin1String(paths::kToolCat);
const QString kTest = QLatin1String(paths::kToolTest);
// A status of 1 from cat or from test -e; for test -e it means the file is absent.
const RunResult kAbsent = RunResult::ran(1);
const RunResult kExists = RunResult::ran(0);
// NotStarted with no reason.
const RunResult kNotStarted = RunResult::notStarted();

// A fake that already holds a handle. EXPECT is used rather than ASSERT because ASSERT cannot be
// used in a function that returns a value.
testsupport::FakeRunner authorizedRunner() {
    testsupport::FakeRunner fake;
    EXPECT_TRUE(fake.runner->createAuthorization().done());
    return fake;
}

struct ReadCase {
    const char *name;
    RunResult cat;
    // nullopt also means the case expects no test run to be recorded.
    std::optional<RunResult> test; // the existence check, when it runs
    RunOutcome result;
    QString text;
};

// Only when cat fails does test -e run. Status 1 means absent, which is a Done read with empty
// text. Status 0 means the file exists but could not be read, which is Failed, and the partial
// "half" is dropped. Any other status is Failed. A step that did not start makes the whole read
// NotStarted.
TEST(RootFiles, ReadTellsAnAbsentFileFromAFailedRead) {
    const QString testRun = QStringLiteral("/usr/bin/test -e ") + kUsers;
    const std::vector<ReadCase> cases{
        {"read", RunResult::ran(0, "alice secret\n"), std::nullopt, RunOutcome::Done,
         QStringLiteral("alice secret\n")},
        {"absent", kAbsent, kAbsent, RunOutcome::Done, QString()},
        {"a folder or an I/O error", RunResult::ran(1, "half"), kExists, RunOutcome::Failed,
         QString()},
        {"test itself fails oddly", kAbsent, RunResult::ran(2), RunOutcome::Failed, QString()},
        {"cat not started", kNotStarted, std::nullopt, RunOutcome::NotStarted, QString()},
        {"test not started", kAbsent, kNotStarted, RunOutcome::NotStarted, QString()},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs in both capture and line mode, each time with a fresh runner, so the
        // recorded runs can be compared exactly.
        for (const bool lineMode : {false, true}) {
            testsupport::FakeRunner fake = authorizedRunner();
            fake.state->script(kCat, {kUsers}, c.cat);
            if (c.test)
                fake.state->script(kTest, {QStringLiteral("-e"), kUsers}, *c.test);
            QString text;
            QByteArrayList chunks;
            RunOutcome result;
            if (lineMode) {
                result = common::readRootFileLines(*fake.runner, kUsers, [&](const QByteArray &b) {
                             chunks.append(b);
                         }).outcome;
                // In line mode the chunks are joined and then decoded, so the text is compared the
                // same way in both modes.
                text = QString::fromUtf8(chunks.join());
            } else {
                const RunResult read = common::readRootFile(*fake.runner, kUsers);
                result = read.outcome;
                text = read.text();
            }
            EXPECT_EQ(result, c.result) << "line mode " << lineMode;
            EXPECT_EQ(text, c.text) << "line mode " << lineMode;
            // A failed read delivers no chunk at all; a Done read, even of an absent file, ends
            // with the empty chunk, so an absent file delivers just one empty chunk.
            if (lineMode && c.result != RunOutcome::Done) {
                EXPECT_TRUE(chunks.isEmpty()) << "a failed read delivers no chunk";
            }
            if (lineMode && c.result == RunOutcome::Done) {
                EXPECT_EQ(chunks.last(), QByteArray()) << "the read ends with the empty chunk";
            }
            QStringList expectedRuns{QStringLiteral("/bin/cat ") + kUsers};
            if (c.test)
                expectedRuns << testRun;
            EXPECT_EQ(fake.state->runLines(), expectedRuns);
        }
    }
}

// The files are replaced in one install run, with the pairs in the order given. Default ownership
// adds "-o root -m 700"; nullopt leaves the ownership flags out.
TEST(RootFiles, AReplacementIsOneInstallRunTheHelperAccepts) {
    auto users = common::PrivateTempFile::create("alice secret\n");
    auto aliases = common::PrivateTempFile::create("info alice\n");
    auto domains = common::PrivateTempFile::create("example.org\n");
    ASSERT_TRUE(users && aliases && domains);
    testsupport::FakeRunner fake = authorizedRunner();
    EXPECT_TRUE(common::replaceRootFiles(*fake.runner, {{*users, kUsers}, {*aliases, kAliases}},
                                         common::FileOwnership{})
                    .done());
    EXPECT_TRUE(
        common::replaceRootFiles(*fake.runner, {{*users, kUsers}}, common::FileOwnership{}).done());
    EXPECT_TRUE(
        common::replaceRootFiles(*fake.runner, {{*domains, kDomains}}, std::nullopt).done());
    EXPECT_EQ(
        fake.state->runLines(),
        (QStringList{
            QStringLiteral("/usr/bin/install -T -o root -m 700 ") + users->path() + u' ' + kUsers +
                u' ' + aliases->path() + u' ' + kAliases,
            QStringLiteral("/usr/bin/install -T -o root -m 700 ") + users->path() + u' ' + kUsers,
            QStringLiteral("/usr/bin/install -T ") + domains->path() + u' ' + kDomains,
        }));
    // The same runs pass the root helper's checks, as plans that name the same files; and
    // each real temporary file passes its checks as the helper opens it.
    const std::vector<std::vector<std::pair<common::PrivateTempFile *, QString>>> planned{
        {{&*users, kUsers}, {&*aliases, kAliases}}, {{&*users, kUsers}}, {{&*domains, kDomains}}};
    // Each recorded run is turned back into a helper request; the helper must accept it as a
    // replacement naming the same temp and live files, in the same order.
    ASSERT_EQ(fake.state->runs.size(), 3);
    for (qsizetype i = 0; i < fake.state->runs.size(); ++i) {
        SCOPED_TRACE(i);
        const auto verdict =
            adminhelper::validateRequest(testsupport::helperRequest(fake.state->runs[i]));
        ASSERT_TRUE(verdict.allowed) << verdict.reason;
        ASSERT_TRUE(verdict.replace);
        const auto &files = verdict.replace->files;
        ASSERT_EQ(files.size(), planned[i].size());
        for (std::size_t f = 0; f < files.size(); ++f) {
            EXPECT_EQ(files[f].temp, planned[i][f].first->path().toStdString());
            EXPECT_EQ(files[f].live, planned[i][f].second.toStdString());
            // Opening each real temporary file as the helper would, with this process's uid, must
            // give a descriptor; otherwise the refusal is printed.
            const auto opened = adminhelper::openTempFile(files[f].temp, ::getuid());
            EXPECT_GE(opened.fd, 0) << opened.refusal;
            ::close(opened.fd);
        }
    }
}

// Without ownership flags, the install arguments are just -T, the temp file and the live file.
TEST(RootFiles, AReplacementReportsFailureAndNotStartedWithTheHelpersReason) {
    auto temp = common::PrivateTempFile::create("x");
    ASSERT_TRUE(temp);
    const QString install = QLatin1String(paths::kToolInstall);
    const QStringList installArgs{QStringLiteral("-T"), temp->path(), kDomains};
    const QString why = QStringLiteral("domains.conf could not be saved: writing its new copy "
                                       "failed (No space left on device). No file was changed.");
    struct Case {
        RunResult scripted;
        RunOutcome expected;
    };
    // A started run with status 1 becomes Failed and a refused one becomes NotStarted; either way,
    // the helper's text is passed on unchanged as the reason.
    for (const Case &c : {Case{RunResult::ran(1, {}, why), RunOutcome::Failed},
                          Case{RunResult::notStarted(QStringLiteral("install: -T TEMP LIVE")),
                               RunOutcome::NotStarted}}) {
        testsupport::FakeRunner fake = authorizedRunner();
        fake.state->script(install, installArgs, c.scripted);
        const RunResult result =
            common::replaceRootFiles(*fake.runner, {{*temp, kDomains}}, std::nullopt);
        EXPECT_EQ(result.outcome, c.expected);
        EXPECT_EQ(result.reason, c.scripted.reason);
    }
}

TEST(PrivateTempFile, IsPrivateCompleteUnpredictableAndRemoved) {
    // 20000 bytes with NUL and line feed bytes, which checks that the whole binary content is
    // written.
    const QByteArray contents = QByteArray("pw\0\n", 4).repeated(5000);
    QString firstPath;
    {
        auto first = common::PrivateTempFile::create(contents);
        auto second = common::PrivateTempFile::create(contents);
        ASSERT_TRUE(first && second);
        firstPath = first->path();
        // Two files created from the same content get different paths, both under the temporary
        // prefix.
        EXPECT_NE(firstPath, second->path());
        EXPECT_TRUE(firstPath.startsWith(QLatin1String(paths::kTempPrefix)));

        struct stat st {};
        // lstat rather than stat, so a symlink at the path would show as one instead of as its
        // target.
        ASSERT_EQ(::lstat(QFile::encodeName(firstPath).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // Only the owner may read or write, and the owner is the current user.
        EXPECT_EQ(st.st_mode & 07777, 0600U);
        EXPECT_EQ(st.st_uid, ::getuid());
        QFile file(firstPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), contents);

        // A moved file is removed once, by its new owner.
        common::PrivateTempFile moved = std::move(*first);
        first.reset();
        EXPECT_TRUE(QFile::exists(firstPath));
    }
    EXPECT_FALSE(QFile::exists(firstPath));
}

// createAt must fail when anything already exists at the name: a regular file, a symlink to a
// file, or a symlink whose target does not exist.
TEST(PrivateTempFile, NeverFollowsOrReusesWhatIsAlreadyAtItsName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString planted = folder.filePath(QStringLiteral("planted"));
    const QString target = folder.filePath(QStringLiteral("target"));
    const QString dangling = folder.filePath(QStringLiteral("dangling"));
    const QString danglingTarget = folder.filePath(QStringLiteral("would-be-created"));
    {
        QFile file(planted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("attacker");
    }
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("target");
    }
    const QString toTarget = folder.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, toTarget));
    ASSERT_TRUE(QFile::link(danglingTarget, dangling));

    // Each refusal returns an empty result.
    EXPECT_FALSE(common::PrivateTempFile::createAt(planted, "secret"));
    EXPECT_FALSE(common::PrivateTempFile::createAt(toTarget, "secret"));
    EXPECT_FALSE(common::PrivateTempFile::createAt(dangling, "secret"));

    // Afterwards the existing file still has its contents, the link target is unchanged, nothing
    // was created through the dangling link, and that link is still a link.
    QFile plantedFile(planted);
    ASSERT_TRUE(plantedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(plantedFile.readAll(), "attacker")
        << "the planted file is neither written nor removed";
    QFile targetFile(target);
    ASSERT_TRUE(targetFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(targetFile.readAll(), "target");
    EXPECT_FALSE(QFile::exists(danglingTarget));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
}

} // namespace
