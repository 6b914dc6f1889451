// The programs' saves under faults, in the sandbox with the real helper and tools, one typed
// test for Accountkeeper's users and aliases files and Daemonkeeper's domains file: the helper
// or a tool killed at each run, odd targets, another user's /tmp, a full or read-only folder.
// Each live file stays whole (old, or new with the owner and mode the save gives it), a
// failed save says so and keeps the edited mark, and the lists in memory are what was typed.
#include "SaveFaultSupport.h"

#include "AdminPaths.h"
#include "DomainFile.h"
#include "MessageBoxes.h"
#include "UserFiles.h"
// Both programs' headers are named alike: each is included by its folder.
#include "Accountkeeper/Program.h"
#include "Daemonkeeper/Program.h"
#include "daemonkeeper/ui_MainWindow.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace {

using namespace hardening;
namespace paths = common::paths;

const std::string kOutside = "/tmp/outside-file";
const std::string kOutsideDir = "/tmp/outside-folder";
const QString kAuthorizationError = QStringLiteral("Authorization Error");
// Enough data that a tool copying it is still running when the watcher looks.
constexpr int kManyEntries = 20000;
constexpr int kToolKillAttempts = 40;
constexpr uid_t kOtherUser = 1234;
constexpr gid_t kOtherGroup = 5678;

// Where older versions staged a file: a fixed name beside it that anyone who could write the
// folder could plant something at.
std::string oldStagingName(const std::string &live) {
    const std::size_t slash = live.rfind('/');
    return live.substr(0, slash + 1) + "." + live.substr(slash + 1) + ".new";
}

// The file a path names now, following a link: what the helper keeps of a live file.
FileState followed(const std::string &path) {
    FileState state;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return state;
    state.exists = true;
    state.type = st.st_mode & S_IFMT;
    state.uid = st.st_uid;
    state.gid = st.st_gid;
    state.mode = st.st_mode & 07777;
    return state;
}

// Accountkeeper: both account files, replaced in one run of the helper as root's, mode 700,
// then their owner and mode set again.
struct AccountkeeperSaves {
    using Program = accountkeeper::Program;
    static constexpr char kName[] = "accountkeeper";
    static inline const std::vector<std::string> kFiles{paths::kUsersConf, paths::kAliasesConf};
    static inline const QString kSaveError = QStringLiteral("Save Error");
    static inline const QString kReadError = QStringLiteral("Read Error");
    // install (both files replaced by the helper), chown, chmod.
    static constexpr int kSaveRuns = 3;
    static constexpr char kInstallCommand[] = "Command: /usr/bin/install -T -o root -m 700 ";

    static void seed(int count) {
        std::string users = "# User data created by Tarnwick Accountkeeper\n";
        std::string aliases = "# Alias data created by Tarnwick Accountkeeper\n";
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            users += "user" + n + " pass word " + n + "\n";
            aliases += "a" + n + " user" + n + "\nb" + n + " user" + n + "\n";
        }
        writeFile(paths::kUsersConf, users, 0700);
        writeFile(paths::kAliasesConf, aliases, 0700);
    }
    // Another user's file.
    static void writeOutside(const std::string &path) {
        writeFile(path, "outsider pw\n", 0644, kOtherUser, kOtherUser);
    }
    // What the user types: a new user with aliases and a changed password.
    static void edit(Program &program) {
        program.main.addNewUser(
            accountkeeper::UserEntry{QStringLiteral("typed"),
                                     QStringLiteral("typed pw"),
                                     {QStringLiteral("t1"), QStringLiteral("t2")}});
        if (!program.main.userList().isEmpty()) {
            accountkeeper::UserEntry first = program.main.userList().first();
            first.password = QStringLiteral("changed");
            program.main.updateUser(first);
        }
    }
    static bool save(Program &program) { return program.main.saveData(nullptr); }
    static auto typed(const Program &program) {
        return std::pair{program.main.userList(), program.main.aliasTable()};
    }
    static qsizetype entries(const Program &program) { return program.main.userList().size(); }
    // The files a save of the lists in memory puts in place: root's, mode 700.
    static std::vector<FileState> newFiles(const Program &program, const std::vector<FileState> &) {
        return {
            newFile(accountkeeper::usersText(program.main.userList()).toStdString(), 0, 0, 0700),
            newFile(accountkeeper::aliasesText(program.main.aliasTable()).toStdString(), 0, 0,
                    0700)};
    }
};

