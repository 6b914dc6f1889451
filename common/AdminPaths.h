// The fixed paths of the admin kit's root side: the mail server's files, the tools run
// as root, the temporary-file prefix and the helper programs. Plain C++ so the root
// helper shares them.
#pragma once

namespace common::paths {

inline constexpr char kConfigDir[] = "/usr/local/etc/tarnwick";
inline constexpr char kUsersConf[] = "/usr/local/etc/tarnwick/users.conf";
inline constexpr char kAliasesConf[] = "/usr/local/etc/tarnwick/aliases.conf";
inline constexpr char kDomainsConf[] = "/usr/local/etc/tarnwick/domains.conf";
inline constexpr char kStartupItemSource[] = "/usr/local/etc/tarnwick/Tarnwick";
inline constexpr char kStartupItemsDir[] = "/Library/StartupItems/";
inline constexpr char kStartupItemActive[] = "/Library/StartupItems/Tarnwick";

inline constexpr char kToolCat[] = "/bin/cat";
inline constexpr char kToolTest[] = "/usr/bin/test";
inline constexpr char kToolInstall[] = "/usr/bin/install";
inline constexpr char kToolChown[] = "/bin/chown";
inline constexpr char kToolChmod[] = "/bin/chmod";
inline constexpr char kToolCtl[] = "/usr/local/bin/tarnwickctl";
inline constexpr char kToolCp[] = "/bin/cp";
inline constexpr char kToolRm[] = "/bin/rm";

// Private temporary files: this prefix, then 6 to 32 characters [A-Za-z0-9_].
inline constexpr char kTempPrefix[] = "/tmp/tarnwick-";

// The helper programs, relative to the folder of the program that starts them.
inline constexpr char kHelperRelativePath[] = "../libexec/tarnwick-admin-helper";
inline constexpr char kAskpassRelativePath[] = "../libexec/tarnwick-askpass";

inline constexpr char kPkexec[] = "/usr/bin/pkexec";
inline constexpr char kSudo[] = "/usr/bin/sudo";

} // namespace common::paths
