# Shared by the tools/ scripts: the project root, the Debian packages the kit needs,
# and installing those that are missing.
TARNWICK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Packages to build and test the kit (the sandbox, the virtual display and the
# non-root admin paths are exercised by the tests, so they belong here too).
TARNWICK_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools libgl-dev qt6-qpa-plugins libqt6svg6
  libgtest-dev libgmock-dev
  bubblewrap sudo polkitd pkexec openssl libxml2-utils
  xvfb xauth openbox x11-utils imagemagick desktop-file-utils at-spi2-core python3-pyatspi dbus-daemon xdotool
  clang libclang-rt-14-dev
  dpkg-dev lintian appstream
)

# Installs every package of the given list that is not installed yet.
tarnwick_ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
  fi
}

# Configures and builds the kit in build/ (or $TARNWICK_BUILD_DIR).
tarnwick_build() {
  local dir=${TARNWICK_BUILD_DIR:-$TARNWICK_ROOT/build}
  cmake -S "$TARNWICK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$dir" -j "$(nproc)"
}

# Copies the checkout's files (tracked and untracked, not ignored ones, no build folders)
# to DEST, as a fresh clone would have them.
tarnwick_copy_checkout() {
  local dest=$1
  mkdir -p "$dest"
  if git -C "$TARNWICK_ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$TARNWICK_ROOT" ls-files -z --cached --others --exclude-standard |
      (cd "$TARNWICK_ROOT" && tar --null --no-recursion --ignore-failed-read -T - -cf -) | tar -C "$dest" -xf -
  else
    tar -C "$TARNWICK_ROOT" --exclude='./build*' --exclude=./.sandbox --exclude=./scratch -cf - . |
      tar -C "$dest" -xf -
  fi
}
