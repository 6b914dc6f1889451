// The reload and save sequences of the users and aliases files.
#include "UserFileSync.h"

#include "AccountkeeperConstants.h"

#include "RootFiles.h"

#include <cerrno>

namespace accountkeeper {
namespace {

SyncOutcome outcomeOf(common::StepResult result) {
    switch (result) {
    case common::StepResult::Done:
        return SyncOutcome::Done;
    case common::StepResult::Failed:
        return SyncOutcome::Failed;
    case common::StepResult::NotStarted:
        break;
    }
    return SyncOutcome::NotStarted;
}

// Runs a tool whose output is not wanted; Failed when it ran and reported failure.
SyncOutcome runTool(common::PrivilegedRunner &runner, const QString &tool,
                    const QStringList &arguments) {
    if (runner.runPrivileged(tool, arguments) != common::kStatusSuccess)
        return SyncOutcome::NotStarted;
    return runner.lastExitStatus() == 0 ? SyncOutcome::Done : SyncOutcome::Failed;
}

} // namespace

ReloadResult readUserFiles(common::PrivilegedRunner &runner) {
    const common::RootFileRead users = common::readRootFile(runner, kUsersFile);
    if (users.result != common::StepResult::Done)
        return {outcomeOf(users.result), {}, kUsersFile};
    const common::RootFileRead aliases = common::readRootFile(runner, kAliasesFile);
    if (aliases.result != common::StepResult::Done)
        return {outcomeOf(aliases.result), {}, kAliasesFile};
    ReloadResult result{SyncOutcome::Done, {}};
    result.lists.aliasdata = parseAliases(aliases.text);
    result.lists.data = parseUsers(users.text, result.lists.aliasdata);
    return result;
}

SyncOutcome writeUserFiles(common::PrivilegedRunner &runner, const UserLists &lists,
                           QString *details) {
    auto usersTemp = common::PrivateTempFile::create(usersText(lists.data));
    const int usersError = errno;
    const auto aliasesTemp =
        usersTemp ? common::PrivateTempFile::create(aliasesText(lists.aliasdata)) : std::nullopt;
    if (!usersTemp || !aliasesTemp) {
        if (details)
            *details = common::tempFileFailureDetails(usersTemp ? errno : usersError);
        return SyncOutcome::TempFileFailed;
    }

    // Both files in one step of the helper, so another save never mixes with this one;
    // then the owner and mode the save has always set.
    const common::FileOwnership ownership{kFileOwner, kFileMode};
    const std::function<SyncOutcome()> steps[] = {
        [&] {
            return outcomeOf(common::replaceRootFiles(
                runner, {{*usersTemp, kUsersFile}, {*aliasesTemp, kAliasesFile}}, ownership));
        },
        [&] { return runTool(runner, kChownTool, {kFileOwner, kAliasesFile, kUsersFile}); },
        [&] { return runTool(runner, kChmodTool, {kFileMode, kUsersFile, kAliasesFile}); },
    };
    for (const auto &step : steps) {
        if (const SyncOutcome outcome = step(); outcome != SyncOutcome::Done) {
            if (details && outcome == SyncOutcome::Failed)
                *details = runner.lastRunDetails();
            return outcome;
        }
    }
    return SyncOutcome::Done;
}

} // namespace accountkeeper