// Daemonkeeper: the domains file, replaced in one run of the helper, which keeps the owner,
// group and mode of the file the live name gives (root's, 644, for a new one).
struct DaemonkeeperSaves {
    using Program = daemonkeeper::Program;
    static constexpr char kName[] = "daemonkeeper";
    static inline const std::vector<std::string> kFiles{paths::kDomainsConf};
    static inline const QString kSaveError = QStringLiteral("Save error");
    static inline const QString kReadError = QStringLiteral("Read error");
    // install, which the helper carries out itself (no tool to kill).
    static constexpr int kSaveRuns = 1;
    static constexpr char kInstallCommand[] = "Command: /usr/bin/install -T ";
    static constexpr mode_t kMode = 0640;

    static std::string domains(int count) {
        std::string text = "# Domains served by Tarnwick\n\n";
        for (int i = 0; i < count; ++i)
            text += "domain" + std::to_string(i) + ".example\n";
        return text;
    }
    static void seed(int count) {
        writeFile(paths::kDomainsConf, domains(count), kMode, kOtherUser, kOtherGroup);
    }
    // A domains file of another user's, as a link may name one.
    static void writeOutside(const std::string &path) {
        writeFile(path, domains(2), kMode, kOtherUser, kOtherGroup);
    }
    // What the user types: a new domain, and the first one deleted.
    static void edit(Program &program) {
        program.window.ui().domainfield->setText(QStringLiteral("typed.example"));
        program.main.addPressed();
        if (program.main.domainList().size() > 1)
            program.main.deleteRow(0);
    }
    static bool save(Program &program) { return program.main.saveData(); }
    static QStringList typed(const Program &program) { return program.main.domainList(); }
    static qsizetype entries(const Program &program) { return program.main.domainList().size(); }
    // The file a save of the list in memory puts in place: with the owner, group and mode
    // of the file the live name gave before the save, never a link's own.
    static std::vector<FileState> newFiles(const Program &program,
                                           const std::vector<FileState> &before) {
        const FileState &live = before.front();
        return {newFile(daemonkeeper::domainFileContents(program.main.domainList()).toStdString(),
                        live.uid, live.gid, live.mode)};
    }
};

// One program run on the faulty backend.
template <typename Saves> struct Session {
    Session()
        : backend(new FaultyBackend)
        , runner(std::unique_ptr<common::PrivilegedBackend>(backend))
        , program(runner) {
        platform::testing::clearShownAlerts();
        program.window.show();
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&program.window, &activate);
    }

    void edit() { Saves::edit(program); }
    bool save() {
        platform::testing::clearShownAlerts();
        return Saves::save(program);
    }
    QString alertTitle() const {
        const auto &alerts = platform::testing::shownAlerts();
        return alerts.isEmpty() ? QString() : alerts.last().title;
    }
    bool edited() const { return program.window.isWindowModified(); }
    // The live files a save of what is in memory now puts in place, after the files as the
    // live names gave them then.
    std::vector<FileState> newFiles(const std::vector<FileState> &before) const {
        return Saves::newFiles(program, before);
    }

    FaultyBackend *backend; // owned by the runner
    common::PrivilegedRunner runner;
    typename Saves::Program program;
};

// The live files' states now (not following links), and as their names give them.
std::vector<FileState> statesOf(const std::vector<std::string> &files) {
    std::vector<FileState> states;
    for (const std::string &file : files)
        states.push_back(fileState(file));
    return states;
}
std::vector<FileState> followedStatesOf(const std::vector<std::string> &files) {
    std::vector<FileState> states;
    for (const std::string &file : files)
        states.push_back(followed(file));
    return states;
}

// Checks each live file against its old and new state; the tally's pairs.
std::vector<std::pair<std::string, std::string>>
checkFiles(const std::vector<std::string> &files, const std::vector<FileState> &old,
           const std::vector<FileState> &expectedNew, Expect expect) {
    std::vector<std::pair<std::string, std::string>> tallied;
    for (std::size_t i = 0; i < files.size(); ++i)
        tallied.emplace_back(files[i].substr(files[i].rfind('/') + 1),
                             checkOldOrNew(files[i], old[i], expectedNew[i], expect));
    return tallied;
}

template <typename Saves> class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(inSandboxAsRoot()) << "runs as root inside tools/sandbox";
        ASSERT_TRUE(onScratchMount(paths::kConfigDir));
        emptyFolder(paths::kConfigDir);
        emptyFolder("/tmp");
    }
    void TearDown() override { EXPECT_TRUE(ownTempFiles().empty()); }
};

