// Opening a caller's temporary file as root and making the staged file from it.
#include "StagedInstall.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace adminhelper {

namespace {

// Created readable and writable by its owner only, so nobody but root can open the staged file
// while it is being filled; fchmod gives it the planned mode at the end.
constexpr mode_t kWhileWriting = 0600;
constexpr std::size_t kCopyChunk = 64 * 1024;

// Reads errno, so it must be called straight after the call that failed, before anything else can
// change errno.
std::string failure(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

// A short write advances `data` and writes the rest; EINTR retries, and a zero-byte write counts
// as a failure so the loop cannot spin.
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
    // The limit is counted on the bytes actually read, not on the size fstat gave, so a file that
    // grows after it was checked still stops at 67108864 bytes (64 × 1024 × 1024): the read that
    // takes `total` past it fails the copy.
    char buffer[kCopyChunk];
    std::int64_t total = 0;
    while (true) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure("reading the temporary file");
        if (got == 0)
            return {};
        total += got;
        if (total > kMaxTempFileBytes)
            return "the temporary file grew past " + std::to_string(kMaxTempFileBytes) + " bytes";
        if (!writeAll(to, buffer, static_cast<std::size_t>(got)))
            return failure("writing the staged file");
    }
}

} // namespace

OpenedTemp openTempFile(const std::string &path, uid_t invokingUid) {
    OpenedTemp opened;
    // O_NOFOLLOW makes a link as the last component fail with ELOOP, O_NONBLOCK keeps a FIFO from
    // hanging the open, and O_NOCTTY keeps a terminal from becoming the controlling one; every
    // later check and read uses this one descriptor.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        opened.refusal = errno == ELOOP ? "temporary file is a symbolic link"
                                        : failure("temporary file cannot be opened");
        return opened;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        opened.refusal = failure("temporary file cannot be examined");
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
    // The caller owns the descriptor from here and must close it.
    opened.fd = fd;
    return opened;
}

std::string installFromDescriptor(int tempFd, const InstallPlan &plan) {
    // Splits at the last slash: "/a/b/name" gives the folder "/a/b" and the name "name".
    const std::size_t slash = plan.staged.rfind('/');
    const std::string folder = plan.staged.substr(0, slash);
    const std::string name = plan.staged.substr(slash + 1);
    // The folder is opened once, and the unlink and create below go through this descriptor, so
    // both act in the same folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return failure("opening the staging folder");
    std::string error;
    // An existing entry is removed first (none is fine), so the exclusive create below makes a new
    // file and never writes through an old one or a link.
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT)
        error = failure("removing the old staged file");
    const int out = error.empty()
                        ? ::openat(dir, name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   kWhileWriting)
                        : -1;
    if (error.empty() && out < 0)
        error = failure("creating the staged file");
    if (error.empty())
        error = copyBounded(tempFd, out);
    // A group of -1 leaves the group as it is; the mode is set after the owner, since changing the
    // owner may clear set-ID bits.
    if (error.empty() && ::fchown(out, plan.owner, plan.group ? *plan.group : static_cast<gid_t>(-1)) != 0)
        error = failure("setting the staged file's owner");
    if (error.empty() && ::fchmod(out, plan.mode) != 0)
        error = failure("setting the staged file's mode");
    if (error.empty() && ::fsync(out) != 0)
        error = failure("syncing the staged file");
    // A close error is reported only when nothing failed earlier.
    if (out >= 0 && ::close(out) != 0 && error.empty())
        error = failure("closing the staged file");
    // The staged file is removed only when this call created it.
    if (!error.empty() && out >= 0)
        ::unlinkat(dir, name.c_str(), 0);
    ::close(dir);
    return error;
}

} // namespace adminhelper
