# Sample data for trying Journalviewer in the sandbox: a generated log of a few hundred
# thousand lines at /var/log/tarnwick.log. Sourced by tools/try.

# Lines in the sample log.
readonly TRY_JOURNALVIEWER_LINES=300000

# Fills the scratch folder SCRATCH (as tools/sandbox lays it out) using the generator in
# the build folder BUILD. A log left from an earlier try is kept.
try_Journalviewer_sample() {
  local scratch=$1 build=$2
  local log=$scratch/log/tarnwick.log
  mkdir -p "$(dirname "$log")"
  if [[ ! -s $log ]]; then
    "$build/bin/journalviewer-loggen" "$TRY_JOURNALVIEWER_LINES" >"$log"
    chmod 644 "$log"
  fi
}