struct ProgramNames {
    template <typename Saves> static std::string GetName(int) {
        return std::is_same_v<Saves, AccountkeeperSaves> ? "Accountkeeper" : "Daemonkeeper";
    }
};
using Programs = ::testing::Types<AccountkeeperSaves, DaemonkeeperSaves>;
TYPED_TEST_SUITE(SaveFaults, Programs, ProgramNames);

struct KillCase {
    Fault fault;
    int run;
    const char *name;
};

// The replacement is each save's first run; after a kill, the live files are new exactly
// when the replacement ran to the end.
constexpr int kReplaceRun = 0;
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

TYPED_TEST(SaveFaults, KillsAtEachRunLeaveEachFileOldOrNewAndTheEditsInMemory) {
    using Saves = TypeParam;
    std::vector<KillCase> cases;
    for (int run = 0; run < Saves::kSaveRuns; ++run) {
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
            Saves::seed(kManyEntries);
            const std::vector<FileState> old = statesOf(Saves::kFiles);
            Session<Saves> session;
            ASSERT_EQ(session.alertTitle(), QString());
            ASSERT_EQ(Saves::entries(session.program), kManyEntries);
            session.edit();
            const auto typed = Saves::typed(session.program);
            const std::vector<FileState> expectedNew = session.newFiles(old);

            session.backend->arm(c.fault, c.run);
            const bool saved = session.save();
            landed = session.backend->faultLanded();
            if (!landed && c.fault == Fault::KillToolDuringRun) {
                EXPECT_TRUE(saved);
                checkFiles(Saves::kFiles, old, expectedNew, Expect::New);
                continue;
            }
            ASSERT_TRUE(landed);

            const bool completes =
                c.fault == Fault::KillHelperAfterRun && c.run == Saves::kSaveRuns - 1;
            EXPECT_EQ(saved, completes);
            EXPECT_EQ(session.edited(), !completes);
            EXPECT_EQ(session.alertTitle(), completes ? QString()
                                            : c.fault == Fault::KillToolDuringRun
                                                ? Saves::kSaveError
                                                : kAuthorizationError);
            EXPECT_EQ(Saves::typed(session.program), typed);
            const auto files =
                checkFiles(Saves::kFiles, old, expectedNew, expectFor(c.fault, c.run));
            tally(Saves::kName, name + " (attempt " + std::to_string(attempt + 1) + ")", files,
                  saved);

            // A tool's death leaves the session: saving again puts the files in place.
            if (c.fault == Fault::KillToolDuringRun) {
                EXPECT_TRUE(session.save());
                EXPECT_FALSE(session.edited());
                checkFiles(Saves::kFiles, old, expectedNew, Expect::New);
            }
        }
        EXPECT_TRUE(landed);
    }
}

struct TargetCase {
    std::string name;
    std::function<void()> arrange;
    bool loads;                           // the files can be read
    bool saves;                           // the save can succeed
    std::string outside;                  // a file or folder outside that must stay untouched
    std::string planted = {};             // an entry planted in the folder that must stay as it is
    std::function<void()> afterLoad = {}; // what changes between the load and the save
};

void folderAt(const std::string &path) {
    fs::create_directory(path);
    writeFile(path + "/inside", "kept\n", 0600);
}

// A live file that is a folder or a link to one, a link to another user's file, entries
// planted at the old fixed staging names, a live file that becomes a folder after the load.
template <typename Saves> std::vector<TargetCase> oddTargets() {
    const std::string &first = Saves::kFiles.front();
    const std::string &last = Saves::kFiles.back();
    const auto name = [](const std::string &path) { return path.substr(path.rfind('/') + 1); };
    std::vector<TargetCase> cases;
    for (const std::string &file : Saves::kFiles) {
        cases.push_back({name(file) + " is a folder",
                         [file] {
                             fs::remove(file);
                             folderAt(file);
                         },
                         false, false, ""});
        cases.push_back({name(file) + " links to a folder",
                         [file] {
                             folderAt(kOutsideDir);
                             fs::remove(file);
                             fs::create_symlink(kOutsideDir, file);
                         },
                         false, false, kOutsideDir + "/inside"});
    }
    // Written through the link never; the file the link names keeps its content.
    cases.push_back({name(first) + " links to a file outside",
                     [first] {
                         Saves::writeOutside(kOutside);
                         fs::remove(first);
                         fs::create_symlink(kOutside, first);
                     },
                     true, true, kOutside});
    // The old fixed staging names: what is planted there is neither used nor followed, and
    // does not stand in the save's way.
    cases.push_back({"the old staging name links to a file outside",
                     [first] {
                         Saves::writeOutside(kOutside);
                         fs::create_symlink(kOutside, oldStagingName(first));
                     },
                     true, true, kOutside, oldStagingName(first)});
    cases.push_back({"the old staging name is a folder", [last] { folderAt(oldStagingName(last)); },
                     true, true, oldStagingName(last) + "/inside", oldStagingName(last)});
    // The helper finds a folder where it would put the first file: no file changes.
    cases.push_back({name(first) + " becomes a folder after the load", [] {}, true, false,
                     first + "/inside", "",
                     [first] {
                         fs::remove(first);
                         folderAt(first);
                     }});
    return cases;
}

