// Reads and replaces the mail server's files through the real root helper and the real
// tools, inside the sandbox: contents, owners, modes, and a hostile /tmp that is never
// followed or read.
#include "AdminPaths.h"
#include "PrivilegedRunner.h"
#include "RootFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using common::StepResult;

namespace {

const QString kUsers = QString::fromLatin1(common::paths::kUsersConf);
const QString kAliases = QString::fromLatin1(common::paths::kAliasesConf);
const QString kDomains = QString::fromLatin1(common::paths::kDomainsConf);
const QString kInstall = QString::fromLatin1(common::paths::kToolInstall);
const QString kMv = QString::fromLatin1(common::paths::kToolMv);
const QString kChown = QString::fromLatin1(common::paths::kToolChown);
const QString kChmod = QString::fromLatin1(common::paths::kToolChmod);

// The temporary names the old save sequences used, and names that look like ours.
const std::vector<std::string> kGuessableTempNames = {
    "/tmp/hoifsdhfohlkw",     "/tmp/hjoiasodfhois",    "/tmp/jwfeoijeeewdfs",
    "/tmp/tarnwick-",         "/tmp/tarnwick-users",   "/tmp/tarnwick-aliases",
    "/tmp/tarnwick-domains",  "/tmp/tarnwick-XXXXXX",  "/tmp/.users.conf.new",
    "/tmp/.aliases.conf.new", "/tmp/.domains.conf.new"};

std::string path8(const QString &path) {
    return path.toStdString();
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string &path, const std::string &contents) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

struct stat lstatOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// "uid gid mode" of a file, as ls would show the mode.
std::string ownerAndMode(const std::string &path) {
    const struct stat st = lstatOf(path);
    char text[64];
    std::snprintf(text, sizeof text, "%u %u %o", st.st_uid, st.st_gid, st.st_mode & 07777);
    return text;
}

// The /tmp entries that look like private temporary files (folders are none: a checkout
// cloned under /tmp shows as one).
std::vector<std::string> tarnwickTempFiles() {
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator("/tmp"))
        if (entry.path().filename().string().rfind("tarnwick-", 0) == 0 &&
            !fs::is_directory(fs::symlink_status(entry.path())))
            found.push_back(entry.path().string());
    return found;
}

class RootFilesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Writes to the fixed paths: only ever inside the sandbox, where they are scratch.
        ASSERT_EQ(::geteuid(), 0u) << "run through tools/sandbox (as root)";
        ASSERT_TRUE(mountedHere(common::paths::kConfigDir))
            << common::paths::kConfigDir << " is not the sandbox's scratch mount";
        ASSERT_TRUE(mountedHere("/tmp")) << "/tmp is not the sandbox's scratch mount";
        // Start from empty folders (a bound X socket folder in /tmp stays: it cannot go).
        std::error_code ignored;
        for (const auto &entry : fs::directory_iterator(common::paths::kConfigDir))
            fs::remove_all(entry.path(), ignored);
        for (const auto &entry : fs::directory_iterator("/tmp"))
            fs::remove_all(entry.path(), ignored);
        ASSERT_EQ(runner.createAuthorization(), common::kStatusSuccess);
    }

    static bool mountedHere(const std::string &path) {
        const std::string mounts = readFile("/proc/self/mountinfo");
        return mounts.find(" " + path + " ") != std::string::npos;
    }

    common::PrivilegedRunner runner{common::PrivilegedRunner::systemBackend()};
};

