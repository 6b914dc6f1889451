// Reading and replacing root-owned files through the runner double, and the private
// temporary files they go through.
#include "AdminPaths.h"
#include "FakeRunnerBackend.h"
#include "RequestPolicy.h"
#include "StagedInstall.h"
#include "RootFiles.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using common::StepResult;
namespace paths = common::paths;

namespace {

const QString kUsers = QLatin1String(paths::kUsersConf);
const QString kDomains = QLatin1String(paths::kDomainsConf);
const QString kCat = QLatin1String(paths::kToolCat);
const QString kTest = QLatin1String(paths::kToolTest);
const QString kStat = QLatin1String(paths::kToolStat);
const QStringList kStatArgs{QStringLiteral("-L"), QStringLiteral("-c"), QStringLiteral("%u %g %a"), kDomains};
const common::ToolOutcome kAbsent{true, {}, 1};
const common::ToolOutcome kExists{true, {}, 0};
const common::ToolOutcome kNotStarted{false, {}, -1};

testsupport::FakeRunner authorizedRunner() {
    testsupport::FakeRunner fake;
    EXPECT_EQ(fake.runner->createAuthorization(), common::kStatusSuccess);
    return fake;
}

struct ReadCase {
    const char *name;
    common::ToolOutcome cat;
    std::optional<common::ToolOutcome> test; // the existence check, when it runs
    StepResult result;
    QString text;
};

TEST(RootFiles, ReadTellsAnAbsentFileFromAFailedRead) {
    const QString testRun = QStringLiteral("/usr/bin/test -e ") + kUsers;
    const std::vector<ReadCase> cases{
        {"read", {true, "alice secret\n", 0}, std::nullopt, StepResult::Done,
         QStringLiteral("alice secret\n")},
        {"absent", {true, {}, 1}, kAbsent, StepResult::Done, QString()},
        {"a folder or an I/O error", {true, "half", 1}, kExists, StepResult::Failed, QString()},
        {"test itself fails oddly", {true, {}, 1}, common::ToolOutcome{true, {}, 2},
         StepResult::Failed, QString()},
        {"cat not started", kNotStarted, std::nullopt, StepResult::NotStarted, QString()},
        {"test not started", {true, {}, 1}, kNotStarted, StepResult::NotStarted, QString()},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool lineMode : {false, true}) {
            testsupport::FakeRunner fake = authorizedRunner();
            fake.state->script(kCat, {kUsers}, c.cat);
            if (c.test)
                fake.state->script(kTest, {QStringLiteral("-e"), kUsers}, *c.test);
            QString text;
            QByteArrayList chunks;
            StepResult result;
            if (lineMode) {
                result = common::readRootFileLines(*fake.runner, kUsers,
                                                   [&](const QByteArray &b) { chunks.append(b); });
                text = QString::fromUtf8(chunks.join());
            } else {
                const common::RootFileRead read = common::readRootFile(*fake.runner, kUsers);
                result = read.result;
                text = read.text;
            }
            EXPECT_EQ(result, c.result) << "line mode " << lineMode;
            EXPECT_EQ(text, c.text) << "line mode " << lineMode;
            if (lineMode && c.result != StepResult::Done) {
                EXPECT_TRUE(chunks.isEmpty()) << "a failed read delivers no chunk";
            }
            if (lineMode && c.result == StepResult::Done) {
                EXPECT_EQ(chunks.last(), QByteArray()) << "the read ends with the empty chunk";
            }
            QStringList expectedRuns{QStringLiteral("/bin/cat ") + kUsers};
            if (c.test)
                expectedRuns << testRun;
            EXPECT_EQ(fake.state->runLines(), expectedRuns);
        }
    }
}

