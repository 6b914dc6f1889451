#!/bin/bash
# Runs journalviewer-bench under a memory limit, as on a server whose memory is smaller than
# its log: bench/journalviewer-cgroup.sh LIMIT_BYTES BENCH ARGS...  (as root). The limit holds
# for the bench's own memory and the page cache it brings in, as a memory cgroup counts them
# (version 2, or version 1's memory controller, swap included where it is counted). Prints the
# bench's figures, then the cgroup's peak and whether the limit was ever hit.
set -euo pipefail
readonly USAGE="usage: journalviewer-cgroup.sh LIMIT_BYTES BENCH ARGS..."
readonly LIMIT=${1:?$USAGE}
shift
[[ $# -ge 1 ]] || { echo "$USAGE" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "journalviewer-cgroup.sh: must run as root (it makes a cgroup)" >&2; exit 2; }

name=tarnwick-bench-$$
if [[ -f /sys/fs/cgroup/cgroup.controllers ]]; then
  group=/sys/fs/cgroup/$name
  mkdir "$group"
  echo "$LIMIT" >"$group/memory.max"
  echo 0 >"$group/memory.swap.max" 2>/dev/null || true
  peak_file=$group/memory.peak
  events() { grep -E '^(max|oom|oom_kill) ' "$group/memory.events" | tr '\n' ' '; }
else
  group=/sys/fs/cgroup/memory/$name
  mkdir "$group"
  echo "$LIMIT" >"$group/memory.limit_in_bytes"
  echo "$LIMIT" >"$group/memory.memsw.limit_in_bytes" 2>/dev/null || true
  peak_file=$group/memory.max_usage_in_bytes
  events() { echo "failcnt $(cat "$group/memory.failcnt") $(grep -E '^oom_kill ' "$group/memory.oom_control" || true)"; }
fi
cleanup() { rmdir "$group" 2>/dev/null || true; }
trap cleanup EXIT

# The bench runs in the group from its first instruction: a shell that joins it, then execs.
status=0
sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$group" "$@" || status=$?
echo "cgroup_limit_bytes $LIMIT"
echo "cgroup_peak_bytes $(cat "$peak_file")"
echo "cgroup_events $(events)"
echo "exit_status $status"
exit "$status"