TYPED_TEST(SaveFaults, OddTargetsAreNeverWrittenThroughOrGivenAWrongOwnerModeOrAPartialList) {
    using Saves = TypeParam;
    for (const TargetCase &c : oddTargets<Saves>()) {
        SCOPED_TRACE(c.name);
        emptyFolder(paths::kConfigDir);
        emptyFolder("/tmp");
        Saves::seed(3);
        c.arrange();
        Session<Saves> session;
        EXPECT_EQ(session.alertTitle(), c.loads ? QString() : Saves::kReadError);
        session.edit();
        const auto typed = Saves::typed(session.program);
        if (c.afterLoad)
            c.afterLoad();
        const std::vector<FileState> old = statesOf(Saves::kFiles);
        const std::vector<FileState> expectedNew =
            session.newFiles(followedStatesOf(Saves::kFiles));
        const FileState outsideBefore = fileState(c.outside);
        const FileState plantedBefore = fileState(c.planted);

        const bool saved = session.save();
        EXPECT_EQ(saved, c.saves);
        EXPECT_EQ(session.edited(), !c.saves);
        EXPECT_EQ(session.alertTitle(), c.saves ? QString() : Saves::kSaveError);
        EXPECT_EQ(Saves::typed(session.program), typed);
        const auto files =
            checkFiles(Saves::kFiles, old, expectedNew, c.saves ? Expect::New : Expect::Old);
        if (!c.outside.empty()) {
            EXPECT_EQ(fileState(c.outside), outsideBefore);
        }
        if (!c.planted.empty()) {
            EXPECT_EQ(fileState(c.planted), plantedBefore);
        }
        tally(Saves::kName, c.name, files, saved);
    }
}

TYPED_TEST(SaveFaults, AnotherUsersTmpIsNeitherFollowedNorRead) {
    using Saves = TypeParam;
    Saves::seed(3);
    Saves::writeOutside(kOutside);
    std::vector<std::string> targets = Saves::kFiles;
    targets.insert(targets.end(), {kOutside, paths::kConfigDir});
    const HostileTmp hostile(targets);
    const std::vector<FileState> old = statesOf(Saves::kFiles);
    Session<Saves> session;
    ASSERT_EQ(session.alertTitle(), QString());
    session.edit();
    const bool saved = session.save();
    EXPECT_TRUE(saved);
    const auto files = checkFiles(Saves::kFiles, old, session.newFiles(old), Expect::New);
    EXPECT_EQ(readFile(Saves::kFiles.front()).find("attacker"), std::string::npos);
    hostile.expectUntouched();
    tally(Saves::kName,
          "tmp filled by another user (" + std::to_string(hostile.planted()) + " entries)", files,
          saved);
}

// Run with the folder and /tmp on small tmpfs mounts (tools/sandbox --small-tmpfs).
template <typename Saves> class SaveFaultsFullFileSystem : public SaveFaults<Saves> {
protected:
    void SetUp() override {
        SaveFaults<Saves>::SetUp();
        ASSERT_LE(totalBytes(paths::kConfigDir), kSmall) << "the folder is not a small tmpfs";
        ASSERT_LE(totalBytes("/tmp"), kSmall) << "/tmp is not a small tmpfs";
    }
    static constexpr unsigned long long kSmall = 4ULL << 20;
};
TYPED_TEST_SUITE(SaveFaultsFullFileSystem, Programs, ProgramNames);

