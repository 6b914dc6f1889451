#!/bin/bash
# Runs one program's binary in the sandbox on a desktop and drives it as a user would,
# through one scenario of gui_e2e.py: real key and pointer input, what is shown read through
# AT-SPI, the files afterwards. The default scenario checks what a user sees after the first
# load and the files after one save. DESKTOP is x11 (a virtual display with a window manager;
# xdotool) or wayland-focus or wayland-urgent (a headless sway whose windows asking to be
# activated get the focus, or are only marked urgent, sway's default; wtype and the test's
# virtual pointer). Every process started here (display or compositor, window manager,
# session bus, accessibility bus, the program, which the probe starts) is ended by its PID,
# with its children, and the scratch folder removed.
set -uo pipefail

readonly USAGE="usage: gui_e2e_test.sh PROGRAM BUILD_DIR [SCENARIO [x11|wayland-focus|wayland-urgent]]"
readonly PROGRAM=${1:?$USAGE}
# Absolute: the sandbox and the helper stand-in name the binaries from another folder.
readonly BUILD_DIR=$(realpath "${2:?$USAGE}")
readonly SCENARIO=${3:-first-load}
readonly DESKTOP=${4:-x11}
readonly HERE=$(dirname "$(realpath "$0")")
readonly SANDBOX=$HERE/../../tools/sandbox
readonly PROBE=$HERE/gui_e2e.py
readonly PYTHON=/usr/bin/python3 # the one python3-pyatspi is built for
readonly AT_SPI_LAUNCHER=/usr/libexec/at-spi-bus-launcher
# A deadline, not a pause: every wait ends as soon as what it waits for is there.
readonly START_SECONDS=60

[[ $(id -u) -eq 0 ]] || { echo "gui_e2e_test.sh: must run as root (tools/sandbox)" >&2; exit 2; }
[[ -x $BUILD_DIR/bin/$PROGRAM ]] || { echo "gui_e2e_test.sh: $BUILD_DIR/bin/$PROGRAM is not built" >&2; exit 2; }
case $DESKTOP in
  x11) ;;
  wayland-focus | wayland-urgent)
    readonly POINTER=$BUILD_DIR/tests/wayland-virtual-pointer
    [[ -x $POINTER ]] || { echo "gui_e2e_test.sh: $POINTER is not built" >&2; exit 2; } ;;
  *) echo "$USAGE" >&2; exit 2 ;;
esac

started=()
# A process and its descendants, ended by PID, children first.
end_tree() {
  local pid=$1 child
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
    end_tree "$child"
  done
  kill "$pid" 2>/dev/null || true
}
# Outside /tmp, which the sandbox replaces: the bus sockets must be reachable from inside.
work=$(mktemp -d -p /var/tmp tarnwick-gui-e2e.XXXXXXXX)
cleanup() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    end_tree "${started[i]}"
  done
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    wait "${started[i]}" 2>/dev/null
  done
  rm -rf --one-file-system -- "$work"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

# Polls COMMAND until it succeeds, up to START_SECONDS.
wait_until() {
  local tries=$((START_SECONDS * 10))
  until "$@" >/dev/null 2>&1; do
    ((--tries > 0)) || return 1
    sleep 0.1
  done
}

scratch=$work/scratch
run=$work/run
mkdir -p "$scratch" && mkdir -m 700 "$run"

export XDG_RUNTIME_DIR=$run
unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS

start_x11() {
  # Xvfb takes the first free display itself (tests run side by side) and says which.
  # -noreset: the server must not reset (refusing connections meanwhile) when the first probe
  # disconnects before the window manager connects.
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$run/display" >/dev/null 2>&1 &
  started+=($!)
  wait_until test -s "$run/display" || { echo "FAILED: no virtual display"; exit 1; }
  export DISPLAY=:$(<"$run/display") TARNWICK_DESKTOP=x11
  wait_until xdpyinfo || { echo "FAILED: no virtual display on $DISPLAY"; exit 1; }
  openbox >"$work/openbox.log" 2>&1 &
  started+=($!)
  # A window mapped before the window manager runs is never activated: wait for its mark.
  wait_until sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    { echo "FAILED: no window manager"; cat "$work/openbox.log"; exit 1; }
}

# Finds the compositor's Wayland socket (not its lock) and IPC socket in the runtime folder.
find_wayland_sockets() {
  local socket
  for socket in "$run"/wayland-*; do
    [[ -S $socket ]] && WAYLAND_DISPLAY=${socket##*/} && break
  done
  for socket in "$run"/sway-ipc.*.sock; do
    [[ -S $socket ]] && SWAYSOCK=$socket && break
  done
  [[ -n ${WAYLAND_DISPLAY:-} && -n ${SWAYSOCK:-} ]] && swaymsg -s "$SWAYSOCK" -t get_version
}

start_wayland() {
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
  # Alt+F4 closes the focused window, as the window managers of the big desktops do.
  printf '%s\n' "output HEADLESS-1 resolution 1280x800" "xwayland disable" \
    "focus_on_window_activation ${DESKTOP#wayland-}" "bindsym Mod1+F4 kill" >"$work/sway.conf"
  # sway refuses to run as root: it runs as a user of its own user namespace, its sockets
  # still root's. No input devices of its own: the probe adds a keyboard and a pointer.
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    unshare --user --map-user=1000 --map-group=1000 sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
  started+=($!)
  wait_until find_wayland_sockets || { echo "FAILED: no compositor"; cat "$work/sway.log"; exit 1; }
  find_wayland_sockets >/dev/null
  export WAYLAND_DISPLAY SWAYSOCK TARNWICK_DESKTOP=wayland TARNWICK_POINTER=$POINTER
  export TARNWICK_SCREENSHOTS=$BUILD_DIR/tests/wayland-screenshots
}

if [[ $DESKTOP == x11 ]]; then start_x11; else start_wayland; fi

dbus-daemon --session --nofork --address="unix:path=$run/bus" --print-pid >"$run/bus.pid" 2>/dev/null &
started+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus
wait_until dbus-send --session --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId ||
  { echo "FAILED: no session bus"; exit 1; }
"$AT_SPI_LAUNCHER" --launch-immediately --a11y=1 >/dev/null 2>&1 &
started+=($!)
wait_until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress ||
  { echo "FAILED: no accessibility bus"; exit 1; }

# The probe starts the program in the sandbox (as often as its scenario needs) and ends it.
TARNWICK_SANDBOX=$SANDBOX TARNWICK_PROGRAM=$BUILD_DIR/bin/$PROGRAM TARNWICK_WORK=$work \
  "$PYTHON" "$PROBE" "$SCENARIO" "$PROGRAM" "$scratch"
status=$?
if ((status != 0)); then
  # Without the protocol lines a Wayland run logs for the window checks.
  echo "--- $PROGRAM's output:"
  cat "$work"/program*.log 2>/dev/null | grep -av '^\[ *[0-9]*\.[0-9]*\] '
fi
exit "$status"
