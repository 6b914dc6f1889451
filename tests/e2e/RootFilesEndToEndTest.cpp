// Reads and replaces the mail server's files through the real root helper and the real
// tools, inside the sandbox: contents, owners, modes, and a hostile /tmp that is never
// followed or read.
#include "AdminPaths.h"
#include "FileSupport.h"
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
using common::RunOutcome;
using common::RunResult;

namespace {

const QString kUsers = QString::fromLatin1(common::paths::kUsersConf);
const QString kAliases = QString::fromLatin1(common::paths::kAliasesConf);
const QString kDomains = QString::fromLatin1(common::paths::kDomainsConf);
const QString kInstall = QString::fromLatin1(common::paths::kToolInstall);
const QString kChown = QString::fromLatin1(common::paths::kToolChown);
const QString kChmod = QString::fromLatin1(common::paths::kToolChmod);
// Where older versions staged the files: fixed names an attacker could plant things at.
const std::string kOldUsersStaged = std::string(common::paths::kConfigDir) + "/.users.conf.new";
const std::string kOldAliasesStaged = std::string(common::paths::kConfigDir) + "/.aliases.conf.new";

// The temporary names the old save sequences used, and names that look like ours.
const std::vector<std::string> kGuessableTempNames = {
    "/tmp/hoifsdhfohlkw",     "/tmp/hjoiasodfhois",    "/tmp/jwfeoijeeewdfs",
    "/tmp/tarnwick-",         "/tmp/tarnwick-users",   "/tmp/tarnwick-aliases",
    "/tmp/tarnwick-domains",  "/tmp/tarnwick-XXXXXX",  "/tmp/.users.conf.new",
    "/tmp/.aliases.conf.new", "/tmp/.domains.conf.new"};

std::string path8(const QString &path) {
    return path.toStdString();
}

using testsupport::readFile;
using testsupport::writeFile;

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

// The names in the configuration folder, sorted.
std::vector<std::string> configEntries() {
    return testsupport::folderEntries(common::paths::kConfigDir);
}

class RootFilesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Writes to the fixed paths: only ever inside the sandbox, where they are scratch.
        ASSERT_EQ(::geteuid(), 0u) << "run through tools/sandbox (as root)";
        ASSERT_TRUE(testsupport::onScratchMount(common::paths::kConfigDir))
            << common::paths::kConfigDir << " is not the sandbox's scratch mount";
        ASSERT_TRUE(testsupport::onScratchMount("/tmp"))
            << "/tmp is not the sandbox's scratch mount";
        // Start from empty folders (a bound X socket folder in /tmp stays: it cannot go).
        std::error_code ignored;
        for (const auto &entry : fs::directory_iterator(common::paths::kConfigDir))
            fs::remove_all(entry.path(), ignored);
        for (const auto &entry : fs::directory_iterator("/tmp"))
            fs::remove_all(entry.path(), ignored);
        ASSERT_TRUE(runner.createAuthorization().done());
    }

    common::PrivilegedRunner runner{common::PrivilegedRunner::systemBackend()};
};

TEST_F(RootFilesEndToEnd, ReadsTellPresentAbsentAndUnreadableFilesApart) {
    const std::string text = "# User data created by Tarnwick Accountkeeper\nsales pw1\n";
    writeFile(path8(kUsers), text);
    ::chmod(path8(kUsers).c_str(), 0700);
    fs::create_directory(path8(kDomains));

    const RunResult present = readRootFile(runner, kUsers);
    EXPECT_EQ(present.outcome, RunOutcome::Done);
    EXPECT_EQ(present.text(), QString::fromStdString(text));

    const RunResult absent = readRootFile(runner, kAliases);
    EXPECT_EQ(absent.outcome, RunOutcome::Done);
    EXPECT_TRUE(absent.text().isEmpty());

    const RunResult folder = readRootFile(runner, kDomains);
    EXPECT_EQ(folder.outcome, RunOutcome::Failed);

    QByteArray joined;
    int calls = 0;
    const auto collect = [&](const QByteArray &chunk) {
        joined += chunk;
        ++calls;
    };
    EXPECT_EQ(readRootFileLines(runner, kUsers, collect).outcome, RunOutcome::Done);
    EXPECT_EQ(joined.toStdString(), text);
    EXPECT_EQ(calls, 3); // two lines, then the empty chunk of the read that meets the end

    calls = 0;
    EXPECT_EQ(readRootFileLines(runner, kDomains, collect).outcome, RunOutcome::Failed);
    EXPECT_EQ(calls, 0);
}

