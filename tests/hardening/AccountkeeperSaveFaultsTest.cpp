// Accountkeeper's save under faults, in the sandbox with the real helper and tools: the
// helper or a tool killed at each run, odd targets, another user's /tmp, a full or
// read-only folder. Each live file stays whole (old, or new with root 700), a failed save
// says so and keeps the edited mark, and the lists in memory are what was typed.
#include "Program.h"
#include "SaveFaultSupport.h"
#include "UserFiles.h"

#include "AdminPaths.h"
#include "MessageBoxes.h"
#include "ui_MainWindow.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <memory>

namespace accountkeeper {
namespace {

using namespace hardening;
namespace paths = common::paths;

const std::string kUsers = paths::kUsersConf;
const std::string kAliases = paths::kAliasesConf;
const std::string kOutside = "/tmp/outside-file";
const std::string kOutsideDir = "/tmp/outside-folder";
const QString kAuthorizationError = QStringLiteral("Authorization Error");
const QString kSaveError = QStringLiteral("Save Error");
const QString kReadError = QStringLiteral("Read Error");
// Enough data that a tool copying it is still running when the watcher looks.
constexpr int kManyUsers = 20000;
// The save's runs: install (both files replaced by the helper), chown, chmod.
constexpr int kSaveRuns = 3;
constexpr int kReplaceRun = 0;
// Where older versions staged the files: fixed names anyone who could write the folder
// could plant something at.
const std::string kOldUsersStaged = std::string(paths::kConfigDir) + "/.users.conf.new";
const std::string kOldAliasesStaged = std::string(paths::kConfigDir) + "/.aliases.conf.new";
constexpr int kToolKillAttempts = 40;

std::string seedUsers(int count) {
    std::string text = "# User data created by Tarnwick Accountkeeper\n";
    for (int i = 0; i < count; ++i)
        text += "user" + std::to_string(i) + " pass word " + std::to_string(i) + "\n";
    return text;
}
std::string seedAliases(int count) {
    std::string text = "# Alias data created by Tarnwick Accountkeeper\n";
    for (int i = 0; i < count; ++i)
        text += "a" + std::to_string(i) + " user" + std::to_string(i) + "\nb" +
                std::to_string(i) + " user" + std::to_string(i) + "\n";
    return text;
}

// One program run on the faulty backend.
struct Session {
    Session()
        : backend(new FaultyBackend),
          runner(std::unique_ptr<common::PrivilegedBackend>(backend)),
          program(runner) {
        platform::testing::clearShownAlerts();
        program.window.show();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&program.window, &activate);
    }

    // What the user types: a new user with aliases and a changed password.
    void edit() {
        program.main.addNewUser(UserEntry{QStringLiteral("typed"), QStringLiteral("typed pw"),
                                          {QStringLiteral("t1"), QStringLiteral("t2")}});
        if (!program.main.userList().isEmpty()) {
            UserEntry first = program.main.userList().first();
            first.password = QStringLiteral("changed");
            program.main.updateUser(first);
        }
    }

    bool save() {
        platform::testing::clearShownAlerts();
        return program.main.saveData(nullptr);
    }
    QString alertTitle() const {
        const auto &alerts = platform::testing::shownAlerts();
        return alerts.isEmpty() ? QString() : alerts.last().title;
    }
    FileState newUsers() const {
        return newFile(usersText(program.main.userList()).toStdString(), 0, 0, 0700);
    }
    FileState newAliases() const {
        return newFile(aliasesText(program.main.aliasTable()).toStdString(), 0, 0, 0700);
    }

    FaultyBackend *backend; // owned by the runner
    common::PrivilegedRunner runner;
    Program program;
};

class AccountkeeperSaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(inSandboxAsRoot()) << "runs as root inside tools/sandbox";
        ASSERT_TRUE(onScratchMount(paths::kConfigDir));
        emptyFolder(paths::kConfigDir);
        emptyFolder("/tmp");
    }
    void seed(int users) {
        writeFile(kUsers, seedUsers(users), 0700);
        writeFile(kAliases, seedAliases(users), 0700);
    }
    void TearDown() override { EXPECT_TRUE(ownTempFiles().empty()); }
};

struct KillCase {
    Fault fault;
    int run;
    const char *name;
};

// After a kill, both live files are new exactly when the replacement ran to the end.
Expect expectFor(Fault fault, int run) {
    switch (fault) {
    case Fault::KillHelperBeforeRun:
        return run > kReplaceRun ? Expect::New : Expect::Old;
    case Fault::KillHelperAfterRun:
    case Fault::KillToolDuringRun:
        return run >= kReplaceRun ? Expect::New : Expect::Old;
    case Fault::None:
        break;
    }
    return Expect::New;
}

