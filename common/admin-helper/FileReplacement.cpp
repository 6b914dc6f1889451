// Opening a caller's temporary files as root and replacing the live files from them.
#include "FileReplacement.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace adminhelper {

namespace {

// The staging file is owner-only while it is written; fchmod gives it its final mode only after
// the copy.
constexpr mode_t kWhileWriting = 0600;
constexpr std::size_t kCopyChunk = 64 * 1024;
constexpr int kStagingNameCharacters = 12;
// Tries with fresh names only while the name is already taken (EEXIST).
constexpr int kStagingAttempts = 16;
// With kFolderLockWaitMs at 20000, that is about 400 tries before giving up.
constexpr auto kLockRetry = std::chrono::milliseconds(50);

// Must be called right after the failing call, before anything else can change errno.
std::string reason() {
    return std::strerror(errno);
}

std::string baseName(const std::string &path) {
    // Without a '/', rfind gives npos and npos + 1 wraps to 0, so the whole path comes back;
    // "/etc/x/users" gives "users".
    return path.substr(path.rfind('/') + 1);
}

// Handles short writes and retries on EINTR; a write of zero bytes counts as failure, so the loop
// cannot spin.
bool writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

// Copies the whole of `from` into `to`; an error text, or empty.
std::string copyBounded(int from, int to) {
    // 64 KiB on the stack for each call.
    char buffer[kCopyChunk];
    std::int64_t total = 0;
    while (true) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return "reading the saved text failed (" + reason() + ")";
        if (got == 0)
            return {};
        // The bound is kept on the bytes actually read, whatever size was checked earlier, so no
        // more than kMaxTempFileBytes ever reach the staging file.
        total += got;
        if (total > kMaxTempFileBytes)
            return "the saved text is larger than " + std::to_string(kMaxTempFileBytes) + " bytes";
        if (!writeAll(to, buffer, static_cast<std::size_t>(got)))
            return "writing its new copy failed (" + reason() + ")";
    }
}

// ".NAME." and random characters: a name nobody else can guess or has made.
std::string stagingName(const std::string &live) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kStagingNameCharacters];
    std::size_t have = 0;
    // getrandom may give fewer bytes than asked; the loop fills the rest in pieces and retries on
    // EINTR.
    while (have < sizeof random) {
        const ssize_t got = ::getrandom(random + have, sizeof random - have, 0);
        if (got > 0)
            have += static_cast<std::size_t>(got);
        else if (errno != EINTR)
            break;
    }
    // Live "/x/users" gives ".users." and twelve characters, placed beside the live file.
    std::string name(1, '.');
    name.append(baseName(live)).push_back('.');
    // Each byte picks a character by modulo 62: byte 200 gives 200 % 62 = 14, which is 'O'.
    for (unsigned char byte : random)
        name.push_back(kAlphabet[byte % (sizeof kAlphabet - 1)]);
    return name;
}

// The owner, group and mode the live file `name` in `dir` has now (links followed), the
// fallback when there is none, or an error.
std::string liveOwnership(int dir, const ReplacedFile &file, LiveFacts &facts) {
    // Starts as the fallback, so every return without an error leaves usable facts.
    facts = file.fallback;
    if (!file.keepLiveOwnership)
        return {};
    // Flags 0 follow links, so a live file that is a link gives the owner and mode of its target.
    struct stat st {};
    if (::fstatat(dir, baseName(file.live).c_str(), &st, 0) != 0)
        return errno == ENOENT ? std::string()
                               : "its owner and mode cannot be read (" + reason() + ")";
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    // Only the 0777 permission bits are kept; setuid, setgid and sticky are dropped.
    facts = LiveFacts{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 0777)};
    return {};
}

// Writes one staging file in `dir`; its name in `staged`, or an error text.
std::string stage(int dir, const ReplacedFile &file, int tempFd, std::string &staged) {
    LiveFacts facts;
    if (std::string error = liveOwnership(dir, file, facts); !error.empty())
        return error;
    int out = -1;
    // O_EXCL with O_NOFOLLOW never opens anything already at the name, not even a link; an error
    // other than EEXIST ends the tries at once.
    for (int attempt = 0; attempt < kStagingAttempts && out < 0; ++attempt) {
        staged = stagingName(file.live);
        out = ::openat(dir, staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       kWhileWriting);
        if (out < 0 && errno != EEXIST)
            break;
    }
    if (out < 0) {
        const std::string error = "its new copy cannot be created (" + reason() + ")";
        // An empty name tells replaceFiles there is no staging file to remove.
        staged.clear();
        return error;
    }
    // On a failed copy the file stays under its name in `staged`, and replaceFiles removes it.
    std::string error = copyBounded(tempFd, out);
    // Each step runs only when those before it succeeded; fsync puts the data on disk before a
    // rename can make it live.
    if (error.empty() && ::fchown(out, facts.owner, facts.group) != 0)
        error = "its owner cannot be set (" + reason() + ")";
    if (error.empty() && ::fchmod(out, facts.mode) != 0)
        error = "its mode cannot be set (" + reason() + ")";
    if (error.empty() && ::fsync(out) != 0)
        error = "writing its new copy failed (" + reason() + ")";
    // Always closed, even after an earlier error; a close failure is reported only when nothing
    // failed before.
    if (::close(out) != 0 && error.empty())
        error = "writing its new copy failed (" + reason() + ")";
    return error;
}

// Takes the folder's lock, waiting a bounded time for another replacement to finish.
bool lockFolder(int dir) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kFolderLockWaitMs);
    // Non-blocking tries: EWOULDBLOCK and EINTR wait and retry until the deadline, and any other
    // error fails at once.
    while (::flock(dir, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(kLockRetry);
    }
    return true;
}

