// Daemonkeeper's domains save under faults, in the sandbox with the real helper: the
// helper killed before or after the save's run, odd targets, another user's /tmp, a full or
// read-only folder. The live file stays whole (old, or new with the owner and mode it had),
// a failed save says so and keeps the edited mark, and the list in memory is what was typed.
#include "Program.h"
#include "SaveFaultSupport.h"

#include "AdminPaths.h"
#include "DomainFile.h"
#include "MessageBoxes.h"
#include "ui_MainWindow.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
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
// A save is one run: install, which the helper carries out itself (no tool to kill).
constexpr int kSaveRuns = 1;
// Where older versions staged the file: a fixed name anyone who could write the folder
// could plant something at.
const std::string kOldStaged = std::string(paths::kConfigDir) + "/.domains.conf.new";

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
          program(runner) {
        platform::testing::clearShownAlerts();
        program.main.windowDidBecomeMain();
    }

    // What the user types: a new domain, and the first one deleted.
    void edit() {
        program.window.ui().domainfield->setText(QStringLiteral("typed.example"));
        program.main.addPressed();
        if (program.main.domainList().size() > 1)
            program.main.deleteRow(0);
    }
    bool save() {
        platform::testing::clearShownAlerts();
        return program.main.saveData();
    }
    QString alertTitle() const {
        const auto &alerts = platform::testing::shownAlerts();
        return alerts.isEmpty() ? QString() : alerts.last().title;
    }
    FileState newDomains(uid_t uid, gid_t gid, mode_t mode) const {
        return newFile(domainFileContents(program.main.domainList()).toStdString(), uid, gid, mode);
    }

    FaultyBackend *backend; // owned by the runner
    common::PrivilegedRunner runner;
    Program program;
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
    }
    for (const KillCase &c : cases) {
        const std::string name = std::string(c.name) + " " + std::to_string(c.run);
        SCOPED_TRACE(name);
        seed(kManyDomains);
        const FileState old = fileState(kDomains);
        Session session;
        ASSERT_EQ(session.alertTitle(), QString());
        ASSERT_EQ(session.program.main.domainList().size(), kManyDomains);
        session.edit();
        const QStringList typed = session.program.main.domainList();

        session.backend->arm(c.fault, c.run);
        const bool saved = session.save();
        ASSERT_TRUE(session.backend->faultLanded());

        const bool completes = c.fault == Fault::KillHelperAfterRun && c.run == kSaveRuns - 1;
        EXPECT_EQ(saved, completes);
        EXPECT_EQ(session.program.window.isWindowModified(), !completes);
        EXPECT_EQ(session.alertTitle(), completes ? QString() : kAuthorizationError);
        EXPECT_EQ(session.program.main.domainList(), typed);
        const std::string domains =
            checkOldOrNew(kDomains, old, session.newDomains(kOwner, kGroup, kMode),
                          completes ? Expect::New : Expect::Old);
        tally("daemonkeeper", name, {{"domains.conf", domains}}, saved);
    }
}

struct TargetCase {
    const char *name;
    std::function<void()> arrange;
    bool loads;
    bool saves;
    std::string outside; // a file or folder outside that must stay untouched
    std::string planted = {}; // an entry planted in the folder that must stay as it is
    std::function<void()> afterLoad = {}; // what changes between the load and the save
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
        // The old fixed staging name: what is planted there is neither used nor followed,
        // and does not stand in the save's way.
        {"the old staging name links to a file outside",
         [&] {
             writeFile(kOutside, seedDomains(2), 0644, kOwner, kGroup);
             fs::create_symlink(kOutside, kOldStaged);
         },
         true, true, kOutside, kOldStaged},
        {"the old staging name is a folder", [&] { folderAt(kOldStaged); }, true, true,
         kOldStaged + "/inside", kOldStaged},
        // The helper finds a folder where the file it replaces should be: left as it is.
        {"domains.conf becomes a folder after the load", [] {}, true, false,
         kDomains + "/inside", "", [&] { fs::remove(kDomains); folderAt(kDomains); }},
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
        const QStringList typed = session.program.main.domainList();
        if (c.afterLoad)
            c.afterLoad();
        const FileState old = fileState(kDomains);
        const FileState outsideBefore = fileState(c.outside);
        const FileState plantedBefore = fileState(c.planted);

        const bool saved = session.save();
        EXPECT_EQ(saved, c.saves);
        EXPECT_EQ(session.program.window.isWindowModified(), !c.saves);
        EXPECT_EQ(session.alertTitle(), c.saves ? QString() : kSaveError);
        EXPECT_EQ(session.program.main.domainList(), typed);
        // A replaced link gets the owner and mode of the file it named, never the link's.
        const std::string domains =
            checkOldOrNew(kDomains, old, session.newDomains(kOwner, kGroup, kMode),
                          c.saves ? Expect::New : Expect::Old);
        if (!c.outside.empty()) {
            EXPECT_EQ(fileState(c.outside), outsideBefore);
        }
        if (!c.planted.empty()) {
            EXPECT_EQ(fileState(c.planted), plantedBefore);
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
        EXPECT_TRUE(session.program.window.isWindowModified());
        EXPECT_EQ(session.alertTitle(), kSaveError);
        // The sheet's details say what the system said: for the folder, in the helper's
        // words, then the command and how it ended.
        const QString details = platform::testing::shownAlerts().last().details;
        if (full == "/tmp") {
            EXPECT_EQ(details, QStringLiteral("Folder: /tmp\nReason: No space left on device"));
        } else {
            EXPECT_TRUE(details.startsWith(QStringLiteral("domains.conf could not be saved: ")))
                << details.toStdString();
            EXPECT_TRUE(details.contains(
                QStringLiteral("(No space left on device). No file was changed.\n\n"
                               "Command: /usr/bin/install -T ")))
                << details.toStdString();
            EXPECT_TRUE(details.endsWith(QStringLiteral(" /usr/local/etc/tarnwick/domains.conf\n"
                                                        "Exit status: 1")))
                << details.toStdString();
            std::vector<std::string> left;
            for (const auto &entry : fs::directory_iterator(paths::kConfigDir))
                left.push_back(entry.path().filename().string());
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, (std::vector<std::string>{"domains.conf", "filler"}))
                << "a staging file was left behind";
        }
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
    ASSERT_FALSE(session.program.main.domainList().isEmpty());
    session.edit();
    const QStringList typed = session.program.main.domainList();
    const bool saved = session.save();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(session.program.window.isWindowModified());
    EXPECT_EQ(session.alertTitle(), kSaveError);
    const QString details = platform::testing::shownAlerts().last().details;
    EXPECT_TRUE(details.startsWith(QStringLiteral("domains.conf could not be saved: ")))
        << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("(Read-only file system). No file was changed.")))
        << details.toStdString();
    EXPECT_EQ(session.program.main.domainList(), typed);
    const std::string domains =
        checkOldOrNew(kDomains, old, session.newDomains(old.uid, old.gid, old.mode), Expect::Old);
    tally("daemonkeeper", "read-only folder", {{"domains.conf", domains}}, saved);
    EXPECT_TRUE(ownTempFiles().empty());
}

} // namespace
} // namespace daemonkeeper
