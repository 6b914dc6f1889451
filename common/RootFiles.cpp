// Reading root-owned files and replacing them through private temporary files, a staging
// name beside the live file, and one rename.
#include "RootFiles.h"

#include "AdminPaths.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

// Each temporary name is the fixed prefix followed by this many characters drawn at random from a
// 62-character alphabet.
constexpr int kNameCharacters = 16;
// create() tries this many fresh names, and only while each one is already taken, before it gives
// up.
constexpr int kCreateAttempts = 16;
// Read and write for the owner only; it is set again with fchmod because open() applies the umask
// to the mode it is given.
constexpr mode_t kPrivateMode = 0600;
// The check's exit status that means the path is absent; any other finished status lets the read's
// own failure stand.
constexpr int kTestAbsentExit = 1;

// A fixed path or word (AdminPaths.h) as text.
QString fixed(const char *text) {
    return QLatin1String(text);
}

// After the failed read `read`: Done with no output when the file is absent, else the read
// as it failed (or the check, when that could not start).
RunResult absentOrFailed(PrivilegedRunner &runner, const QString &path, RunResult read) {
    // The check runs only after the read failed. If the check does not start, its own NotStarted
    // result is returned instead of the read's. Example: cat of a missing file fails and the check
    // exits 1, giving Done with no output; cat of a folder fails and the check exits 0, giving the
    // read's Failed.
    const RunResult exists =
        runner.runPrivileged(fixed(paths::kToolTest), {fixed(paths::kTestExists), path});
    if (!exists.started())
        return exists;
    if (exists.exitStatus == kTestAbsentExit)
        return RunResult::ran(0);
    // No output from a failed read is kept, so a failure never passes for an empty text.
    read.outcome = RunOutcome::Failed;
    read.output.clear();
    return read;
}

QString randomName() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString name = QLatin1String(paths::kTempPrefix);
    for (int i = 0; i < kNameCharacters; ++i)
        name.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(
            static_cast<int>(sizeof kAlphabet - 1))]));
    return name;
}

// write() may take fewer bytes than asked, so this loops until every byte is out. EINTR is
// retried, while an error or a zero-byte write ends it with false.
bool writeWhole(int fd, const QByteArray &contents) {
    qsizetype done = 0;
    while (done < contents.size()) {
        const ssize_t wrote = ::write(fd, contents.constData() + done,
                                      static_cast<std::size_t>(contents.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

std::optional<PrivateTempFile> PrivateTempFile::createAt(const QString &path,
                                                         const QByteArray &contents) {
    const QByteArray native = QFile::encodeName(path);
    // O_CREAT with O_EXCL fails with EEXIST when anything already has the name, and with
    // O_NOFOLLOW a symbolic link there is refused rather than followed.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          kPrivateMode);
    if (fd < 0)
        return std::nullopt;
    // From here the file is ours: the destructor removes it if filling it fails.
    PrivateTempFile file(path);
    const bool filled =
        ::fchmod(fd, kPrivateMode) == 0 && writeWhole(fd, contents) && ::fsync(fd) == 0;
    // The descriptor is closed even when filling failed, and a failing close also rejects the
    // file.
    const bool closed = ::close(fd) == 0;
    if (!filled || !closed)
        return std::nullopt;
    return file;
}

std::optional<PrivateTempFile> PrivateTempFile::create(const QByteArray &contents) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const QString path = randomName();
        if (auto file = createAt(path, contents))
            return file;
        // Only a name that is already taken leads to another try; any other failure ends the
        // search at once.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

PrivateTempFile::PrivateTempFile(PrivateTempFile &&other) noexcept
    : m_path(std::exchange(other.m_path, QString())) {}

PrivateTempFile &PrivateTempFile::operator=(PrivateTempFile &&other) noexcept {
    if (this != &other) {
        // The file this object held is removed before it takes the other's path. The moved-from
        // object is left with an empty path, so its destructor removes nothing.
        if (!m_path.isEmpty())
            ::unlink(QFile::encodeName(m_path).constData());
        m_path = std::exchange(other.m_path, QString());
    }
    return *this;
}

PrivateTempFile::~PrivateTempFile() {
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
}

QString tempFileFailureDetails(int error) {
    // The folder is the prefix without its last path component, so the sheet names the directory
    // rather than the name prefix.
    const QString folder = QFile::decodeName(paths::kTempPrefix).section(QLatin1Char('/'), 0, -2);
    return QCoreApplication::translate("common::RootFiles", "Folder: ") + folder +
           QCoreApplication::translate("common::RootFiles", "\nReason: ") +
           QString::fromLocal8Bit(std::strerror(error));
}

RunResult tempFileFailure(int error) {
    RunResult result;
    result.outcome = RunOutcome::NoTempFile;
    result.details = tempFileFailureDetails(error);
    return result;
}

RunResult readRootFile(PrivilegedRunner &runner, const QString &path) {
    // Only a Failed read leads to the absence check; NotStarted and Done results are returned
    // unchanged.
    RunResult read = runner.runPrivilegedCapture(fixed(paths::kToolCat), {path});
    if (read.outcome == RunOutcome::Failed)
        return absentOrFailed(runner, path, std::move(read));
    return read;
}

RunResult readRootFileLines(PrivilegedRunner &runner, const QString &path,
                            const std::function<void(const QByteArray &)> &chunk) {
    // Held back until the read is known good, so a failed read delivers nothing.
    QByteArrayList chunks;
    RunResult read =
        runner.runPrivilegedLines(fixed(paths::kToolCat), {path},
                                  [&chunks](const QByteArray &bytes) { chunks.append(bytes); });
    if (read.outcome == RunOutcome::Failed) {
        read = absentOrFailed(runner, path, std::move(read));
        // An absent file reads as empty output: one empty chunk.
        chunks = QByteArrayList{QByteArray()};
    }
    // On any result other than Done, the collected chunks are dropped before the caller sees any
    // of them.
    if (!read.done())
        return read;
    for (const QByteArray &bytes : std::as_const(chunks))
        chunk(bytes);
    return read;
}

RunResult replaceRootFiles(PrivilegedRunner &runner, const std::vector<RootFileReplacement> &files,
                           const std::optional<FileOwnership> &ownership) {
    // All options come before the pairs of temporary and live paths, so a single install run
    // replaces every file. Each temporary file must still exist when this runs, since only its
    // path is passed.
    QStringList arguments{fixed(paths::kNoTargetDirectory)};
    if (ownership)
        arguments << fixed(paths::kOwnerOption) << ownership->owner << fixed(paths::kModeOption)
                  << ownership->mode;
    for (const RootFileReplacement &file : files)
        arguments << file.temp.path() << file.livePath;
    return runner.runPrivileged(fixed(paths::kToolInstall), arguments);
}

} // namespace common
