# Shared by the tools/ scripts: the project root, the Debian packages the kit needs,
# and installing those that are missing.
TARNWICK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Packages to build and test the kit (the sandbox, the virtual display and the
# non-root admin paths are exercised by the tests, so they belong here too).
TARNWICK_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config zlib1g-dev
  qt6-base-dev qt6-base-dev-tools qt6-l10n-tools libgl-dev qt6-qpa-plugins libqt6svg6
  libgtest-dev libgmock-dev
  bubblewrap sudo polkitd pkexec openssl libxml2-utils
  xvfb xauth openbox x11-utils imagemagick desktop-file-utils at-spi2-core python3-pyatspi dbus-daemon xdotool
  sway wtype grim qt6-wayland foot libwayland-dev libwayland-bin wayland-protocols
  clang libclang-rt-14-dev clang-format
  dpkg-dev lintian appstream
)

# What the arm64 cross build needs beside the build packages: the cross compiler, the
# emulator that runs its tests, and the arm64 libraries from Debian's multiarch archive.
TARNWICK_ARM64_PACKAGES=(
  g++-aarch64-linux-gnu qemu-user
  qt6-base-dev:arm64 libgl-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 zlib1g-dev:arm64
)
# The targets the arm64 cross build builds: the tests labelled "unit" and what they link.
TARNWICK_ARM64_TARGETS=(accountkeeper_core_tests daemonkeeper_core_tests journalviewer_logic_tests
  common_text_tests admin_helper_tests fuzz_regression_tests)

# Lets dpkg install packages of another architecture (arm64) beside the machine's own.
tarnwick_ensure_architecture() {
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  if ! dpkg --print-foreign-architectures | grep -qx "$1"; then
    "${sudo[@]}" dpkg --add-architecture "$1"
    "${sudo[@]}" apt-get update -q
  fi
}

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

# Configures the kit in DIR with a preset of CMakePresets.json (dev, sanitize, arm64, ...)
# and builds it, or the given targets:  tarnwick_build PRESET DIR [--target TARGET...]
tarnwick_build() {
  local preset=$1 dir=$2
  shift 2
  (cd "$TARNWICK_ROOT" && cmake --preset "$preset" -B "$dir" >/dev/null)
  cmake --build "$dir" -j "$(nproc)" "$@"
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
