// The fixed paths, tools, command words, owners and modes of the admin kit's root side, in
// one place: the programs build their runs from these and the root helper's policy allows
// exactly these, so the two cannot drift apart. Plain C++ so the helper shares them; Qt code
// takes them as QLatin1StringView.
#pragma once

#include <string_view>

namespace common::paths {

// The mail server's files.
inline constexpr char kConfigDir[] = "/usr/local/etc/tarnwick";
inline constexpr char kUsersConf[] = "/usr/local/etc/tarnwick/users.conf";
inline constexpr char kAliasesConf[] = "/usr/local/etc/tarnwick/aliases.conf";
inline constexpr char kDomainsConf[] = "/usr/local/etc/tarnwick/domains.conf";

// The start-at-boot item: its source, the folder of active items (as cp is given it, and as
// a folder), and the active copy.
inline constexpr char kStartupItemSource[] = "/usr/local/etc/tarnwick/Tarnwick";
inline constexpr char kStartupItemsDir[] = "/Library/StartupItems/";
inline constexpr char kStartupItemsFolder[] = "/Library/StartupItems";
inline constexpr char kStartupItemActive[] = "/Library/StartupItems/Tarnwick";

// The tools run as root.
inline constexpr char kToolCat[] = "/bin/cat";
inline constexpr char kToolTest[] = "/usr/bin/test";
inline constexpr char kToolInstall[] = "/usr/bin/install";
inline constexpr char kToolChown[] = "/bin/chown";
inline constexpr char kToolChmod[] = "/bin/chmod";
inline constexpr char kToolCtl[] = "/usr/local/bin/tarnwickctl";
inline constexpr char kToolCp[] = "/bin/cp";
inline constexpr char kToolRm[] = "/bin/rm";
// The control tool's folder.
inline constexpr char kControlToolFolder[] = "/usr/local/bin";
// On a host run by systemd (its runtime folder exists) the control tool runs through
// systemd-run.
inline constexpr char kSystemdRuntimeFolder[] = "/run/systemd/system";
inline constexpr char kSystemdRun[] = "/usr/bin/systemd-run";

// The tools' option and command words.
inline constexpr char kTestExists[] = "-e";        // test -e FILE
inline constexpr char kNoTargetDirectory[] = "-T"; // install -T [-o OWNER -m MODE] TEMP LIVE...
inline constexpr char kOwnerOption[] = "-o";
inline constexpr char kModeOption[] = "-m";
inline constexpr char kRecursiveForce[] = "-Rf"; // cp -Rf SOURCE DIR/, rm -Rf ITEM
inline constexpr char kCommandStart[] = "start"; // tarnwickctl WORD
inline constexpr char kCommandStop[] = "stop";
inline constexpr char kCommandStatus[] = "status";

// The octal value of a mode as the tools are given it ("700").
constexpr unsigned octalValue(std::string_view digits) {
    unsigned value = 0;
    for (const char digit : digits)
        value = value * 8 + static_cast<unsigned>(digit - '0');
    return value;
}

// The owner and mode of the users and aliases files, as install and chown or chmod are given
// them, and as the helper sets them.
inline constexpr char kAccountsOwner[] = "root";
inline constexpr unsigned kAccountsOwnerId = 0; // root's user and group
inline constexpr char kAccountsMode[] = "700";
inline constexpr unsigned kAccountsModeBits = octalValue(kAccountsMode);
// A domains file keeps its owner, group and mode; a new one is root's, with this mode.
inline constexpr unsigned kNewDomainsModeBits = 0644;

// Private temporary files: this prefix, then 6 to 32 characters [A-Za-z0-9_].
inline constexpr char kTempPrefix[] = "/tmp/tarnwick-";

// The helper programs, relative to the folder of the program that starts them.
inline constexpr char kHelperRelativePath[] = "../libexec/tarnwick-admin-helper";
inline constexpr char kAskpassRelativePath[] = "../libexec/tarnwick-askpass";
inline constexpr char kHelperName[] = "tarnwick-admin-helper";
static_assert(std::string_view(kHelperRelativePath).ends_with(kHelperName));

// The elevation programs, and how the helper is started through them.
inline constexpr char kPkexec[] = "/usr/bin/pkexec";
inline constexpr char kPkexecNoAgent[] = "--disable-internal-agent"; // pkexec OPTION HELPER
inline constexpr char kSudo[] = "/usr/bin/sudo";
// sudo -k -A HELPER: no cached credentials used or kept, the password from SUDO_ASKPASS.
inline constexpr char kSudoNoTicket[] = "-k";
inline constexpr char kSudoAskpass[] = "-A";

} // namespace common::paths