TEST_F(RootFilesEndToEnd, ReplacementIsWholeRootOwnedMode700AndLeavesNothingBehind) {
    writeFile(path8(kUsers), "old\n");
    ASSERT_EQ(::chown(path8(kUsers).c_str(), 1234, 1234), 0);
    ::chmod(path8(kUsers).c_str(), 0666);
    // A reader that has the old file open keeps reading the old file whole: the new one is
    // a file of its own renamed over the name, never the old one rewritten.
    const int reader = ::open(path8(kUsers).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const QByteArray contents = "# User data created by Tarnwick Accountkeeper\nsales s3cret\n";
    {
        auto temp = common::PrivateTempFile::create(contents);
        ASSERT_TRUE(temp.has_value());
        EXPECT_EQ(ownerAndMode(path8(temp->path())), "0 0 600");
        const RunResult replaced =
            replaceRootFiles(runner, {{*temp, kUsers}}, common::FileOwnership{});
        EXPECT_EQ(replaced.outcome, RunOutcome::Done);
        EXPECT_EQ(replaced.reason, QString());
    }
    char old[16] = {};
    EXPECT_EQ(::pread(reader, old, sizeof old, 0), 4);
    EXPECT_STREQ(old, "old\n");
    ::close(reader);
    EXPECT_EQ(readFile(path8(kUsers)), contents.toStdString());
    EXPECT_EQ(ownerAndMode(path8(kUsers)), "0 0 700");
    EXPECT_EQ(configEntries(), std::vector<std::string>{"users.conf"}) << "a staging file was left";
    EXPECT_TRUE(testsupport::ownTempFiles().empty());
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
        EXPECT_EQ(replaceRootFiles(runner, {{*usersTemp, kUsers}, {*aliasesTemp, kAliases}},
                                   common::FileOwnership{})
                      .outcome,
                  RunOutcome::Done);
        const RunResult chown =
            runner.runPrivileged(kChown, {QStringLiteral("root"), kAliases, kUsers});
        EXPECT_TRUE(chown.started());
        EXPECT_EQ(chown.exitStatus, 0);
        const RunResult chmod =
            runner.runPrivileged(kChmod, {QStringLiteral("700"), kUsers, kAliases});
        EXPECT_TRUE(chmod.started());
        EXPECT_EQ(chmod.exitStatus, 0);
    }
    EXPECT_EQ(readFile(path8(kUsers)), users.toStdString());
    EXPECT_EQ(readFile(path8(kAliases)), aliases.toStdString());
    EXPECT_EQ(ownerAndMode(path8(kUsers)), "0 0 700");
    EXPECT_EQ(ownerAndMode(path8(kAliases)), "0 0 700");
    EXPECT_EQ(configEntries(), (std::vector<std::string>{"aliases.conf", "users.conf"}));
    EXPECT_TRUE(testsupport::ownTempFiles().empty());
}

// The program names no owner or mode for the domains file: the helper keeps the live
// file's (of the file a link names, without its special bits), or makes it root's, 644.
TEST_F(RootFilesEndToEnd, DomainsKeepTheLiveFilesOwnerAndModeOrGetRoot644) {
    const QByteArray domains = "example.org\nexample.net\n";
    const std::string target = std::string(common::paths::kConfigDir) + "/domains.real";
    struct Case {
        const char *name;
        mode_t liveMode; // 0: no live file
        bool throughLink;
        std::string expected;
    };
    for (const Case &c : {Case{"live file 1234:5678 640", 0640, false, "1234 5678 640"},
                          Case{"live file setgid", 02755, false, "1234 5678 755"},
                          Case{"a link to a file 1234:5678 604", 0604, true, "1234 5678 604"},
                          Case{"no live file", 0, false, "0 0 644"}}) {
        SCOPED_TRACE(c.name);
        fs::remove(path8(kDomains));
        fs::remove(target);
        if (c.liveMode != 0) {
            const std::string file = c.throughLink ? target : path8(kDomains);
            writeFile(file, "old.example\n");
            ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
            ASSERT_EQ(::chmod(file.c_str(), c.liveMode), 0);
            if (c.throughLink)
                fs::create_symlink(target, path8(kDomains));
        }
        auto temp = common::PrivateTempFile::create(domains);
        ASSERT_TRUE(temp.has_value());
        const RunResult replaced = replaceRootFiles(runner, {{*temp, kDomains}}, std::nullopt);
        EXPECT_EQ(replaced.outcome, RunOutcome::Done) << replaced.details.toStdString();
        EXPECT_EQ(readFile(path8(kDomains)), domains.toStdString());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path8(kDomains))));
        EXPECT_EQ(ownerAndMode(path8(kDomains)), c.expected);
        if (c.throughLink) {
            EXPECT_EQ(readFile(target), "old.example\n") << "the link's file is left as it was";
        }
    }
}