TEST_F(AccountkeeperSaveFaults, KillsAtEachRunLeaveEachFileOldOrNewAndTheEditsInMemory) {
    std::vector<KillCase> cases;
    for (int run = 0; run < kSaveRuns; ++run) {
        cases.push_back({Fault::KillHelperBeforeRun, run, "helper killed before run"});
        cases.push_back({Fault::KillHelperAfterRun, run, "helper killed after run"});
        // The replacement runs no tool (the helper writes the files itself): only killing
        // the helper applies to it.
        if (run != kReplaceRun)
            cases.push_back({Fault::KillToolDuringRun, run, "tool killed during run"});
    }
    // A tool may end before the watcher sees it: then the save must simply succeed, and
    // the case is tried again until the kill lands.
    for (const KillCase &c : cases) {
        const std::string name = std::string(c.name) + " " + std::to_string(c.run);
        SCOPED_TRACE(name);
        bool landed = false;
        for (int attempt = 0; attempt < kToolKillAttempts && !landed; ++attempt) {
            seed(kManyUsers);
            const FileState oldUsers = fileState(kUsers);
            const FileState oldAliases = fileState(kAliases);
            Session session;
            ASSERT_EQ(session.alertTitle(), QString());
            ASSERT_EQ(session.program.main.userList().size(), kManyUsers);
            session.edit();
            const QList<UserEntry> typedUsers = session.program.main.userList();
            const QList<AliasPair> typedAliases = session.program.main.aliasTable();

            session.backend->arm(c.fault, c.run);
            const bool saved = session.save();
            landed = session.backend->faultLanded();
            if (!landed && c.fault == Fault::KillToolDuringRun) {
                EXPECT_TRUE(saved);
                checkOldOrNew(kUsers, oldUsers, session.newUsers(), Expect::New);
                checkOldOrNew(kAliases, oldAliases, session.newAliases(), Expect::New);
                continue;
            }
            ASSERT_TRUE(landed);

            const bool completes =
                c.fault == Fault::KillHelperAfterRun && c.run == kSaveRuns - 1;
            EXPECT_EQ(saved, completes);
            EXPECT_EQ(session.program.window.isWindowModified(), !completes);
            EXPECT_EQ(session.alertTitle(), completes ? QString()
                                            : c.fault == Fault::KillToolDuringRun
                                                ? kSaveError
                                                : kAuthorizationError);
            EXPECT_EQ(session.program.main.userList(), typedUsers);
            EXPECT_EQ(session.program.main.aliasTable(), typedAliases);
            const std::string users = checkOldOrNew(kUsers, oldUsers, session.newUsers(),
                                                    expectFor(c.fault, c.run));
            const std::string aliases = checkOldOrNew(kAliases, oldAliases, session.newAliases(),
                                                      expectFor(c.fault, c.run));
            tally("accountkeeper", name + " (attempt " + std::to_string(attempt + 1) + ")",
                  {{"users.conf", users}, {"aliases.conf", aliases}}, saved);

            // A tool's death leaves the session: saving again puts both files in place.
            if (c.fault == Fault::KillToolDuringRun) {
                EXPECT_TRUE(session.save());
                EXPECT_FALSE(session.program.window.isWindowModified());
                checkOldOrNew(kUsers, oldUsers, session.newUsers(), Expect::New);
                checkOldOrNew(kAliases, oldAliases, session.newAliases(), Expect::New);
            }
        }
        EXPECT_TRUE(landed);
    }
}

struct TargetCase {
    const char *name;
    std::function<void()> arrange;
    bool loads;          // the files can be read
    bool saves;          // the save can succeed
    std::string outside; // a file or folder outside that must stay untouched
    std::string planted = {}; // an entry planted in the folder that must stay as it is
    std::function<void()> afterLoad = {}; // what changes between the load and the save
};

