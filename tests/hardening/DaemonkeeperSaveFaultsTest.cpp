// Daemonkeeper's domains save under faults, in the sandbox with the real helper and tools:
// the helper or a tool killed at each run, odd targets, another user's /tmp, a full or
// read-only folder. The live file stays whole (old, or new with the owner and mode it had),
// a failed save says so and keeps the edited mark, and the list in memory is what was typed.
#include "MainController.h"
#include "MainWindow.h"
#include "SaveFaultSupport.h"

#include "AdminPaths.h"
#include "DomainFile.h"
#include "MessageBoxes.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <memory>

namespace daemonkeeper {
namespace {

using namespace hardening;
namespace paths = common::paths;

const std::string kDomains = paths::kDomainsConf;
const std::string kOutside = "/tmp/outside-file";
const std::string kOutsideDir = "/tmp/outside-folder";
const QString kAuthorizationError = QStringLiteral("Authorization Error");
const QString kSaveError = QStringLiteral("Save error");
const QString kReadError = QStringLiteral("Read error");
constexpr uid_t kOwner = 1234;
constexpr gid_t kGroup = 5678;
constexpr mode_t kMode = 0640;
constexpr int kManyDomains = 20000;
// The save's runs on an existing file: stat, install, mv.
constexpr int kSaveRuns = 3;
constexpr int kMoveRun = 2;
// The install runs no tool: the helper writes the staged file itself, so only killing the
// helper applies to it.
constexpr int kInstallRun = 1;
constexpr int kToolKillAttempts = 40;

std::string seedDomains(int count) {
    std::string text = "# Domains served by Tarnwick\n\n";
    for (int i = 0; i < count; ++i)
        text += "domain" + std::to_string(i) + ".example\n";
    return text;
}

// One program run on the faulty backend.
struct Session {
    Session()
        : backend(new FaultyBackend),
          runner(std::unique_ptr<common::PrivilegedBackend>(backend)),
          controller(window, runner) {
        platform::testing::clearShownAlerts();
        controller.awakeFromNib();
        controller.windowDidBecomeMain();
    }

    // What the user types: a new domain, and the first one deleted.
    void edit() {
        window.ui().domainfield->setText(QStringLiteral("typed.example"));
        controller.addPressed();
        if (controller.domainList().size() > 1)
            controller.deleteRow(0);
    }
    bool save() {
        platform::testing::clearShownAlerts();
        return controller.saveData();
    }
    QString alertTitle() const {
        const auto &alerts = platform::testing::shownAlerts();
        return alerts.isEmpty() ? QString() : alerts.last().title;
    }
    FileState newDomains(uid_t uid, gid_t gid, mode_t mode) const {
        return newFile(domainFileContents(controller.domainList()).toStdString(), uid, gid, mode);
    }

    FaultyBackend *backend; // owned by the runner
    common::PrivilegedRunner runner;
    MainWindow window;
    MainController controller;
};

class DaemonkeeperSaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(inSandboxAsRoot()) << "runs as root inside tools/sandbox";
        ASSERT_TRUE(onScratchMount(paths::kConfigDir));
        emptyFolder(paths::kConfigDir);
        emptyFolder("/tmp");
    }
    void seed(int domains) { writeFile(kDomains, seedDomains(domains), kMode, kOwner, kGroup); }
    void TearDown() override { EXPECT_TRUE(ownTempFiles().empty()); }
};

struct KillCase {
    Fault fault;
    int run;
    const char *name;
};

