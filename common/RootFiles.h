// Reading and safely replacing root-owned files through the privileged runner.
//
// A replacement never exposes a partial file or one with the wrong owner or mode: the
// text goes to a private temporary file (created exclusively, unpredictable name, mode
// 0600, links not followed), is installed as root with its final owner and mode at a
// staging name in the target's own folder, and is then renamed over the live name.
#pragma once

#include "PrivilegedRunner.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace common {

enum class StepResult {
    Done,       // the tool started and succeeded
    NotStarted, // no rights, or the tool could not be executed: the authorization error
    Failed,     // the tool ran and reported failure
};

// A private temporary file in /tmp holding the given bytes; removed when destroyed.
class PrivateTempFile {
public:
    // Creates and fills the file; nullopt when it cannot be created or written whole.
    static std::optional<PrivateTempFile> create(const QByteArray &contents);
    // The same at a given path (create() picks an unpredictable one in /tmp): nullopt
    // when anything, even a link, is already there.
    static std::optional<PrivateTempFile> createAt(const QString &path,
                                                   const QByteArray &contents);
    PrivateTempFile(PrivateTempFile &&other) noexcept;
    PrivateTempFile &operator=(PrivateTempFile &&other) noexcept;
    PrivateTempFile(const PrivateTempFile &) = delete;
    PrivateTempFile &operator=(const PrivateTempFile &) = delete;
    ~PrivateTempFile();

    const QString &path() const { return m_path; }

private:
    explicit PrivateTempFile(QString path)
        : m_path(std::move(path)) {}
    QString m_path;
};

// What an error sheet can tell of a temporary file that could not be made: where, and the
// system's reason for `error` (an errno value).
QString tempFileFailureDetails(int error);

// The outcome of reading a root-owned file.
struct RootFileRead {
    StepResult result = StepResult::NotStarted;
    QString text; // the file's content when read; empty when the file is absent
};

// Reads the file with /bin/cat. An absent file reads as empty text (Done); any other
// failure of the read (a folder, an I/O error) is Failed, never an empty text.
RootFileRead readRootFile(PrivilegedRunner &runner, const QString &path);

// The same read, handing the output to `chunk` chunk by chunk as the bytes read (the
// runner's line mode). Chunks are only delivered when the read succeeds; on Failed none
// have been delivered.
StepResult readRootFileLines(PrivilegedRunner &runner, const QString &path,
                             const std::function<void(const QByteArray &)> &chunk);

// Owner and mode that a replaced file gets.
struct FileOwnership {
    QString owner = QStringLiteral("root"); // a user name or a numeric id
    QString group;                          // empty: the group root's tools give
    QString mode = QStringLiteral("700");   // octal
};

// The ownership the live file has now (of the file a link names), or `fallback` when
// there is no live file.
std::optional<FileOwnership> currentOwnership(PrivilegedRunner &runner, const QString &path,
                                              const FileOwnership &fallback,
                                              StepResult *result);

// The staging name beside a live file: ".NAME.new" in the same folder.
QString stagingPath(const QString &livePath);

// Installs the temporary file at the staging name of `livePath` with the ownership
// (/usr/bin/install -T), ready to be moved into place.
StepResult installStaged(PrivilegedRunner &runner, const PrivateTempFile &temp,
                         const QString &livePath, const FileOwnership &ownership);

// Renames the staged file over the live file (/bin/mv -T -f, one rename in one folder).
StepResult moveStagedIntoPlace(PrivilegedRunner &runner, const QString &livePath);

} // namespace common
