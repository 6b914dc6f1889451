// Fault injection around the real root helper for the save tests in the sandbox: a
// backend that kills the helper or the running tool at a chosen run, the state of a live
// file, the old-or-new check, and a /tmp filled by another user.
#pragma once

#include "FileSupport.h"
#include "HelperBackend.h"
#include "PrivilegedRunner.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hardening {

namespace fs = std::filesystem;
using testsupport::inSandboxAsRoot;
using testsupport::onScratchMount;
using testsupport::ownTempFiles;
using testsupport::readFile;
using testsupport::writeFile;

enum class Fault {
    None,
    KillHelperBeforeRun, // the helper dies while it waits for run N
    KillHelperAfterRun,  // the helper dies right after it answered run N
    KillToolDuringRun,   // the tool of run N is killed while it runs
};

// The first child of `parent` (found in /proc), or -1.
inline pid_t childOf(pid_t parent) {
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return -1;
    pid_t found = -1;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) {
            found = static_cast<pid_t>(pid);
            break;
        }
    }
    ::closedir(proc);
    return found;
}

// The real helper session (started directly: the tests run as root), with one fault at
// the armed run.
class FaultyBackend : public common::PrivilegedBackend {
public:
    FaultyBackend() = default;

    // Counts runs from now on; the fault hits run `run` (0 is the next one).
    void arm(Fault fault, int run) {
        m_fault = fault;
        m_at = run;
        m_runs = 0;
        m_armed = true;
    }
    // Runs seen since arm(), and whether the fault was dealt.
    int runsSinceArmed() const { return m_runs; }
    bool faultLanded() const { return m_landed; }

    bool authorize() override { return m_real.authorize(); }
    QString authorizationFailure() const override { return m_real.authorizationFailure(); }

    common::RunResult run(const QString &tool, const QStringList &arguments,
                          bool wantOutput) override {
        const bool here = m_armed && m_runs++ == m_at;
        if (here && m_fault == Fault::KillHelperBeforeRun)
            killHelper();
        common::RunResult outcome;
        if (here && m_fault == Fault::KillToolDuringRun) {
            // The watcher kills the helper's child the moment it shows up.
            // The kill landed only when the tool's own end says so: a tool that ended first
            // may still be seen, as a zombie, and "killed" without effect.
            std::atomic<bool> done{false};
            const pid_t helper = m_real.sessionPid();
            std::thread watcher([&] {
                while (!done.load()) {
                    if (const pid_t child = childOf(helper); child > 0) {
                        ::kill(child, SIGKILL);
                        return;
                    }
                }
            });
            outcome = m_real.run(tool, arguments, wantOutput);
            done = true;
            watcher.join();
            m_landed = outcome.started() && outcome.exitStatus == kKilledExit;
        } else {
            outcome = m_real.run(tool, arguments, wantOutput);
        }
        if (here && m_fault == Fault::KillHelperAfterRun)
            killHelper();
        return outcome;
    }

private:
    static constexpr int kKilledExit = 128 + SIGKILL;

    void killHelper() { m_landed = ::kill(m_real.sessionPid(), SIGKILL) == 0; }

    common::HelperBackend m_real;
    Fault m_fault = Fault::None;
    int m_at = -1;
    int m_runs = 0;
    bool m_armed = false;
    bool m_landed = false;
};

// What a path is now: type, owner, group, mode and content (not following a link).
struct FileState {
    bool exists = false;
    mode_t type = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    std::string content; // a file's bytes, or a link's target
    bool operator==(const FileState &) const = default;
};

inline FileState fileState(const std::string &path) {
    FileState state;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return state;
    state.exists = true;
    state.type = st.st_mode & S_IFMT;
    state.uid = st.st_uid;
    state.gid = st.st_gid;
    state.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode))
        state.content = readFile(path);
    else if (S_ISLNK(st.st_mode))
        state.content = fs::read_symlink(path).string();
    return state;
}

inline std::ostream &operator<<(std::ostream &out, const FileState &s) {
    return out << (s.exists ? "" : "absent ") << std::oct << s.type << ' ' << s.mode << std::dec
               << ' ' << s.uid << ':' << s.gid << " \"" << s.content.substr(0, 80) << "\" ("
               << s.content.size() << " bytes)";
}

enum class Expect { Old, New, Either };

// Checks that the live file is whole: exactly its old state, or a regular file with the
// new content, owner and mode. Returns "old" or "new" for the tally, "bad" otherwise.
inline std::string checkOldOrNew(const std::string &path, const FileState &old,
                                 const FileState &expectedNew, Expect expect) {
    const FileState now = fileState(path);
    const bool isOld = now == old;
    const bool isNew = now == expectedNew;
    if (expect == Expect::Old)
        EXPECT_TRUE(isOld) << path << " is " << now << ", was " << old;
    else if (expect == Expect::New)
        EXPECT_TRUE(isNew) << path << " is " << now << ", should be " << expectedNew;
    else
        EXPECT_TRUE(isOld || isNew)
            << path << " is " << now << ", neither old " << old << " nor new " << expectedNew;
    return isOld ? "old" : isNew ? "new" : "bad";
}

