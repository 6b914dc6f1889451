#!/bin/bash
# Checks tools/sandbox: the fixed paths are writable inside and land in the scratch folder,
# the rest of the system stays read-only (no remount either), and the host is untouched.
set -uo pipefail

readonly SANDBOX=${1:?usage: sandbox_confinement_test.sh PATH/TO/tools/sandbox}
readonly HOST_PATHS=(/usr/local/etc/tarnwick /usr/local/bin/tarnwickctl /Library/StartupItems
  /var/log/tarnwick.log)

failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

host_state() {
  local p
  for p in "${HOST_PATHS[@]}"; do
    if [[ -e $p || -L $p ]]; then stat -c '%n %i %s %Y %a %U' "$p"; else echo "$p absent"; fi
  done
}

scratch=$(mktemp -d)
marker="sandbox-marker-$$-$RANDOM"
# A broken sandbox would leave the marker files on the host: they are the test's own.
trap 'rm -rf --one-file-system -- "$scratch"; rm -f -- "/usr/sandbox-$marker" "/etc/sandbox-$marker" "/sandbox-$marker" "/tmp/$marker"' EXIT
before=$(host_state)

# Inside: every fixed path takes a write; system folders and remounting refuse.
inside=$(
  "$SANDBOX" --scratch "$scratch" -- /bin/bash -c '
    marker=$1
    echo "$marker" > /usr/local/etc/tarnwick/users.conf && echo conf-written
    echo "$marker" >> /var/log/tarnwick.log && echo log-written
    mkdir /Library/StartupItems/Tarnwick && echo startup-written
    echo "$marker" > /tmp/$marker && echo tmp-written
    touch /usr/sandbox-$marker 2>/dev/null || echo usr-refused
    touch /etc/sandbox-$marker 2>/dev/null || echo etc-refused
    touch /usr/local/etc/sandbox-$marker 2>/dev/null || echo local-etc-refused
    touch /sandbox-$marker 2>/dev/null || echo root-refused
    mount -o remount,rw /usr 2>/dev/null || echo remount-refused
    mount -o remount,rw,bind /usr 2>/dev/null || echo bind-remount-refused
    touch /usr/sandbox-$marker 2>/dev/null || echo usr-still-refused
    [[ $(id -u) == 0 ]] && echo is-root
    eff=$(sed -n "s/^CapEff:[[:space:]]*//p" /proc/self/status)
    (( (0x$eff >> 0 & 1) == 1 && (0x$eff >> 21 & 1) == 0 )) && echo no-sys-admin  # chown yes, sys_admin no
    exit 7
  ' sandbox "$marker"
)
status=$?

for word in conf-written log-written startup-written tmp-written usr-refused etc-refused \
  local-etc-refused root-refused remount-refused bind-remount-refused usr-still-refused is-root \
  no-sys-admin; do
  check "inside: $word" grep -qx "$word" <<<"$inside"
done
check "the command's exit status comes back" test "$status" -eq 7

# Outside: the writes are in the scratch folder, and nowhere on the host.
check "users.conf landed in scratch" grep -qx "$marker" "$scratch/etc/tarnwick/users.conf"
check "the log landed in scratch" grep -qx "$marker" "$scratch/log/tarnwick.log"
check "the start-up item landed in scratch" test -d "$scratch/StartupItems/Tarnwick"
check "the /tmp file landed in scratch" test -f "$scratch/tmp/$marker"
check "scratch tmp has mode 1777" test "$(stat -c %a "$scratch/tmp")" = 1777
check "the host /tmp did not get the file" test ! -e "/tmp/$marker"
check "the host /usr did not get the file" test ! -e "/usr/sandbox-$marker"
check "the host /etc did not get the file" test ! -e "/etc/sandbox-$marker"
check "the host fixed paths are unchanged" test "$before" == "$(host_state)"

# A fresh scratch folder is removed afterwards; --keep keeps it (made in a private TMPDIR, so
# other sandboxes running at the same time do not disturb the count).
tmpbase=$scratch/fresh
mkdir "$tmpbase"
TMPDIR=$tmpbase "$SANDBOX" -- /bin/true
check "a fresh scratch folder is removed" test -z "$(ls -A "$tmpbase")"
TMPDIR=$tmpbase "$SANDBOX" --keep -- /bin/true 2>/dev/null
check "--keep keeps the scratch folder" test -d "$(echo "$tmpbase"/tarnwick-sandbox.*)/etc/tarnwick"

# Non-root callers are refused clearly. The script is handed over open, as the checkout's
# folders may be closed to that user.
refusal=$(setpriv --reuid=65534 --regid=65534 --clear-groups /bin/bash /dev/fd/3 -- /bin/true 2>&1 3<"$SANDBOX")
check "a non-root caller is refused" grep -q "must be run as root" <<<"$refusal"

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
