# Sample data for trying Daemonkeeper in the sandbox: a domains file, the stand-in control
# tool at /usr/local/bin/tarnwickctl and a start-at-boot item to copy. Sourced by tools/try.

# Fills the scratch folder SCRATCH (as tools/sandbox lays it out); what exists is kept,
# so edits made while trying survive the next try.
try_Daemonkeeper_sample() {
  local scratch=$1
  local conf=$scratch/etc/tarnwick
  local item=$conf/Tarnwick
  mkdir -p "$conf" "$scratch/bin" "$scratch/StartupItems"

  if [[ ! -e $conf/domains.conf ]]; then
    cat >"$conf/domains.conf" <<'DOMAINS'
# Domain configuration created by Tarnwick Daemonkeeper

example.org
mail.example.org
   # lists.example.org is served by the other relay
example.net
shop.example.com
example.org
DOMAINS
    chmod 644 "$conf/domains.conf"
  fi

  install -m 755 "$TARNWICK_ROOT/tools/tarnwickctl" "$scratch/bin/tarnwickctl"

  if [[ ! -e $item ]]; then
    mkdir -p "$item/Resources"
    cat >"$item/Tarnwick" <<'ITEM'
#!/bin/sh
# Start-at-boot item of the Tarnwick mail service (sample).
exec /usr/local/bin/tarnwickctl "${1:-start}"
ITEM
    chmod 755 "$item/Tarnwick"
    cat >"$item/Resources/StartupParameters.plist" <<'PARAMS'
{
  Description = "Tarnwick mail service";
  Provides = ("Tarnwick");
  Requires = ("Network");
}
PARAMS
  fi
}
