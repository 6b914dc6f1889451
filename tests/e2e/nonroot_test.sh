#!/bin/bash
# Runs a test binary as an unprivileged user who may run the root helper through `sudo -A`
# or through pkexec, in private mount and process namespaces: the user exists only in
# scratch copies of the account files bound over the real ones, sudoers, the polkit actions
# and rules are scratch too, a system bus and polkitd of its own answer pkexec there (a
# text agent driven through a pseudo-terminal gives the password), /usr/local/etc/tarnwick
# and /tmp are scratch, and the capability bounding set lacks CAP_SYS_ADMIN, so nothing on
# the host changes.
#
# bubblewrap cannot serve here: it sets no_new_privs, so setuid sudo and pkexec never gain
# root in it.
set -euo pipefail

readonly USAGE="usage: nonroot_test.sh sudo|pkexec HELPER POLICY TEST_BINARY [ARGS...]
  TARNWICK_NONROOT_CTL=PROGRAM puts PROGRAM at /usr/local/bin/tarnwickctl in the namespace
  TARNWICK_NONROOT_KIT_ASKPASS=PROGRAM puts the kit's askpass beside the helper
  TARNWICK_NONROOT_SUDOERS=LINES adds LINES to sudoers (HELPER stands for the helper's path)"
readonly METHOD=${1:?$USAGE}
readonly HELPER=${2:?$USAGE}
readonly POLICY=${3:?$USAGE}
readonly TEST_BINARY=${4:?$USAGE}
shift 4
readonly AGENT_DRIVER=$(dirname "$(realpath "$0")")/pkttyagent_driver.py
readonly POLKIT_ACTIONS=/usr/share/polkit-1/actions
readonly POLKIT_RULES=/etc/polkit-1/rules.d

readonly TEST_USER=tarnwick-e2e
readonly USER_HOME=/tmp/home
readonly CONF_DIR=/usr/local/etc/tarnwick
readonly USERS_TEXT='# User data created by Tarnwick Accountkeeper
sales s3cret
'
# What the helper run by sudo keeps: the file tools' capabilities and those it needs to put
# its process state back to a boot service's (nice, scheduling, limits, oom_score_adj),
# never CAP_SYS_ADMIN.
readonly BOUNDING_SET=-all,+chown,+dac_override,+dac_read_search,+fowner,+fsetid,+setuid,+setgid,+audit_write,+kill,+sys_nice,+sys_resource

[[ $(id -u) -eq 0 ]] || { echo "nonroot_test.sh: must run as root (it makes the test user)" >&2; exit 2; }
[[ $METHOD == sudo || $METHOD == pkexec ]] || { echo "$USAGE" >&2; exit 2; }
[[ -x $HELPER && -x $TEST_BINARY && -f $POLICY ]] || { echo "nonroot_test.sh: missing $HELPER, $POLICY or $TEST_BINARY" >&2; exit 2; }

# A uid and gid free on this host.
test_uid=62000
while getent passwd "$test_uid" >/dev/null || getent group "$test_uid" >/dev/null; do
  test_uid=$((test_uid + 1))
done
password=$(openssl rand -hex 12)

# Outside /tmp, which the namespace replaces; traversable by the test user, who runs the
# root-owned copies of the helper and the test binary from it (the checkout may not be
# reachable for that user, and sudoers should name a file only root can change).
scratch=$(mktemp -d -p /var/tmp tarnwick-nonroot.XXXXXXXX)
trap 'rm -rf --one-file-system -- "$scratch"' EXIT
chmod 0711 "$scratch"
mkdir -m 0755 "$scratch/bin"
install -m 0755 "$HELPER" "$scratch/bin/tarnwick-admin-helper"
install -m 0755 "$TEST_BINARY" "$scratch/bin/test-binary"
install -m 0755 "$AGENT_DRIVER" "$scratch/bin/pkttyagent-driver"
ctl_standin=${TARNWICK_NONROOT_CTL:-}
[[ -z $ctl_standin ]] || install -m 0755 "$ctl_standin" "$scratch/bin/tarnwickctl"
kit_askpass=${TARNWICK_NONROOT_KIT_ASKPASS:-}
sudoers_extra=${TARNWICK_NONROOT_SUDOERS:-}
[[ -z $kit_askpass ]] || install -m 0755 "$kit_askpass" "$scratch/bin/tarnwick-askpass"
helper=$scratch/bin/tarnwick-admin-helper

# polkit: the host's actions plus ours naming this helper; a rule that makes the test user
# its own administrator and asks for its password for our action (with no login session
# the action's defaults refuse everyone).
mkdir -m 0755 "$scratch/actions" "$scratch/rules"
cp "$POLKIT_ACTIONS"/* "$scratch/actions/"
sed "s|\(key=\"org.freedesktop.policykit.exec.path\">\)[^<]*<|\1$helper<|" \
  "$POLICY" >"$scratch/actions/$(basename "$POLICY")"
cat >"$scratch/rules/10-tarnwick-e2e.rules" <<EOF
polkit.addAdminRule(function(action, subject) { return ["unix-user:$TEST_USER"]; });
polkit.addRule(function(action, subject) {
  if (action.id == "org.tarnwick.admin-helper" && subject.user == "$TEST_USER")
    return polkit.Result.AUTH_ADMIN;
});
EOF
chmod 0644 "$scratch/actions"/* "$scratch/rules"/*
cp /etc/passwd /etc/group /etc/shadow "$scratch/"
echo "$TEST_USER:x:$test_uid:$test_uid::$USER_HOME:/bin/sh" >>"$scratch/passwd"
echo "$TEST_USER:x:$test_uid:" >>"$scratch/group"
echo "$TEST_USER:$(openssl passwd -6 "$password"):19000:0:99999:7:::" >>"$scratch/shadow"
# Debian's defaults (tickets kept 15 minutes per terminal, use_pty), and only the helper,
# with a password, for the user. SETENV lets the user put variables on the sudo line, as a
# lax rule would: the helper must not trust them.
cat >"$scratch/sudoers" <<EOF
Defaults env_reset, use_pty, !syslog, !lecture
root ALL=(ALL:ALL) ALL
$TEST_USER ALL=(root) SETENV: $helper
${sudoers_extra//HELPER/$helper}
EOF
chmod 0440 "$scratch/sudoers"

mkdir -m 1777 "$scratch/tmp"
mkdir -m 0700 "$scratch/tmp/home"
chown "$test_uid:$test_uid" "$scratch/tmp/home"
# The askpass program: prints the password the test put in its file, logging who asked;
# an empty answer is a cancelled prompt (no output, failure, as the kit's askpass does).
cat >"$scratch/tmp/askpass" <<EOF
#!/bin/sh
echo "sudo \$PPID" >>$USER_HOME/prompts.log
read -r answer <$USER_HOME/password
[ -n "\$answer" ] || exit 1
echo "\$answer"
EOF
chmod 0755 "$scratch/tmp/askpass"
# A temporary file the user did not make: the helper must refuse it.
printf 'planted\n' >"$scratch/tmp/tarnwick-rootowned01"
chmod 0644 "$scratch/tmp/tarnwick-rootowned01"

# pkexec's subject is the test binary: the driver registers a text agent for it.
agent=()
[[ $METHOD == pkexec ]] && agent=("$scratch/bin/pkttyagent-driver" "$USER_HOME/password" "$USER_HOME/prompts.log")

conf_before=$(stat -c '%i %Y' "$CONF_DIR" 2>/dev/null || echo absent)
set +e
unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- /bin/bash -c '
  set -e
  scratch=$1 test_user=$2 bounding_set=$3 users_text=$4 method=$5
  shift 5
  for file in passwd group shadow sudoers; do mount --bind "$scratch/$file" "/etc/$file"; done
  mount -t tmpfs -o mode=0755 tmpfs /etc/sudoers.d
  mount -t tmpfs -o mode=0700 tmpfs /run/sudo
  mount --bind "$scratch/tmp" /tmp
  mount -t tmpfs -o mode=0755 tmpfs /usr/local/etc
  mkdir -m 0755 /usr/local/etc/tarnwick
  printf "%s" "$users_text" >/usr/local/etc/tarnwick/users.conf
  chmod 0700 /usr/local/etc/tarnwick/users.conf
  if [[ -x $scratch/bin/tarnwickctl ]]; then
    mount -t tmpfs -o mode=0755 tmpfs /usr/local/bin
    install -m 0755 "$scratch/bin/tarnwickctl" /usr/local/bin/tarnwickctl
  fi
  if [[ $method == pkexec ]]; then
    mount --bind "$scratch/actions" '"$POLKIT_ACTIONS"'
    mount --bind "$scratch/rules" '"$POLKIT_RULES"'
    mount -t tmpfs -o mode=0755 tmpfs /run/dbus
    dbus-daemon --system --fork
  fi
  exec setpriv --bounding-set "$bounding_set" -- setsid runuser -u "$test_user" -- "$@"
' nonroot "$scratch" "$TEST_USER" "$BOUNDING_SET" "$USERS_TEXT" "$METHOD" env -i PATH=/usr/bin:/bin HOME="$USER_HOME" LC_ALL=C.UTF-8 \
  QT_QPA_PLATFORM=offscreen \
  TARNWICK_E2E_HELPER="$helper" \
  TARNWICK_E2E_ASKPASS=/tmp/askpass \
  TARNWICK_E2E_METHOD="$METHOD" \
  TARNWICK_E2E_PROMPT_LOG="$USER_HOME/prompts.log" \
  TARNWICK_E2E_PASSWORD_FILE="$USER_HOME/password" \
  TARNWICK_E2E_PASSWORD="$password" \
  TARNWICK_E2E_USERS_TEXT="$USERS_TEXT" \
  TARNWICK_E2E_FOREIGN_TEMP=/tmp/tarnwick-rootowned01 \
  TARNWICK_E2E_KIT_ASKPASS="${kit_askpass:+$scratch/bin/tarnwick-askpass}" \
  "${agent[@]}" "$scratch/bin/test-binary" "$@"
status=$?
set -e

# Nothing of the test user may reach the host. What the run started (the system bus,
# polkitd, the agent, the user's processes) ends with its process namespace.
if getent passwd "$TEST_USER" >/dev/null ||
  [[ $conf_before != "$(stat -c '%i %Y' "$CONF_DIR" 2>/dev/null || echo absent)" ]]; then
  echo "FAILED: the test user or the config folder reached the host" >&2
  exit 1
fi
exit "$status"