TEST(RootFiles, CurrentOwnershipReadsStatAndFallsBackOnlyWhenAbsent) {
    const common::FileOwnership fallback{QStringLiteral("root"), QString(), QStringLiteral("644")};
    struct Case {
        const char *name;
        common::ToolOutcome stat;
        std::optional<common::ToolOutcome> test;
        StepResult result;
        std::optional<common::FileOwnership> ownership;
    };
    const std::vector<Case> cases{
        {"plain", {true, "0 0 700\n", 0}, std::nullopt, StepResult::Done,
         common::FileOwnership{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("700")}},
        {"special bits dropped", {true, "1000 50 4755\n", 0}, std::nullopt, StepResult::Done,
         common::FileOwnership{QStringLiteral("1000"), QStringLiteral("50"),
                               QStringLiteral("755")}},
        {"short mode padded", {true, "0 0 40\n", 0}, std::nullopt, StepResult::Done,
         common::FileOwnership{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("040")}},
        {"absent", {true, {}, 1}, kAbsent, StepResult::Done, fallback},
        {"unreadable", {true, {}, 1}, kExists, StepResult::Failed, std::nullopt},
        {"garbage", {true, "root root rwx\n", 0}, std::nullopt, StepResult::Failed, std::nullopt},
        {"not started", kNotStarted, std::nullopt, StepResult::NotStarted, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakeRunner fake = authorizedRunner();
        fake.state->script(kStat, kStatArgs, c.stat);
        if (c.test)
            fake.state->script(kTest, {QStringLiteral("-e"), kDomains}, *c.test);
        StepResult result = StepResult::Done;
        const auto ownership = common::currentOwnership(*fake.runner, kDomains, fallback, &result);
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(ownership.has_value(), c.ownership.has_value());
        if (ownership) {
            EXPECT_EQ(ownership->owner, c.ownership->owner);
            EXPECT_EQ(ownership->group, c.ownership->group);
            EXPECT_EQ(ownership->mode, c.ownership->mode);
        }
    }
}

TEST(RootFiles, StagingIsADotNameBesideTheLiveFile) {
    EXPECT_EQ(common::stagingPath(kUsers), QLatin1String(paths::kUsersConfStaged));
    EXPECT_EQ(common::stagingPath(kDomains), QLatin1String(paths::kDomainsConfStaged));
}

TEST(RootFiles, InstallAndMoveMakeRunsTheHelperAccepts) {
    auto temp = common::PrivateTempFile::create("alice secret\n");
    ASSERT_TRUE(temp);
    testsupport::FakeRunner fake = authorizedRunner();
    const common::FileOwnership withGroup{QStringLiteral("0"), QStringLiteral("12"),
                                          QStringLiteral("640")};
    EXPECT_EQ(common::installStaged(*fake.runner, *temp, kUsers, common::FileOwnership{}),
              StepResult::Done);
    EXPECT_EQ(common::installStaged(*fake.runner, *temp, kDomains, withGroup), StepResult::Done);
    EXPECT_EQ(common::moveStagedIntoPlace(*fake.runner, kUsers), StepResult::Done);
    const QString t = temp->path();
    EXPECT_EQ(fake.state->runLines(),
              (QStringList{
                  QStringLiteral("/usr/bin/install -T -o root -m 700 ") + t +
                      QStringLiteral(" /usr/local/etc/tarnwick/.users.conf.new"),
                  QStringLiteral("/usr/bin/install -T -o 0 -g 12 -m 640 ") + t +
                      QStringLiteral(" /usr/local/etc/tarnwick/.domains.conf.new"),
                  QStringLiteral("/bin/mv -T -f /usr/local/etc/tarnwick/.users.conf.new "
                                 "/usr/local/etc/tarnwick/users.conf"),
              }));
    // The same runs pass the root helper's checks (with a live domains file of that
    // ownership), and the real temporary file passes its checks as the helper opens it.
    const auto live = [](const std::string &) {
        return adminhelper::LiveLookup{adminhelper::LiveFacts{0, 12, 0640}, {}};
    };
    for (const testsupport::RecordedRun &run : fake.state->runs) {
        common::helperprotocol::Request request{false, run.tool.toStdString(), {}};
        for (const QString &argument : run.arguments)
            request.arguments.push_back(argument.toStdString());
        const auto verdict = adminhelper::validateRequest(request, live);
        EXPECT_TRUE(verdict.allowed) << run.tool.toStdString() << ": " << verdict.reason;
        if (verdict.install) {
            const auto opened = adminhelper::openTempFile(verdict.install->temp, ::getuid());
            EXPECT_GE(opened.fd, 0) << opened.refusal;
            ::close(opened.fd);
        }
    }
}

TEST(RootFiles, ReplacementStepsReportFailureAndNotStarted) {
    auto temp = common::PrivateTempFile::create("x");
    ASSERT_TRUE(temp);
    const QString install = QLatin1String(paths::kToolInstall);
    const QString mv = QLatin1String(paths::kToolMv);
    const QStringList installArgs{QStringLiteral("-T"), QStringLiteral("-o"),
                                  QStringLiteral("root"), QStringLiteral("-m"),
                                  QStringLiteral("700"), temp->path(),
                                  common::stagingPath(kUsers)};
    const QStringList mvArgs{QStringLiteral("-T"), QStringLiteral("-f"),
                             common::stagingPath(kUsers), kUsers};
    for (const auto &[outcome, expected] :
         {std::pair{common::ToolOutcome{true, {}, 1}, StepResult::Failed},
          std::pair{kNotStarted, StepResult::NotStarted}}) {
        testsupport::FakeRunner fake = authorizedRunner();
        fake.state->script(install, installArgs, outcome);
        fake.state->script(mv, mvArgs, outcome);
        EXPECT_EQ(common::installStaged(*fake.runner, *temp, kUsers, {}), expected);
        EXPECT_EQ(common::moveStagedIntoPlace(*fake.runner, kUsers), expected);
    }
}

TEST(PrivateTempFile, IsPrivateCompleteUnpredictableAndRemoved) {
    const QByteArray contents = QByteArray("pw\0\n", 4).repeated(5000);
    QString firstPath;
    {
        auto first = common::PrivateTempFile::create(contents);
        auto second = common::PrivateTempFile::create(contents);
        ASSERT_TRUE(first && second);
        firstPath = first->path();
        EXPECT_NE(firstPath, second->path());
        EXPECT_TRUE(firstPath.startsWith(QLatin1String(paths::kTempPrefix)));

        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(firstPath).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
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

    EXPECT_FALSE(common::PrivateTempFile::createAt(planted, "secret"));
    EXPECT_FALSE(common::PrivateTempFile::createAt(toTarget, "secret"));
    EXPECT_FALSE(common::PrivateTempFile::createAt(dangling, "secret"));

    QFile plantedFile(planted);
    ASSERT_TRUE(plantedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(plantedFile.readAll(), "attacker") << "the planted file is neither written nor removed";
    QFile targetFile(target);
    ASSERT_TRUE(targetFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(targetFile.readAll(), "target");
    EXPECT_FALSE(QFile::exists(danglingTarget));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
}

} // namespace
