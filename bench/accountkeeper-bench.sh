#!/bin/bash
# Generates users.conf and aliases.conf with N users (default 100000) and two aliases
# each, then prints accountkeeper-bench's figures and awk's time on the same files (each
# the best of five rounds), and the window's load, add and save on them.
# Usage: bench/accountkeeper-bench.sh BUILD_DIR [N]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [N]}
count=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v n="$count" 'BEGIN {
  print "# User data created by Tarnwick Accountkeeper" > "'"$work"'/users.conf"
  print "# Alias data created by Tarnwick Accountkeeper" > "'"$work"'/aliases.conf"
  for (i = 0; i < n; i++) {
    printf "user%06d pass%06dword\n", i, i > "'"$work"'/users.conf"
    printf "alias%06da user%06d\nalias%06db user%06d\n", i, i, i, i > "'"$work"'/aliases.conf"
  }
}'
"$build/bin/accountkeeper-bench" "$work/users.conf" "$work/aliases.conf"
if [[ -x $build/bin/accountkeeper-window-bench ]]; then
  "$build/bin/accountkeeper-window-bench" "$work/users.conf" "$work/aliases.conf" | grep -v '^users '
fi
# awk, best of five rounds like the benchmark.
best=
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  awk '{print $1, $2}' "$work/users.conf" "$work/aliases.conf" >/dev/null
  end=$(date +%s%N)
  took=$((end - start))
  if [[ -z $best || $took -lt $best ]]; then best=$took; fi
done
printf 'awk_seconds %d.%09d\n' $((best / 1000000000)) $((best % 1000000000))
