// The read and save of the domains file.
#include "DomainFileSync.h"

#include "DaemonkeeperConstants.h"
#include "DomainFile.h"

#include "AdminPaths.h"
#include "RootFiles.h"

#include <cerrno>

namespace daemonkeeper {
namespace {

const QLatin1StringView kDomainsFile(common::paths::kDomainsConf);

} // namespace

common::RunResult readDomainFile(common::PrivilegedRunner &runner, QStringList &domains) {
    // The count is discarded; only the list and the result reach the caller.
    qsizetype notKept = 0;
    return readDomainFile(runner, domains, notKept);
}

common::RunResult readDomainFile(common::PrivilegedRunner &runner, QStringList &domains,
                                 qsizetype &notKept) {
    DomainReader reader;
    common::RunResult read = common::readRootFileLines(
        runner, kDomainsFile, [&reader](const QByteArray &chunk) { reader.addChunk(chunk); });
    // Only a Failed read gets the file's path as details, replacing any details it had; other
    // outcomes keep theirs.
    if (read.outcome == common::RunOutcome::Failed)
        read.details = constants::kFileDetail + kDomainsFile;
    // On any other outcome the reader's partial entries are dropped, so the caller's list and
    // count stay as they were.
    if (read.done()) {
        domains = reader.domains();
        notKept = reader.linesNotKept();
    }
    return read;
}

common::RunResult writeDomainFile(common::PrivilegedRunner &runner, const QStringList &domains) {
    const auto temp = common::PrivateTempFile::create(domainFileContents(domains));
    if (!temp)
        return common::tempFileFailure(errno);
    // A single pair, temporary file to live file, so the replacement touches only the domains
    // file.
    return common::replaceRootFiles(runner, {{*temp, kDomainsFile}}, std::nullopt);
}

} // namespace daemonkeeper
