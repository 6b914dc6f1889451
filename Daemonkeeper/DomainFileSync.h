// Reading the domains file and replacing it, as root through the privileged runner.
#pragma once

#include "RunResult.h"

#include <QStringList>

namespace common {
class PrivilegedRunner;
}

namespace daemonkeeper {

// Reads the domains file line by line (the runner's line mode) into its entries, in the
// file's order; an absent file reads as no entries. When Done, `domains` receives them;
// otherwise it is left as it was, and a Failed result names the file as its details.
common::RunResult readDomainFile(common::PrivilegedRunner &runner, QStringList &domains);
// readDomainFile, and when Done, how many lines of the file it did not take and a save will
// not write back (DomainReader::linesNotKept).
common::RunResult readDomainFile(common::PrivilegedRunner &runner, QStringList &domains,
                                 qsizetype &notKept);

// Writes the list to a private temporary file and has the helper replace the live file from
// it as one step, under a lock on its folder. The helper keeps the live file's owner, group
// and mode (root's, 644, for a new one).
common::RunResult writeDomainFile(common::PrivilegedRunner &runner, const QStringList &domains);

} // namespace daemonkeeper
