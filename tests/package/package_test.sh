#!/bin/bash
# Builds the Debian package from a build folder (cpack -G DEB) and checks it as a Debian
# maintainer and an administrator would: lintian reports no error, the AppStream data and
# desktop entries validate, every file is root's and none is writable by others, the
# dependencies name Qt 6 and pkexec or sudo; then installs it into a throwaway root (its
# own dpkg database, never the host's /usr), checks the installed helper, askpass and polkit
# action, and removes it again. Prints the package's file list with owners and modes.
set -uo pipefail

readonly BUILD_DIR=${1:?usage: package_test.sh BUILD_DIR}
readonly PACKAGE=tarnwick-admin-kit
readonly PROGRAMS=(Accountkeeper Daemonkeeper Journalviewer)
readonly HELPER=/usr/libexec/tarnwick-admin-helper
readonly ASKPASS=/usr/libexec/tarnwick-askpass
readonly ACTION=/usr/share/polkit-1/actions/org.tarnwick.admin-helper.policy

failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

scratch=$(mktemp -d)
trap 'rm -rf --one-file-system -- "$scratch"' EXIT

# 1. The package, built as a packager would from this build folder.
if ! cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAILED: cpack -G DEB"
  exit 1
fi
deb=$(echo "$scratch"/out/"$PACKAGE"_*.deb)
check "one package was built" test -f "$deb"
[[ -f $deb ]] || exit 1

echo "--- $(basename "$deb"): control"
dpkg-deb --field "$deb"
echo "--- file list (mode, owner/group, size, path)"
dpkg-deb --contents "$deb" | awk '{ print $1, $2, $3, $6, $7, $8 }' | tee "$scratch/contents"

echo "--- lintian"
lintian --fail-on error --display-level '>=warning' "$deb" 2>&1 | tee "$scratch/lintian"
check "lintian reports no error" test "${PIPESTATUS[0]}" -eq 0

# 2. What the archive holds, as listed.
check "every entry belongs to root:root" \
  test -z "$(awk '$2 != "root/root"' "$scratch/contents")"
check "nothing is writable by group or others" \
  test -z "$(awk 'substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"' "$scratch/contents")"
check "nothing is setuid or setgid" test -z "$(awk '$1 ~ /[sS]/' "$scratch/contents")"
check "nothing outside /usr" test -z "$(awk '$NF !~ /^\.\/(usr\/.*)?$/' "$scratch/contents")"
depends=$(dpkg-deb --field "$deb" Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6; do
  check "depends on $library" grep -q "\b$library\b" <<<"$depends"
done
check "depends on pkexec or sudo" grep -q "pkexec | sudo" <<<"$depends"

# 3. Installed into a throwaway root with a dpkg database of its own.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
dpkg_root=(dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless
  --log=/dev/null)
check "dpkg installs the package in the throwaway root" \
  "${dpkg_root[@]}" --install "$deb"
check "dpkg lists it as installed" \
  test "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$PACKAGE")" = "install ok installed"

for program in "${PROGRAMS[@]}"; do
  check "/usr/bin/$program: root's, mode 755" \
    test "$(stat -c '%U:%G %a' "$root/usr/bin/$program")" = "root:root 755"
  # Each program starts the helper and askpass at ../libexec from its own folder.
  check "$program finds the installed helper and askpass beside it" \
    test -x "$root/usr/bin/../libexec/tarnwick-admin-helper" -a -x "$root/usr/bin/../libexec/tarnwick-askpass"
  lower=${program,,}
  check "$program: its desktop entry validates" \
    desktop-file-validate "$root/usr/share/applications/tarnwick-$lower.desktop"
  check "$program: its icon is installed" test -f "$root/usr/share/icons/hicolor/scalable/apps/tarnwick-$lower.svg"
  check "$program: its manual page is installed" test -f "$root/usr/share/man/man1/$program.1.gz"
done
for page in tarnwick-admin-helper tarnwick-askpass; do
  check "$page: its manual page is installed" test -f "$root/usr/share/man/man8/$page.8.gz"
done
for program in "$HELPER" "$ASKPASS"; do
  check "$program: root's, mode 755" test "$(stat -c '%U:%G %a' "$root$program")" = "root:root 755"
done
check "the polkit action names the installed helper" \
  test "$(sed -n 's|.*key="org.freedesktop.policykit.exec.path">\([^<]*\)<.*|\1|p' "$root$ACTION")" = "$HELPER"
check "the polkit action asks for an administrator every time" \
  grep -q '<allow_active>auth_admin</allow_active>' "$root$ACTION"
check "the copyright file is installed" test -s "$root/usr/share/doc/$PACKAGE/copyright"
writable=$(find "$root/usr" -perm /022 -not -type l)
check "nothing installed is writable by group or others${writable:+ ($writable)}" test -z "$writable"
foreign=$(find "$root/usr" \( -not -user root -o -not -group root \))
check "everything installed is root's${foreign:+ ($foreign)}" test -z "$foreign"

echo "--- appstreamcli validate"
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml
check "appstreamcli accepts the metainfo files" test $? -eq 0
check "one metainfo file per program" \
  test "$(find "$root/usr/share/metainfo" -name '*.metainfo.xml' | wc -l)" -eq "${#PROGRAMS[@]}"

# 4. Removed again: nothing of the package is left.
check "dpkg removes the package" "${dpkg_root[@]}" --purge "$PACKAGE"
left=$(find "$root/usr" -not -type d 2>/dev/null)
check "removing leaves no file behind${left:+ (left: $left)}" test -z "$left"

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
