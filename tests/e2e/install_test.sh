#!/bin/bash
# Installs the build as cmake --install does and checks what an administrator and pkexec rely
# on: the root side staged at /usr/local (DESTDIR), an install by another user refused unless
# staged, then everything into a scratch prefix (the
# programs, the helper and askpass root-owned and writable by root only, the polkit action
# naming the helper of that prefix, valid desktop entries and icons), then the uninstall.
set -uo pipefail

readonly BUILD_DIR=${1:?usage: install_test.sh BUILD_DIR}
readonly ACTION_FILE=share/polkit-1/actions/org.tarnwick.admin-helper.policy
readonly PREFIX=/usr/local
readonly PROGRAMS=(Accountkeeper Daemonkeeper Journalviewer)
readonly LIBEXEC_PROGRAMS=(tarnwick-admin-helper tarnwick-askpass)
readonly MANIFEST=$BUILD_DIR/install_manifest.txt

failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# The exec.path annotation of a polkit action file.
exec_path() {
  sed -n 's|.*key="org.freedesktop.policykit.exec.path">\([^<]*\)<.*|\1|p' "$1"
}

# Checks a libexec program: root's, mode 755 (writable by root only).
check_root_program() {
  local shown=$1 installed=$2
  check "$shown is installed and executable" test -x "$installed"
  check "$shown is root's, mode 755" test "$(stat -c '%U:%G %a' "$installed" 2>/dev/null)" = "root:root 755"
}

stage=$(mktemp -d)
# A full install rewrites the build's manifest: keep the administrator's own one.
saved_manifest=""
if [[ -f $MANIFEST ]]; then
  saved_manifest=$stage/saved-manifest
  cp -p "$MANIFEST" "$saved_manifest"
fi
restore() {
  if [[ -n $saved_manifest ]]; then cp -p "$saved_manifest" "$MANIFEST"; else rm -f "$MANIFEST"; fi
  rm -rf --one-file-system -- "$stage"
}
trap restore EXIT

# 1. The root side staged for a package at the default prefix.
DESTDIR=$stage/dest cmake --install "$BUILD_DIR" --prefix "$PREFIX" --component admin >/dev/null ||
  { echo "FAILED: cmake --install --component admin"; exit 1; }

policy=$stage/dest$PREFIX/$ACTION_FILE
check "the polkit action is installed" test -f "$policy"
check "the polkit action is well-formed XML" xmllint --noout --nonet "$policy"
check "the action id" grep -q '<action id="org.tarnwick.admin-helper">' "$policy"
check "active sessions authenticate as admin, every time" grep -q '<allow_active>auth_admin</allow_active>' "$policy"
check "other sessions are refused" grep -q '<allow_any>no</allow_any>' "$policy"
check "inactive sessions are refused" grep -q '<allow_inactive>no</allow_inactive>' "$policy"
check "the prompt names the Tarnwick mail server" grep -q '<message>[^<]*Tarnwick mail server' "$policy"
check "the exec.path annotation names the installed helper" \
  test "$(exec_path "$policy")" = "$PREFIX/libexec/tarnwick-admin-helper"
for program in "${LIBEXEC_PROGRAMS[@]}"; do
  check_root_program "$PREFIX/libexec/$program" "$stage/dest$PREFIX/libexec/$program"
done

# 2. An install by a user who is not root, without DESTDIR, stops before it installs
# anything: it would leave a helper of that user's that the action names. The user is uid
# 65534 of a user namespace, so it reads the build folder however the folder's parents are
# set (a setpriv'd user could not: cmake checks access with the real uid).
userprefix=$stage/user-prefix
mkdir -m 0777 "$userprefix"
refusal=$(unshare --user --map-user=65534 --map-group=65534 -- \
  cmake --install "$BUILD_DIR" --prefix "$userprefix" 2>&1)
status=$?
check "a non-root install without DESTDIR fails" test "$status" -ne 0
check "... saying to install as root or stage into DESTDIR" grep -q "Install as root" <<<"$refusal"
check "... and installs nothing" test -z "$(ls -A "$userprefix")"

# 3. Everything, into a prefix other than the configured one.
prefix=$stage/prefix
cmake --install "$BUILD_DIR" --prefix "$prefix" >/dev/null || { echo "FAILED: cmake --install"; exit 1; }

for program in "${PROGRAMS[@]}"; do
  check "bin/$program is installed and executable" test -x "$prefix/bin/$program"
done
for program in "${LIBEXEC_PROGRAMS[@]}"; do
  check_root_program "libexec/$program" "$prefix/libexec/$program"
done
check "libexec/ is writable by root only" \
  test "$(stat -c '%U %A' "$prefix/libexec" | cut -c1-5,11,14)" = "root --"
check "the action installed with --prefix names that prefix's helper" \
  test "$(exec_path "$prefix/$ACTION_FILE")" = "$prefix/libexec/tarnwick-admin-helper"

for program in "${PROGRAMS[@]}"; do
  lower=${program,,}
  entry=$prefix/share/applications/tarnwick-$lower.desktop
  icon=$prefix/share/icons/hicolor/scalable/apps/tarnwick-$lower.svg
  check "$program: desktop-file-validate accepts its entry" desktop-file-validate "$entry"
  check "$program: the entry starts the program" grep -qx "Exec=$program" "$entry"
  check "$program: the entry names its icon" grep -qx "Icon=tarnwick-$lower" "$entry"
  check "$program: its icon is an SVG" \
    bash -c 'xmllint --noout --nonet "$1" && grep -q "<svg" "$1"' _ "$icon"
done

# 4. Uninstall as README.md says: every installed file is in the manifest.
check "the manifest lists the installed files" test -s "$MANIFEST"
xargs -d '\n' rm -f -- <"$MANIFEST"
left=$(find "$prefix" -not -type d)
check "uninstalling from the manifest leaves no file behind${left:+ (left: $left)}" test -z "$left"

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