TEST_F(DaemonkeeperSaveFaults, KillsAtEachRunLeaveTheFileOldOrNewAndTheEditsInMemory) {
    std::vector<KillCase> cases;
    for (int run = 0; run < kSaveRuns; ++run) {
        cases.push_back({Fault::KillHelperBeforeRun, run, "helper killed before run"});
        cases.push_back({Fault::KillHelperAfterRun, run, "helper killed after run"});
        if (run != kInstallRun)
            cases.push_back({Fault::KillToolDuringRun, run, "tool killed during run"});
    }
    // A tool may end before the watcher sees it: then the save must simply succeed, and
    // the case is tried again until the kill lands.
    for (const KillCase &c : cases) {
        const std::string name = std::string(c.name) + " " + std::to_string(c.run);
        SCOPED_TRACE(name);
        bool landed = false;
        for (int attempt = 0; attempt < kToolKillAttempts && !landed; ++attempt) {
            seed(kManyDomains);
            const FileState old = fileState(kDomains);
            Session session;
            ASSERT_EQ(session.alertTitle(), QString());
            ASSERT_EQ(session.controller.domainList().size(), kManyDomains);
            session.edit();
            const QStringList typed = session.controller.domainList();

            session.backend->arm(c.fault, c.run);
            const bool saved = session.save();
            landed = session.backend->faultLanded();
            if (!landed && c.fault == Fault::KillToolDuringRun) {
                EXPECT_TRUE(saved);
                checkOldOrNew(kDomains, old, session.newDomains(kOwner, kGroup, kMode),
                              Expect::New);
                continue;
            }
            ASSERT_TRUE(landed);

            const bool completes = c.fault == Fault::KillHelperAfterRun && c.run == kMoveRun;
            EXPECT_EQ(saved, completes);
            EXPECT_EQ(session.window.isWindowModified(), !completes);
            EXPECT_EQ(session.alertTitle(), completes ? QString()
                                            : c.fault == Fault::KillToolDuringRun
                                                ? kSaveError
                                                : kAuthorizationError);
            EXPECT_EQ(session.controller.domainList(), typed);
            const Expect expect = completes ? Expect::New
                                  : c.fault == Fault::KillToolDuringRun && c.run == kMoveRun
                                      ? Expect::Either
                                      : Expect::Old;
            const std::string domains = checkOldOrNew(
                kDomains, old, session.newDomains(kOwner, kGroup, kMode), expect);
            tally("daemonkeeper", name + " (attempt " + std::to_string(attempt + 1) + ")",
                  {{"domains.conf", domains}}, saved);

            if (c.fault == Fault::KillToolDuringRun) {
                EXPECT_TRUE(session.save());
                EXPECT_FALSE(session.window.isWindowModified());
                checkOldOrNew(kDomains, old, session.newDomains(kOwner, kGroup, kMode),
                              Expect::New);
            }
        }
        EXPECT_TRUE(landed);
    }
}

struct TargetCase {
    const char *name;
    std::function<void()> arrange;
    bool loads;
    bool saves;
    std::string outside; // a file or folder outside that must stay untouched
};

TEST_F(DaemonkeeperSaveFaults, OddTargetsAreNeverWrittenThroughOrGivenAWrongMode) {
    const auto folderAt = [](const std::string &path) {
        fs::create_directory(path);
        writeFile(path + "/inside", "kept\n", 0600);
    };
    const std::vector<TargetCase> cases = {
        {"domains.conf is a folder", [&] { fs::remove(kDomains); folderAt(kDomains); }, false,
         false, ""},
        {"domains.conf links to a file outside",
         [&] {
             writeFile(kOutside, seedDomains(2), kMode, kOwner, kGroup);
             fs::remove(kDomains);
             fs::create_symlink(kOutside, kDomains);
         },
         true, true, kOutside},
        {"domains.conf links to a folder",
         [&] {
             folderAt(kOutsideDir);
             fs::remove(kDomains);
             fs::create_symlink(kOutsideDir, kDomains);
         },
         false, false, kOutsideDir + "/inside"},
        {"the staging name is a folder", [&] { folderAt(paths::kDomainsConfStaged); }, true,
         false, std::string(paths::kDomainsConfStaged) + "/inside"},
    };
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.name);
        emptyFolder(paths::kConfigDir);
        emptyFolder("/tmp");
        seed(3);
        c.arrange();
        const FileState old = fileState(kDomains);
        const FileState outsideBefore = fileState(c.outside);

        Session session;
        EXPECT_EQ(session.alertTitle(), c.loads ? QString() : kReadError);
        session.edit();
        const QStringList typed = session.controller.domainList();
        const bool saved = session.save();
        EXPECT_EQ(saved, c.saves);
        EXPECT_EQ(session.window.isWindowModified(), !c.saves);
        EXPECT_EQ(session.alertTitle(), c.saves ? QString() : kSaveError);
        EXPECT_EQ(session.controller.domainList(), typed);
        // A replaced link gets the owner and mode of the file it named, never the link's.
        const std::string domains =
            checkOldOrNew(kDomains, old, session.newDomains(kOwner, kGroup, kMode),
                          c.saves ? Expect::New : Expect::Old);
        if (!c.outside.empty()) {
            EXPECT_EQ(fileState(c.outside), outsideBefore);
        }
        tally("daemonkeeper", c.name, {{"domains.conf", domains}}, saved);
    }
}