std::string namesOf(const ReplacePlan &plan) {
    // Two files give "users and aliases".
    std::string names;
    for (std::size_t i = 0; i < plan.files.size(); ++i)
        names += (i == 0 ? "" : " and ") + baseName(plan.files[i].live);
    return names;
}

} // namespace

OpenedTemp openTempFile(const std::string &path, uid_t invokingUid) {
    OpenedTemp opened;
    // O_NONBLOCK keeps a FIFO from hanging the open, and O_NOFOLLOW makes a link fail with ELOOP;
    // the checks then use fstat on this same descriptor, so the file checked is the file later
    // read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        opened.refusal = errno == ELOOP ? "temporary file is a symbolic link"
                                        : "temporary file cannot be opened: " + reason();
        return opened;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        opened.refusal = "temporary file cannot be examined: " + reason();
        ::close(fd);
        return opened;
    }
    const Verdict verdict = checkTempFile(
        FileFacts{S_ISREG(st.st_mode), S_ISLNK(st.st_mode), st.st_uid, st.st_nlink, st.st_size},
        invokingUid);
    if (!verdict.allowed) {
        opened.refusal = verdict.reason;
        ::close(fd);
        return opened;
    }
    // The caller now owns the descriptor and must close it.
    opened.fd = fd;
    return opened;
}

std::string replaceFiles(const ReplacePlan &plan, const std::vector<int> &tempFds) {
    // Each file needs the descriptor at the same index.
    if (plan.files.empty() || tempFds.size() != plan.files.size())
        return "nothing to replace";
    const std::string &first = plan.files.front().live;
    // Every file is staged, kept and renamed by its base name inside the first file's folder.
    const std::string folder = first.substr(0, first.rfind('/'));
    const std::string unchanged = "No file was changed.";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return "The folder " + folder + " cannot be opened (" + reason() + "). " + unchanged;
    // The lock is held by this descriptor and released when it is closed at the end.
    if (!lockFolder(dir)) {
        ::close(dir);
        return "Another save in " + folder + " did not finish within " +
               std::to_string(kFolderLockWaitMs / 1000) + " seconds. " + unchanged;
    }

    std::vector<std::string> staged(plan.files.size());
    std::string error;
    // Stops at the first file that fails; staging files already made stay named in `staged` and
    // are removed below.
    for (std::size_t i = 0; i < plan.files.size() && error.empty(); ++i) {
        const std::string why = stage(dir, plan.files[i], tempFds[i], staged[i]);
        if (!why.empty())
            error = baseName(plan.files[i].live) + " could not be saved: " + why + ". " + unchanged;
    }
    // With more than one file, each live one is kept under a second name until all are in
    // place, so that a rename that fails can put back the ones before it.
    std::vector<std::string> kept(plan.files.size());
    // A hard link keeps each live file's old contents under a second name. A single file needs
    // none, because its one rename either happens or does not.
    for (std::size_t i = 0; plan.files.size() > 1 && i < plan.files.size() && error.empty(); ++i) {
        const std::string live = baseName(plan.files[i].live);
        struct stat st {};
        // A missing live file leaves its kept name empty, which the put-back reads as "remove the
        // new file".
        if (::fstatat(dir, live.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue; // nothing to put back (a folder fails its rename by itself)
        kept[i] = stagingName(plan.files[i].live);
        if (::linkat(dir, live.c_str(), dir, kept[i].c_str(), 0) != 0) {
            error = live + " could not be saved: its old copy cannot be kept (" + reason() + "). " +
                    unchanged;
            kept[i].clear();
        }
    }
    std::size_t renamed = 0;
    // `renamed` counts the files already in place; each rename replaces the live name in one step.
    for (; error.empty() && renamed < plan.files.size(); ++renamed) {
        const std::string live = baseName(plan.files[renamed].live);
        if (::renameat(dir, staged[renamed].c_str(), dir, live.c_str()) == 0) {
            staged[renamed].clear();
            continue;
        }
        error = live + " could not be put in place (" + reason() + ").";
        bool restored = true;
        // Puts back each earlier file, by renaming its kept link over it or by unlinking the new
        // file when there was no old one; `restored` turns false at the first failure and stays
        // false.
        for (std::size_t i = 0; i < renamed; ++i) {
            const std::string earlier = baseName(plan.files[i].live);
            restored =
                (kept[i].empty() ? ::unlinkat(dir, earlier.c_str(), 0)
                                 : ::renameat(dir, kept[i].c_str(), dir, earlier.c_str())) == 0 &&
                restored;
            if (restored)
                kept[i].clear();
        }
        error += restored ? " " + unchanged
                          : " " + baseName(plan.files[0].live) +
                                " was saved, the rest was left as it was.";
        break;
    }
    // After success every kept link is an old copy no longer needed; staging files that were
    // renamed have empty names, so only those left behind are removed.
    for (const std::string &name : kept)
        if (!name.empty())
            ::unlinkat(dir, name.c_str(), 0);
    for (const std::string &name : staged)
        if (!name.empty())
            ::unlinkat(dir, name.c_str(), 0);
    // Syncing the folder puts the renames themselves on disk; this runs only when nothing failed
    // before.
    if (error.empty() && ::fsync(dir) != 0)
        error = namesOf(plan) + (plan.files.size() == 1 ? " was" : " were") +
                " replaced, but the folder could not be synced to disk (" + reason() + ").";
    ::close(dir); // and with it the lock
    return error;
}

} // namespace adminhelper
