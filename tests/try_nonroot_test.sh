#!/bin/bash
# tools/try as a user who is not root (nobody) stops at once and says why. The two scripts are
# copied where that user can read them: the checkout may lie in a folder only root may enter.
set -uo pipefail
readonly SOURCE=${1:?usage: try_nonroot_test.sh PROJECT_SOURCE_DIR}
copy=$(mktemp -d)
trap 'rm -rf -- "$copy"' EXIT
mkdir -p "$copy/tools/lib"
cp "$SOURCE/tools/try" "$copy/tools/"
cp "$SOURCE/tools/lib/common.sh" "$copy/tools/lib/"
chmod -R a+rX "$copy"
output=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$copy/tools/try" 2>&1)
status=$?
echo "$output"
[[ $status -eq 2 && $output == "tools/try: must run as root"* ]] ||
  { echo "FAILED: exit $status, expected 2 and the reason"; exit 1; }