TEST_F(RootFilesEndToEnd, ReadsTellPresentAbsentAndUnreadableFilesApart) {
    const std::string text = "# User data created by Tarnwick Accountkeeper\nsales pw1\n";
    writeFile(path8(kUsers), text);
    ::chmod(path8(kUsers).c_str(), 0700);
    fs::create_directory(path8(kDomains));

    const common::RootFileRead present = readRootFile(runner, kUsers);
    EXPECT_EQ(present.result, StepResult::Done);
    EXPECT_EQ(present.text, QString::fromStdString(text));

    const common::RootFileRead absent = readRootFile(runner, kAliases);
    EXPECT_EQ(absent.result, StepResult::Done);
    EXPECT_TRUE(absent.text.isEmpty());

    const common::RootFileRead folder = readRootFile(runner, kDomains);
    EXPECT_EQ(folder.result, StepResult::Failed);

    QByteArray joined;
    int calls = 0;
    const auto collect = [&](const QByteArray &chunk) {
        joined += chunk;
        ++calls;
    };
    EXPECT_EQ(readRootFileLines(runner, kUsers, collect), StepResult::Done);
    EXPECT_EQ(joined.toStdString(), text);
    EXPECT_EQ(calls, 3); // two lines, then the empty chunk of the read that meets the end

    calls = 0;
    EXPECT_EQ(readRootFileLines(runner, kDomains, collect), StepResult::Failed);
    EXPECT_EQ(calls, 0);
}

TEST_F(RootFilesEndToEnd, ReplacementIsWholeRootOwnedMode700AndLeavesNothingBehind) {
    writeFile(path8(kUsers), "old\n");
    ASSERT_EQ(::chown(path8(kUsers).c_str(), 1234, 1234), 0);
    ::chmod(path8(kUsers).c_str(), 0666);
    const QByteArray contents = "# User data created by Tarnwick Accountkeeper\nsales s3cret\n";
    {
        auto temp = common::PrivateTempFile::create(contents);
        ASSERT_TRUE(temp.has_value());
        EXPECT_EQ(ownerAndMode(path8(temp->path())), "0 0 600");

        EXPECT_EQ(installStaged(runner, *temp, kUsers, {}), StepResult::Done);
        const std::string staged = path8(common::stagingPath(kUsers));
        EXPECT_EQ(staged, common::paths::kUsersConfStaged);
        EXPECT_EQ(readFile(staged), contents.toStdString());
        EXPECT_EQ(ownerAndMode(staged), "0 0 700");
        EXPECT_EQ(readFile(path8(kUsers)), "old\n"); // the live file is untouched so far

        EXPECT_EQ(moveStagedIntoPlace(runner, kUsers), StepResult::Done);
    }
    EXPECT_EQ(readFile(path8(kUsers)), contents.toStdString());
    EXPECT_EQ(ownerAndMode(path8(kUsers)), "0 0 700");
    EXPECT_FALSE(fs::exists(common::paths::kUsersConfStaged));
    EXPECT_TRUE(tarnwickTempFiles().empty());
}

TEST_F(RootFilesEndToEnd, AccountkeeperSaveShapeReplacesBothFiles) {
    writeFile(path8(kAliases), "old aliases\n");
    ASSERT_EQ(::chown(path8(kAliases).c_str(), 1234, 1234), 0);
    ::chmod(path8(kAliases).c_str(), 0644);
    const QByteArray users = "# User data created by Tarnwick Accountkeeper\nsales pw one\n";
    const QByteArray aliases = "# Alias data created by Tarnwick Accountkeeper\ninfo sales\n";
    {
        auto usersTemp = common::PrivateTempFile::create(users);
        auto aliasesTemp = common::PrivateTempFile::create(aliases);
        ASSERT_TRUE(usersTemp && aliasesTemp);
        EXPECT_NE(usersTemp->path(), aliasesTemp->path());
        const common::FileOwnership rootOnly{};
        EXPECT_EQ(installStaged(runner, *usersTemp, kUsers, rootOnly), StepResult::Done);
        EXPECT_EQ(installStaged(runner, *aliasesTemp, kAliases, rootOnly), StepResult::Done);
        EXPECT_EQ(moveStagedIntoPlace(runner, kUsers), StepResult::Done);
        EXPECT_EQ(moveStagedIntoPlace(runner, kAliases), StepResult::Done);
        EXPECT_EQ(runner.runPrivileged(kChown, {QStringLiteral("root"), kAliases, kUsers}),
                  common::kStatusSuccess);
        EXPECT_EQ(runner.lastExitStatus(), 0);
        EXPECT_EQ(runner.runPrivileged(kChmod, {QStringLiteral("700"), kUsers, kAliases}),
                  common::kStatusSuccess);
        EXPECT_EQ(runner.lastExitStatus(), 0);
    }
    EXPECT_EQ(readFile(path8(kUsers)), users.toStdString());
    EXPECT_EQ(readFile(path8(kAliases)), aliases.toStdString());
    EXPECT_EQ(ownerAndMode(path8(kUsers)), "0 0 700");
    EXPECT_EQ(ownerAndMode(path8(kAliases)), "0 0 700");
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(common::paths::kConfigDir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"aliases.conf", "users.conf"}));
    EXPECT_TRUE(tarnwickTempFiles().empty());
}

