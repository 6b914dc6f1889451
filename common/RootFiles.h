// Reading and safely replacing root-owned files through the privileged runner.
//
// A replacement never exposes a partial file or one with the wrong owner or mode: the
// text goes to a private temporary file (created exclusively, unpredictable name, mode
// 0600, links not followed), from which the root helper writes a staging file of its own
// in the target's folder, with the final owner and mode, and renames it over the live name.
#pragma once

#include "AdminPaths.h"
#include "PrivilegedRunner.h"
#include "RunResult.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace common {

// A private temporary file in /tmp holding the given bytes; removed when destroyed.
class PrivateTempFile {
public:
    // Creates and fills the file; nullopt when it cannot be created or written whole.
    static std::optional<PrivateTempFile> create(const QByteArray &contents);
    // The same at a given path (create() picks an unpredictable one in /tmp): nullopt
    // when anything, even a link, is already there.
    static std::optional<PrivateTempFile> createAt(const QString &path, const QByteArray &contents);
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

// The result of a step that could not put its text in a private temporary file: NoTempFile,
// with where and why (`error`, an errno value) as its details.
RunResult tempFileFailure(int error);

// Reads the file with /bin/cat: Done with the file's content as the output (text() gives
// it), or with no output when the file is absent; any other failure of the read (a folder,
// an I/O error) is Failed, never an empty text, and keeps no output.
RunResult readRootFile(PrivilegedRunner &runner, const QString &path);

// The same read, handing the output to `chunk` chunk by chunk as the bytes read (the
// runner's line mode). Chunks are only delivered when the read is Done; on any other
// result none have been delivered.
RunResult readRootFileLines(PrivilegedRunner &runner, const QString &path,
                            const std::function<void(const QByteArray &)> &chunk);

// Owner and mode that a replaced file gets: those of the users and aliases files.
struct FileOwnership {
    QString owner = QLatin1String(paths::kAccountsOwner); // a user name or a numeric id
    QString mode = QLatin1String(paths::kAccountsMode);   // octal
};

// One live file and the temporary file holding its new text.
struct RootFileReplacement {
    const PrivateTempFile &temp;
    QString livePath;
};

// Replaces the live files from their temporary files as one step of the helper
// (/usr/bin/install -T [-o OWNER -m MODE] TEMP LIVE...): under a lock on their folder, each
// is written whole to a staging file of its own, with its owner and mode, and renamed over
// the live file, so another save at the same time never mixes with or cuts this one. With
// no `ownership` the live file keeps its own owner, group and mode. On Failed, the reason
// and details say what failed and that what was there was left as it was.
RunResult replaceRootFiles(PrivilegedRunner &runner, const std::vector<RootFileReplacement> &files,
                           const std::optional<FileOwnership> &ownership);

} // namespace common