TEST_F(DaemonkeeperSaveFaults, AnotherUsersTmpIsNeitherFollowedNorRead) {
    seed(3);
    const HostileTmp hostile({kDomains, paths::kConfigDir});
    const FileState old = fileState(kDomains);
    Session session;
    ASSERT_EQ(session.alertTitle(), QString());
    session.edit();
    const bool saved = session.save();
    EXPECT_TRUE(saved);
    const std::string domains =
        checkOldOrNew(kDomains, old, session.newDomains(kOwner, kGroup, kMode), Expect::New);
    EXPECT_EQ(readFile(kDomains).find("attacker"), std::string::npos);
    hostile.expectUntouched();
    tally("daemonkeeper",
          "tmp filled by another user (" + std::to_string(hostile.planted()) + " entries)",
          {{"domains.conf", domains}}, saved);
}

// Run with the folder and /tmp on small tmpfs mounts (tools/sandbox --small-tmpfs).
class DaemonkeeperFullFileSystem : public DaemonkeeperSaveFaults {
protected:
    void SetUp() override {
        DaemonkeeperSaveFaults::SetUp();
        ASSERT_LE(totalBytes(paths::kConfigDir), kSmall) << "the folder is not a small tmpfs";
        ASSERT_LE(totalBytes("/tmp"), kSmall) << "/tmp is not a small tmpfs";
    }
    static constexpr unsigned long long kSmall = 4ULL << 20;
};

TEST_F(DaemonkeeperFullFileSystem, AFullFolderOrTmpFailsTheSaveAndKeepsTheOldFile) {
    for (const std::string &full : {std::string(paths::kConfigDir), std::string("/tmp")}) {
        SCOPED_TRACE(full + " full");
        emptyFolder(paths::kConfigDir);
        emptyFolder("/tmp");
        seed(3);
        const FileState old = fileState(kDomains);
        Session session;
        ASSERT_EQ(session.alertTitle(), QString());
        session.edit();
        const std::string filler = full + "/filler";
        fillFileSystem(filler);
        ASSERT_LT(freeBytes(full), 4096U);

        const bool saved = session.save();
        EXPECT_FALSE(saved);
        EXPECT_TRUE(session.window.isWindowModified());
        EXPECT_EQ(session.alertTitle(), kSaveError);
        const std::string domains = checkOldOrNew(
            kDomains, old, session.newDomains(kOwner, kGroup, kMode), Expect::Old);
        tally("daemonkeeper", full + " full", {{"domains.conf", domains}}, saved);

        fs::remove(filler);
        EXPECT_TRUE(session.save());
        checkOldOrNew(kDomains, old, session.newDomains(kOwner, kGroup, kMode), Expect::New);
    }
}

// Run with the folder bound read-only over seeded files (tools/sandbox --ro-bind).
TEST(DaemonkeeperReadOnlyFolder, ASaveIntoAReadOnlyFolderFailsAndChangesNothing) {
    ASSERT_TRUE(inSandboxAsRoot());
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(paths::kConfigDir, &vfs), 0);
    ASSERT_TRUE(vfs.f_flag & ST_RDONLY) << "the folder is not mounted read-only";
    const FileState old = fileState(kDomains);
    ASSERT_TRUE(old.exists);

    Session session;
    ASSERT_EQ(session.alertTitle(), QString());
    ASSERT_FALSE(session.controller.domainList().isEmpty());
    session.edit();
    const QStringList typed = session.controller.domainList();
    const bool saved = session.save();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(session.window.isWindowModified());
    EXPECT_EQ(session.alertTitle(), kSaveError);
    EXPECT_EQ(session.controller.domainList(), typed);
    const std::string domains =
        checkOldOrNew(kDomains, old, session.newDomains(old.uid, old.gid, old.mode), Expect::Old);
    tally("daemonkeeper", "read-only folder", {{"domains.conf", domains}}, saved);
    EXPECT_TRUE(ownTempFiles().empty());
}

} // namespace
} // namespace daemonkeeper