// A replacement that cannot be completed says why, in the helper's words, leaves every
// live file as it was and no staging file behind.
TEST_F(RootFilesEndToEnd, AFailedReplacementSaysWhyAndChangesNothing) {
    fs::create_directory(path8(kUsers));
    writeFile(path8(kAliases), "old aliases\n");
    ::chmod(path8(kAliases).c_str(), 0700);
    auto usersTemp = common::PrivateTempFile::create("users\n");
    auto aliasesTemp = common::PrivateTempFile::create("aliases\n");
    ASSERT_TRUE(usersTemp && aliasesTemp);
    const RunResult failed = replaceRootFiles(
        runner, {{*usersTemp, kUsers}, {*aliasesTemp, kAliases}}, common::FileOwnership{});
    EXPECT_EQ(failed.outcome, RunOutcome::Failed);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.reason,
              QStringLiteral("users.conf could not be put in place (Is a directory). No file was "
                             "changed."));
    EXPECT_TRUE(
        failed.details.startsWith(failed.reason + QStringLiteral("\n\nCommand: /usr/bin/install")));
    EXPECT_TRUE(fs::is_directory(path8(kUsers)));
    EXPECT_EQ(readFile(path8(kAliases)), "old aliases\n");
    EXPECT_EQ(configEntries(), (std::vector<std::string>{"aliases.conf", "users.conf"}));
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
    // Symlinks at the names saves once staged at (only root could plant these): neither
    // used nor followed.
    fs::create_symlink(secret, kOldUsersStaged);
    fs::create_symlink(secret, kOldAliasesStaged);

    const QByteArray users = "# User data created by Tarnwick Accountkeeper\nsales pw\n";
    const QByteArray aliases = "# Alias data created by Tarnwick Accountkeeper\ninfo sales\n";
    {
        auto usersTemp = common::PrivateTempFile::create(users);
        auto aliasesTemp = common::PrivateTempFile::create(aliases);
        ASSERT_TRUE(usersTemp && aliasesTemp);
        EXPECT_EQ(replaceRootFiles(runner, {{*usersTemp, kUsers}, {*aliasesTemp, kAliases}},
                                   common::FileOwnership{})
                      .outcome,
                  RunOutcome::Done);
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
    for (const std::string &planted : {kOldUsersStaged, kOldAliasesStaged})
        EXPECT_EQ(fs::read_symlink(planted), secret) << planted;
}

// The helper itself refuses temporary files that are not the invoking user's own private
// regular file: a symlink, another user's file, a hard link. Nothing is written, and the
// refusal's reason comes back.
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
        return runner.runPrivileged(kInstall,
                                    {QStringLiteral("-T"), QStringLiteral("-o"),
                                     QStringLiteral("root"), QStringLiteral("-m"),
                                     QStringLiteral("700"), QString::fromStdString(temp), kUsers});
    };
    for (const auto &[temp, reason] : std::vector<std::pair<std::string, QString>>{
             {foreign, QStringLiteral("temporary file belongs to another user")},
             {symlinked, QStringLiteral("temporary file is a symbolic link")},
             {hardLinked, QStringLiteral("temporary file has more than one link")}}) {
        SCOPED_TRACE(temp);
        const RunResult refused = install(temp);
        EXPECT_FALSE(refused.started());
        EXPECT_EQ(refused.exitStatus, -1);
        EXPECT_EQ(refused.reason, reason);
        EXPECT_TRUE(configEntries().empty());
    }
    // The same request with the caller's own private file goes through, so the refusals
    // above are about the files, not the request's shape.
    const RunResult installed = install(own);
    EXPECT_TRUE(installed.started());
    EXPECT_EQ(installed.exitStatus, 0);
    EXPECT_EQ(readFile(path8(kUsers)), "mine\n");
    EXPECT_EQ(readFile(secret), "root's secret\n");
}

} // namespace