TEST_F(AccountkeeperSaveFaults, OddTargetsAreNeverWrittenThroughOrOverWithAPartialList) {
    const auto folderAt = [](const std::string &path) {
        fs::create_directory(path);
        writeFile(path + "/inside", "kept\n", 0600);
    };
    const std::vector<TargetCase> cases = {
        {"users.conf is a folder", [&] { fs::remove(kUsers); folderAt(kUsers); }, false, false, ""},
        {"aliases.conf is a folder", [&] { fs::remove(kAliases); folderAt(kAliases); }, false,
         false, ""},
        {"users.conf links to a file outside",
         [&] {
             writeFile(kOutside, "outsider pw\n", 0644, 1234, 1234);
             fs::remove(kUsers);
             fs::create_symlink(kOutside, kUsers);
         },
         true, true, kOutside},
        {"users.conf links to a folder",
         [&] {
             folderAt(kOutsideDir);
             fs::remove(kUsers);
             fs::create_symlink(kOutsideDir, kUsers);
         },
         false, false, kOutsideDir + "/inside"},
        {"aliases.conf links to a folder",
         [&] {
             folderAt(kOutsideDir);
             fs::remove(kAliases);
             fs::create_symlink(kOutsideDir, kAliases);
         },
         false, false, kOutsideDir + "/inside"},
        // The old fixed staging names: what is planted there is neither used nor followed,
        // and does not stand in the save's way.
        {"the old staging name links to a file outside",
         [&] {
             writeFile(kOutside, "outsider pw\n", 0644, 1234, 1234);
             fs::create_symlink(kOutside, kOldUsersStaged);
         },
         true, true, kOutside, kOldUsersStaged},
        {"the old staging name is a folder", [&] { folderAt(kOldAliasesStaged); }, true, true,
         kOldAliasesStaged + "/inside", kOldAliasesStaged},
        // The helper finds a folder where it would put the first file: neither file changes.
        {"users.conf becomes a folder after the load", [] {}, true, false, "", "",
         [&] { fs::remove(kUsers); folderAt(kUsers); }},
    };
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.name);
        emptyFolder(paths::kConfigDir);
        emptyFolder("/tmp");
        seed(3);
        c.arrange();
        Session session;
        EXPECT_EQ(session.alertTitle(), c.loads ? QString() : kReadError);
        session.edit();
        const QList<UserEntry> typedUsers = session.program.main.userList();
        if (c.afterLoad)
            c.afterLoad();
        const FileState oldUsers = fileState(kUsers);
        const FileState oldAliases = fileState(kAliases);
        const FileState outsideBefore = fileState(c.outside);
        const FileState plantedBefore = fileState(c.planted);

        const bool saved = session.save();
        EXPECT_EQ(saved, c.saves);
        EXPECT_EQ(session.program.window.isWindowModified(), !c.saves);
        EXPECT_EQ(session.alertTitle(), c.saves ? QString() : kSaveError);
        EXPECT_EQ(session.program.main.userList(), typedUsers);
        const Expect expect = c.saves ? Expect::New : Expect::Old;
        const std::string users = checkOldOrNew(kUsers, oldUsers, session.newUsers(), expect);
        const std::string aliases =
            checkOldOrNew(kAliases, oldAliases, session.newAliases(), expect);
        if (!c.outside.empty()) {
            EXPECT_EQ(fileState(c.outside), outsideBefore);
        }
        if (!c.planted.empty()) {
            EXPECT_EQ(fileState(c.planted), plantedBefore);
        }
        tally("accountkeeper", c.name, {{"users.conf", users}, {"aliases.conf", aliases}}, saved);
    }
}

TEST_F(AccountkeeperSaveFaults, AnotherUsersTmpIsNeitherFollowedNorRead) {
    seed(3);
    writeFile(kOutside, "outsider pw\n", 0644, 1234, 1234);
    const HostileTmp hostile({kUsers, kAliases, kOutside, paths::kConfigDir});
    const FileState oldUsers = fileState(kUsers);
    const FileState oldAliases = fileState(kAliases);
    Session session;
    ASSERT_EQ(session.alertTitle(), QString());
    session.edit();
    const bool saved = session.save();
    EXPECT_TRUE(saved);
    const std::string users = checkOldOrNew(kUsers, oldUsers, session.newUsers(), Expect::New);
    const std::string aliases =
        checkOldOrNew(kAliases, oldAliases, session.newAliases(), Expect::New);
    EXPECT_EQ(readFile(kUsers).find("attacker"), std::string::npos);
    hostile.expectUntouched();
    tally("accountkeeper", "tmp filled by another user (" + std::to_string(hostile.planted()) +
                               " entries)",
          {{"users.conf", users}, {"aliases.conf", aliases}}, saved);
}

// Run with the folder and /tmp on small tmpfs mounts (tools/sandbox --small-tmpfs).
class AccountkeeperFullFileSystem : public AccountkeeperSaveFaults {
protected:
    void SetUp() override {
        AccountkeeperSaveFaults::SetUp();
        ASSERT_LE(totalBytes(paths::kConfigDir), kSmall) << "the folder is not a small tmpfs";
        ASSERT_LE(totalBytes("/tmp"), kSmall) << "/tmp is not a small tmpfs";
    }
    static constexpr unsigned long long kSmall = 4ULL << 20;
};