TEST_F(RootFilesEndToEnd, DomainsKeepTheLiveFilesOwnerAndModeOrGetRoot644) {
    // Daemonkeeper's fallback: the helper accepts exactly root, root, 644 for a new file.
    const common::FileOwnership fallback{QStringLiteral("root"), QStringLiteral("root"),
                                         QStringLiteral("644")};
    const QByteArray domains = "example.org\nexample.net\n";
    struct Case {
        const char *name;
        bool live;
        std::string expected;
    };
    for (const Case &c : {Case{"live file 1234:5678 640", true, "1234 5678 640"},
                          Case{"no live file", false, "0 0 644"}}) {
        SCOPED_TRACE(c.name);
        fs::remove(path8(kDomains));
        if (c.live) {
            writeFile(path8(kDomains), "old.example\n");
            ASSERT_EQ(::chown(path8(kDomains).c_str(), 1234, 5678), 0);
            ::chmod(path8(kDomains).c_str(), 0640);
        }
        StepResult statResult = StepResult::NotStarted;
        const auto ownership = currentOwnership(runner, kDomains, fallback, &statResult);
        ASSERT_TRUE(ownership.has_value());
        EXPECT_EQ(statResult, StepResult::Done);
        auto temp = common::PrivateTempFile::create(domains);
        ASSERT_TRUE(temp.has_value());
        EXPECT_EQ(installStaged(runner, *temp, kDomains, *ownership), StepResult::Done);
        EXPECT_EQ(moveStagedIntoPlace(runner, kDomains), StepResult::Done);
        EXPECT_EQ(readFile(path8(kDomains)), domains.toStdString());
        EXPECT_EQ(ownerAndMode(path8(kDomains)), c.expected);
    }
}

