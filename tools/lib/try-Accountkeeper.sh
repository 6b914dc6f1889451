# Sample users and aliases for trying Accountkeeper in the sandbox. Sourced by tools/try.

# Fills the scratch folder SCRATCH (as tools/sandbox lays it out); what exists is kept,
# so edits made while trying survive the next try.
try_Accountkeeper_sample() {
  local scratch=$1
  local conf=$scratch/etc/tarnwick
  mkdir -p "$conf"

  if [[ ! -e $conf/users.conf ]]; then
    {
      echo "# User data created by Tarnwick Accountkeeper"
      echo "postmaster Pm-7f3kQ2"
      echo "sales s4les-Team"
      echo "support Help!desk9"
      echo "# billing moved to the accounting server in March"
      local name
      for name in alice bob carol dave erin frank grace heidi ivan judy karl laura mallory \
        nina oscar peggy quentin rupert sybil trent ursula victor walter xena yves zoe; do
        echo "$name ${name^}-pass-$((${#name} * 7))"
      done
    } >"$conf/users.conf"
    chmod 700 "$conf/users.conf"
  fi

  if [[ ! -e $conf/aliases.conf ]]; then
    cat >"$conf/aliases.conf" <<'ALIASES'
# Alias data created by Tarnwick Accountkeeper
abuse postmaster
hostmaster postmaster
webmaster postmaster
info sales
orders sales
shop sales
help support
tickets support
a.smith alice
bob.jones bob
robert bob
c.miller carol
dave.k dave
billing accounting
grace.h grace
ivan.p ivan
k.weber karl
zoe.w zoe
ALIASES
    chmod 700 "$conf/aliases.conf"
  fi
}
