// The files the tests arrange and check: whole reads, fresh files with an exact mode and
// owner, and the sandbox's scratch world (whether a test runs in it, what is left in it).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A whole file's bytes (empty when it cannot be read).
inline std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
inline QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts a new file at `path` holding `contents`, in place of whatever was there (a link is
// replaced, never followed), with exactly `mode` and, when given, this owner and group. A
// file that cannot be written fails the test.
inline void writeFile(const std::string &path, std::string_view contents, mode_t mode = 0600,
                      uid_t owner = static_cast<uid_t>(-1), gid_t group = static_cast<gid_t>(-1)) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    const bool written =
        ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    const bool owned = ::fchmod(fd, mode) == 0 && ::fchown(fd, owner, group) == 0;
    ::close(fd);
    ASSERT_TRUE(written) << path;
    ASSERT_TRUE(owned) << path;
}
inline void writeBytes(const QString &path, QByteArrayView contents, mode_t mode = 0600,
                       uid_t owner = static_cast<uid_t>(-1), gid_t group = static_cast<gid_t>(-1)) {
    writeFile(QFile::encodeName(path).toStdString(),
              std::string_view(contents.data(), static_cast<std::size_t>(contents.size())), mode,
              owner, group);
}

// Whether the test runs as root inside tools/sandbox (PID 1 is bubblewrap), where the fixed
// system paths are the scratch folder's.
inline bool inSandboxAsRoot() {
    std::ifstream comm("/proc/1/comm");
    std::string init;
    comm >> init;
    return ::geteuid() == 0 && init == "bwrap";
}

// Whether `path` is a mount point of this process (the sandbox mounts its scratch there).
inline bool onScratchMount(const std::string &path) {
    return readFile("/proc/self/mountinfo").find(" " + path + " ") != std::string::npos;
}

// Our own private temporary files left in /tmp: its entries named as they are and owned by
// this process's user, folders aside (a checkout cloned under /tmp shows as one).
inline std::vector<std::string> ownTempFiles() {
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator("/tmp")) {
        const std::string name = entry.path().filename().string();
        struct stat st {};
        if (name.rfind("tarnwick-", 0) == 0 && ::lstat(entry.path().c_str(), &st) == 0 &&
            st.st_uid == ::geteuid() && !S_ISDIR(st.st_mode))
            found.push_back(entry.path().string());
    }
    return found;
}

// The names in a folder, sorted.
inline std::vector<std::string> folderEntries(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