TEST_F(AccountkeeperFullFileSystem, AFullFolderOrTmpFailsTheSaveAndKeepsTheOldFiles) {
    for (const std::string &full : {std::string(paths::kConfigDir), std::string("/tmp")}) {
        SCOPED_TRACE(full + " full");
        emptyFolder(paths::kConfigDir);
        emptyFolder("/tmp");
        seed(3);
        const FileState oldUsers = fileState(kUsers);
        const FileState oldAliases = fileState(kAliases);
        Session session;
        ASSERT_EQ(session.alertTitle(), QString());
        session.edit();
        const std::string filler = full + "/filler";
        fillFileSystem(filler);
        ASSERT_LT(freeBytes(full), 4096U);

        const bool saved = session.save();
        EXPECT_FALSE(saved);
        EXPECT_TRUE(session.program.window.isWindowModified());
        EXPECT_EQ(session.alertTitle(), kSaveError);
        // The sheet's details say what the system said: for the folder, in the helper's
        // words, then the command and how it ended.
        const QString details = platform::testing::shownAlerts().last().details;
        if (full == "/tmp") {
            EXPECT_EQ(details, QStringLiteral("Folder: /tmp\nReason: No space left on device"));
        } else {
            EXPECT_TRUE(details.startsWith(QStringLiteral("users.conf could not be saved: ")))
                << details.toStdString();
            EXPECT_TRUE(details.contains(
                QStringLiteral("(No space left on device). No file was changed.\n\n"
                               "Command: /usr/bin/install -T -o root -m 700 ")))
                << details.toStdString();
            EXPECT_TRUE(details.endsWith(QStringLiteral("\nExit status: 1")))
                << details.toStdString();
            std::vector<std::string> left;
            for (const auto &entry : fs::directory_iterator(paths::kConfigDir))
                left.push_back(entry.path().filename().string());
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, (std::vector<std::string>{"aliases.conf", "filler", "users.conf"}))
                << "a staging file was left behind";
        }
        const std::string users =
            checkOldOrNew(kUsers, oldUsers, session.newUsers(), Expect::Old);
        const std::string aliases =
            checkOldOrNew(kAliases, oldAliases, session.newAliases(), Expect::Old);
        tally("accountkeeper", full + " full", {{"users.conf", users}, {"aliases.conf", aliases}},
              saved);

        // Once there is room again, the same session saves what was typed.
        fs::remove(filler);
        EXPECT_TRUE(session.save());
        checkOldOrNew(kUsers, oldUsers, session.newUsers(), Expect::New);
        checkOldOrNew(kAliases, oldAliases, session.newAliases(), Expect::New);
    }
}

// Run with the folder bound read-only over seeded files (tools/sandbox --ro-bind).
TEST(AccountkeeperReadOnlyFolder, ASaveIntoAReadOnlyFolderFailsAndChangesNothing) {
    ASSERT_TRUE(inSandboxAsRoot());
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(paths::kConfigDir, &vfs), 0);
    ASSERT_TRUE(vfs.f_flag & ST_RDONLY) << "the folder is not mounted read-only";
    const FileState oldUsers = fileState(kUsers);
    const FileState oldAliases = fileState(kAliases);
    ASSERT_TRUE(oldUsers.exists && oldAliases.exists);

    Session session;
    ASSERT_EQ(session.alertTitle(), QString());
    ASSERT_FALSE(session.program.main.userList().isEmpty());
    session.edit();
    const QList<UserEntry> typedUsers = session.program.main.userList();
    const bool saved = session.save();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(session.program.window.isWindowModified());
    EXPECT_EQ(session.alertTitle(), kSaveError);
    const QString details = platform::testing::shownAlerts().last().details;
    EXPECT_TRUE(details.startsWith(QStringLiteral("users.conf could not be saved: ")))
        << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("(Read-only file system). No file was changed.")))
        << details.toStdString();
    EXPECT_EQ(session.program.main.userList(), typedUsers);
    const std::string users = checkOldOrNew(kUsers, oldUsers, session.newUsers(), Expect::Old);
    const std::string aliases =
        checkOldOrNew(kAliases, oldAliases, session.newAliases(), Expect::Old);
    tally("accountkeeper", "read-only folder", {{"users.conf", users}, {"aliases.conf", aliases}},
          saved);
    EXPECT_TRUE(ownTempFiles().empty());
}

} // namespace
} // namespace accountkeeper