// A local attacker's /tmp: files and symlinks at every name a save might use, pointing at a
// secret. Saves still succeed, and the secret is neither changed nor read (its access time,
// set before its change time, would move on any read).
TEST_F(RootFilesEndToEnd, HostileTmpIsNeverFollowedOrRead) {
    const std::string secret = "/tmp/secret";
    const std::string secretText = "root's secret\n";
    writeFile(secret, secretText);
    ::chmod(secret.c_str(), 0600);
    const timespec times[2] = {{946684800, 0}, {0, UTIME_NOW}}; // atime 2000-01-01, mtime now
    ASSERT_EQ(::utimensat(AT_FDCWD, secret.c_str(), times, 0), 0);
    const auto secretAtime = [&] { return lstatOf(secret).st_atim.tv_sec; };
    const auto before = secretAtime();

    for (std::size_t i = 0; i < kGuessableTempNames.size(); ++i) {
        const std::string &name = kGuessableTempNames[i];
        if (i % 2 == 0) {
            fs::create_symlink(secret, name);
        } else {
            writeFile(name, "planted line\n");
            ASSERT_EQ(::chown(name.c_str(), 4321, 4321), 0);
            ::chmod(name.c_str(), 0666);
        }
    }
    // Symlinks at the staging names too (only root could plant these; install must not
    // follow them either).
    fs::create_symlink(secret, common::paths::kUsersConfStaged);
    fs::create_symlink(secret, common::paths::kAliasesConfStaged);

    const QByteArray users = "# User data created by Tarnwick Accountkeeper\nsales pw\n";
    const QByteArray aliases = "# Alias data created by Tarnwick Accountkeeper\ninfo sales\n";
    {
        auto usersTemp = common::PrivateTempFile::create(users);
        auto aliasesTemp = common::PrivateTempFile::create(aliases);
        ASSERT_TRUE(usersTemp && aliasesTemp);
        EXPECT_EQ(installStaged(runner, *usersTemp, kUsers, {}), StepResult::Done);
        EXPECT_EQ(installStaged(runner, *aliasesTemp, kAliases, {}), StepResult::Done);
        EXPECT_EQ(moveStagedIntoPlace(runner, kUsers), StepResult::Done);
        EXPECT_EQ(moveStagedIntoPlace(runner, kAliases), StepResult::Done);
    }
    EXPECT_EQ(readFile(path8(kUsers)), users.toStdString());
    EXPECT_EQ(readFile(path8(kAliases)), aliases.toStdString());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path8(kUsers))));
    EXPECT_EQ(ownerAndMode(path8(kUsers)), "0 0 700");

    EXPECT_EQ(secretAtime(), before) << "the secret was read";
    EXPECT_EQ(readFile(secret), secretText);
    for (std::size_t i = 0; i < kGuessableTempNames.size(); i += 2)
        EXPECT_EQ(fs::read_symlink(kGuessableTempNames[i]), secret) << kGuessableTempNames[i];
    for (std::size_t i = 1; i < kGuessableTempNames.size(); i += 2)
        EXPECT_EQ(readFile(kGuessableTempNames[i]), "planted line\n") << kGuessableTempNames[i];
}

// The helper itself refuses temporary files that are not the invoking user's own private
// regular file: a symlink, another user's file, a hard link. Nothing is staged.
TEST_F(RootFilesEndToEnd, HelperRefusesForeignLinkedOrSymlinkedTemporaryFiles) {
    const std::string secret = "/tmp/secret";
    writeFile(secret, "root's secret\n");
    ::chmod(secret.c_str(), 0600);
    const std::string foreign = "/tmp/tarnwick-foreign01";
    writeFile(foreign, "planted line\n");
    ASSERT_EQ(::chown(foreign.c_str(), 4321, 4321), 0);
    ::chmod(foreign.c_str(), 0600);
    const std::string symlinked = "/tmp/tarnwick-symlink01";
    fs::create_symlink(secret, symlinked);
    const std::string hardLinked = "/tmp/tarnwick-hardlink01";
    fs::create_hard_link(secret, hardLinked);
    const std::string own = "/tmp/tarnwick-own000001";
    writeFile(own, "mine\n");
    ::chmod(own.c_str(), 0600);

    const auto install = [&](const std::string &temp) {
        return runner.runPrivileged(kInstall, {QStringLiteral("-T"), QStringLiteral("-o"),
                                               QStringLiteral("root"), QStringLiteral("-m"),
                                               QStringLiteral("700"), QString::fromStdString(temp),
                                               common::stagingPath(kUsers)});
    };
    for (const std::string &temp : {foreign, symlinked, hardLinked}) {
        SCOPED_TRACE(temp);
        EXPECT_NE(install(temp), common::kStatusSuccess);
        EXPECT_EQ(runner.lastExitStatus(), -1);
        EXPECT_FALSE(fs::exists(fs::symlink_status(common::paths::kUsersConfStaged)));
    }
    // The same request with the caller's own private file goes through, so the refusals
    // above are about the files, not the request's shape.
    EXPECT_EQ(install(own), common::kStatusSuccess);
    EXPECT_EQ(readFile(common::paths::kUsersConfStaged), "mine\n");
    EXPECT_EQ(readFile(secret), "root's secret\n");
}

} // namespace
