#!/bin/bash
# Installs the root side of the build (component "admin") into a staging folder (DESTDIR) and checks what pkexec and sudo rely on:
# the helper and askpass root-owned and writable by root only, and the polkit action naming
# the installed helper.
set -uo pipefail

readonly BUILD_DIR=${1:?usage: install_test.sh BUILD_DIR}
readonly ACTION_FILE=share/polkit-1/actions/org.tarnwick.admin-helper.policy
readonly PREFIX=/usr/local

failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

stage=$(mktemp -d)
trap 'rm -rf --one-file-system -- "$stage"' EXIT
DESTDIR=$stage cmake --install "$BUILD_DIR" --prefix "$PREFIX" --component admin >/dev/null || { echo "FAILED: cmake --install"; exit 1; }

policy=$stage$PREFIX/$ACTION_FILE
check "the polkit action is installed" test -f "$policy"
check "the polkit action is well-formed XML" xmllint --noout --nonet "$policy"
check "the action id" grep -q '<action id="org.tarnwick.admin-helper">' "$policy"
check "active sessions authenticate as admin, kept" grep -q '<allow_active>auth_admin_keep</allow_active>' "$policy"
check "other sessions are refused" grep -q '<allow_any>no</allow_any>' "$policy"
check "inactive sessions are refused" grep -q '<allow_inactive>no</allow_inactive>' "$policy"
check "the prompt names the Tarnwick mail server" grep -q '<message>[^<]*Tarnwick mail server' "$policy"

helper=$(sed -n 's|.*key="org.freedesktop.policykit.exec.path">\([^<]*\)<.*|\1|p' "$policy")
check "the exec.path annotation names the installed helper" test "$helper" = "$PREFIX/libexec/tarnwick-admin-helper"
for program in "$helper" "$PREFIX/libexec/tarnwick-askpass"; do
  installed=$stage$program
  check "$program is installed and executable" test -x "$installed"
  check "$program is root's, mode 755" test "$(stat -c '%U:%G %a' "$installed" 2>/dev/null)" = "root:root 755"
done

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