TYPED_TEST(SaveFaultsFullFileSystem, AFullFolderOrTmpFailsTheSaveAndKeepsTheOldFiles) {
    using Saves = TypeParam;
    const std::string &first = Saves::kFiles.front();
    const std::string firstName = first.substr(first.rfind('/') + 1);
    for (const std::string &full : {std::string(paths::kConfigDir), std::string("/tmp")}) {
        SCOPED_TRACE(full + " full");
        emptyFolder(paths::kConfigDir);
        emptyFolder("/tmp");
        Saves::seed(3);
        const std::vector<FileState> old = statesOf(Saves::kFiles);
        Session<Saves> session;
        ASSERT_EQ(session.alertTitle(), QString());
        session.edit();
        const std::string filler = full + "/filler";
        fillFileSystem(filler);
        ASSERT_LT(freeBytes(full), 4096U);

        const bool saved = session.save();
        EXPECT_FALSE(saved);
        EXPECT_TRUE(session.edited());
        EXPECT_EQ(session.alertTitle(), Saves::kSaveError);
        // The sheet's details say what the system said: for the folder, in the helper's
        // words, then the command and how it ended.
        const QString details = platform::testing::shownAlerts().last().details;
        if (full == "/tmp") {
            EXPECT_EQ(details, QStringLiteral("Folder: /tmp\nReason: No space left on device"));
        } else {
            EXPECT_TRUE(details.startsWith(QString::fromStdString(firstName) +
                                           QStringLiteral(" could not be saved: ")))
                << details.toStdString();
            EXPECT_TRUE(details.contains(
                QStringLiteral("(No space left on device). No file was changed.\n\n") +
                QLatin1String(Saves::kInstallCommand)))
                << details.toStdString();
            EXPECT_TRUE(details.endsWith(QStringLiteral(" ") +
                                         QString::fromStdString(Saves::kFiles.back()) +
                                         QStringLiteral("\nExit status: 1")))
                << details.toStdString();
            std::vector<std::string> expected{"filler"};
            for (const std::string &file : Saves::kFiles)
                expected.push_back(file.substr(file.rfind('/') + 1));
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(testsupport::folderEntries(paths::kConfigDir), expected)
                << "a staging file was left behind";
        }
        const std::vector<FileState> expectedNew = session.newFiles(old);
        const auto files = checkFiles(Saves::kFiles, old, expectedNew, Expect::Old);
        tally(Saves::kName, full + " full", files, saved);

        // Once there is room again, the same session saves what was typed.
        fs::remove(filler);
        EXPECT_TRUE(session.save());
        checkFiles(Saves::kFiles, old, expectedNew, Expect::New);
    }
}

// Run with the folder bound read-only over seeded files (tools/sandbox --ro-bind).
template <typename Saves> class SaveFaultsReadOnlyFolder : public ::testing::Test {};
TYPED_TEST_SUITE(SaveFaultsReadOnlyFolder, Programs, ProgramNames);

TYPED_TEST(SaveFaultsReadOnlyFolder, ASaveIntoAReadOnlyFolderFailsAndChangesNothing) {
    using Saves = TypeParam;
    ASSERT_TRUE(inSandboxAsRoot());
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(paths::kConfigDir, &vfs), 0);
    ASSERT_TRUE(vfs.f_flag & ST_RDONLY) << "the folder is not mounted read-only";
    const std::vector<FileState> old = statesOf(Saves::kFiles);
    for (const FileState &file : old)
        ASSERT_TRUE(file.exists);

    Session<Saves> session;
    ASSERT_EQ(session.alertTitle(), QString());
    ASSERT_GT(Saves::entries(session.program), 0);
    session.edit();
    const auto typed = Saves::typed(session.program);
    const bool saved = session.save();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(session.edited());
    EXPECT_EQ(session.alertTitle(), Saves::kSaveError);
    const QString details = platform::testing::shownAlerts().last().details;
    const std::string &first = Saves::kFiles.front();
    EXPECT_TRUE(details.startsWith(QString::fromStdString(first.substr(first.rfind('/') + 1)) +
                                   QStringLiteral(" could not be saved: ")))
        << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("(Read-only file system). No file was changed.")))
        << details.toStdString();
    EXPECT_EQ(Saves::typed(session.program), typed);
    const auto files = checkFiles(Saves::kFiles, old, session.newFiles(old), Expect::Old);
    tally(Saves::kName, "read-only folder", files, saved);
    EXPECT_TRUE(ownTempFiles().empty());
}

} // namespace