// The regular file a save is expected to leave.
inline FileState newFile(const std::string &content, uid_t uid, gid_t gid, mode_t mode) {
    return FileState{true, S_IFREG, uid, gid, mode, content};
}

// Removes every entry of a folder, keeping the folder.
inline void emptyFolder(const std::string &dir) {
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(dir, ignored))
        fs::remove_all(entry.path(), ignored);
}

// Fills the file system of `dir` with one file until it is full.
inline void fillFileSystem(const std::string &filler) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << filler;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const std::string byte(1, 'f');
    while (::write(fd, byte.data(), 1) > 0) {
    }
    ::close(fd);
}

inline unsigned long long freeBytes(const std::string &dir) {
    struct statvfs vfs {};
    ::statvfs(dir.c_str(), &vfs);
    return static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
}

inline unsigned long long totalBytes(const std::string &dir) {
    struct statvfs vfs {};
    ::statvfs(dir.c_str(), &vfs);
    return static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize;
}

// Another local user's /tmp: files and links at the fixed names the old save sequences
// used and at many names of our temporary files' shape, all pointing at or holding bait.
class HostileTmp {
public:
    static constexpr uid_t kAttacker = 1234;

    explicit HostileTmp(const std::vector<std::string> &linkTargets, int randomNames = 3000) {
        writeFile(kBait, "attacker bait\n", 0666, kAttacker, kAttacker);
        std::vector<std::string> targets = linkTargets;
        targets.push_back(kBait);
        for (const char *name : kOldFixedNames)
            plant(name, targets[m_planted.size() % targets.size()]);
        std::mt19937 random(7);
        static constexpr char kAlphabet[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::uniform_int_distribution<int> letter(0, sizeof kAlphabet - 2);
        std::uniform_int_distribution<int> length(6, 32);
        for (int i = 0; i < randomNames; ++i) {
            std::string name = "/tmp/tarnwick-";
            for (int n = length(random); n > 0; --n)
                name += kAlphabet[letter(random)];
            plant(name, targets[m_planted.size() % targets.size()]);
        }
        for (const std::string &path : m_planted)
            m_before.push_back(fileState(path));
        m_baitBefore = fileState(kBait);
    }

    // Every planted entry and the bait are as the attacker left them.
    void expectUntouched() const {
        int changed = 0;
        for (std::size_t i = 0; i < m_planted.size(); ++i)
            if (!(fileState(m_planted[i]) == m_before[i]) && ++changed <= 3)
                ADD_FAILURE() << m_planted[i] << " changed: " << fileState(m_planted[i]);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(fileState(kBait), m_baitBefore);
    }
    std::size_t planted() const { return m_planted.size(); }

    static constexpr char kBait[] = "/tmp/attacker-bait";

private:
    // Odd entries are links to a target, even ones files of the attacker's.
    void plant(const std::string &path, const std::string &target) {
        if (fs::exists(fs::symlink_status(path)))
            return;
        if (m_planted.size() % 2 == 1) {
            fs::create_symlink(target, path);
            ASSERT_EQ(::lchown(path.c_str(), kAttacker, kAttacker), 0);
        } else {
            writeFile(path, "attacker line\nroot injected\n", 0666, kAttacker, kAttacker);
        }
        m_planted.push_back(path);
    }

    static constexpr const char *kOldFixedNames[] = {
        "/tmp/hoifsdhfohlkw",     "/tmp/hjoiasodfhois",    "/tmp/jwfeoijeeewdfs",
        "/tmp/tarnwick-",         "/tmp/tarnwick-users",   "/tmp/tarnwick-aliases",
        "/tmp/tarnwick-domains",  "/tmp/tarnwick-XXXXXX",  "/tmp/.users.conf.new",
        "/tmp/.aliases.conf.new", "/tmp/.domains.conf.new"};
    std::vector<std::string> m_planted;
    std::vector<FileState> m_before;
    FileState m_baitBefore;
};

// One line per injected fault, counted by the report.
inline void tally(const std::string &program, const std::string &fault,
                  const std::vector<std::pair<std::string, std::string>> &files, bool saved) {
    std::cout << "fault_injected " << program << " [" << fault << "]";
    for (const auto &[name, state] : files)
        std::cout << ' ' << name << '=' << state;
    std::cout << " save=" << (saved ? "succeeded" : "failed") << '\n';
}

} // namespace hardening
