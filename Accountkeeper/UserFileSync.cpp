// The reload and save sequences of the users and aliases files.
#include "UserFileSync.h"

#include "AccountkeeperConstants.h"

#include "AdminPaths.h"
#include "PrivilegedRunner.h"
#include "RootFiles.h"

#include <cerrno>

namespace accountkeeper {
namespace {

namespace paths = common::paths;

// The file paths as strings, passed to the runner as arguments and named in the details of a
// failed read.
const QString kUsersFile = QLatin1String(paths::kUsersConf);
const QString kAliasesFile = QLatin1String(paths::kAliasesConf);

} // namespace

// For callers that do not need the counts of dropped lines; they are still counted, then
// discarded.
common::RunResult readUserFiles(common::PrivilegedRunner &runner, UserLists &lists) {
    LinesNotKept notKept;
    return readUserFiles(runner, lists, notKept);
}

common::RunResult readUserFiles(common::PrivilegedRunner &runner, UserLists &lists,
                                LinesNotKept &notKept) {
    // Only a Failed result gets the file name as its details; any other outcome that is not Done
    // passes through unchanged.
    const auto failed = [](common::RunResult read, const QString &file) {
        if (read.outcome == common::RunOutcome::Failed)
            read.details = kFileDetail + file;
        return read;
    };
    const common::RunResult users = common::readRootFile(runner, kUsersFile);
    if (!users.done())
        return failed(users, kUsersFile);
    // aliases.conf is read only after users.conf is Done, so a failed first read runs nothing more
    // and leaves `lists` as it was.
    const common::RunResult aliases = common::readRootFile(runner, kAliasesFile);
    if (!aliases.done())
        return failed(aliases, kAliasesFile);
    const QString usersText = users.text();
    const QString aliasesText = aliases.text();
    // The alias table must be complete before parseUsers, which gives each user the aliases of its
    // name.
    lists.aliasdata = parseAliases(aliasesText);
    lists.data = parseUsers(usersText, lists.aliasdata);
    notKept = {linesNotKept(usersText, kUsersHeader), linesNotKept(aliasesText, kAliasesHeader)};
    // Both reads are Done here; the second read's result is returned for both.
    return aliases;
}

common::RunResult writeUserFiles(common::PrivilegedRunner &runner, const UserLists &lists) {
    auto usersTemp = common::PrivateTempFile::create(usersText(lists.data));
    // Saved at once because the second create may overwrite errno, so the failure reported is that
    // of the create that actually failed.
    const int usersError = errno;
    const auto aliasesTemp =
        usersTemp ? common::PrivateTempFile::create(aliasesText(lists.aliasdata)) : std::nullopt;
    if (!usersTemp || !aliasesTemp)
        return common::tempFileFailure(usersTemp ? errno : usersError);

    // Both files in one step of the helper, so another save never mixes with this one;
    // then the owner and mode the save has always set.
    const common::FileOwnership ownership{};
    const std::function<common::RunResult()> steps[] = {
        [&] {
            return common::replaceRootFiles(
                runner, {{*usersTemp, kUsersFile}, {*aliasesTemp, kAliasesFile}}, ownership);
        },
        [&] {
            return runner.runPrivileged(QLatin1String(paths::kToolChown),
                                        {ownership.owner, kAliasesFile, kUsersFile});
        },
        [&] {
            return runner.runPrivileged(QLatin1String(paths::kToolChmod),
                                        {ownership.mode, kUsersFile, kAliasesFile});
        },
    };
    // The array is never empty, so the result always comes from a step: the first one not Done,
    // else the last.
    common::RunResult result;
    for (const auto &step : steps) {
        result = step();
        if (!result.done())
            break;
    }
    return result;
}

} // namespace accountkeeper
