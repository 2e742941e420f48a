#!/bin/sh
# Installs the Debian packages that building and testing selmask need, and
# only those that are missing, so a second run is quiet and quick.
#
#   scripts/setup-machine.sh [GROUP...]
#
# Without a group: the build, the tests and the benchmarks. Groups add what
# only CI needs:
#   fuzz        clang and its runtime for the libFuzzer targets
#   sanitize    Ninja, which builds the sanitize preset
#   release     what the Debian package is made and checked with: dpkg-dev
#               (dpkg-shlibdeps), file (which CPack asks), lintian
#   clean-root  mmdebstrap, to make the clean Debian root of the set-up check
#   windows     the MinGW-w64 cross compiler and wine to run what it builds
#
# Installs as root, or through sudo when that needs no password; otherwise
# prints the apt-get line to run and exits with status 1.
set -eu

# What the build and the tests need. GoogleTest comes from libgtest-dev
# when it is installed, else the build compiles Debian's googletest sources
# (/usr/src/googletest), so that package is enough. The tests also drive
# programs in tmux (with ncurses-term's terminal types), trace system calls
# with strace, mount small file systems (util-linux), make FAT disk
# images (dosfstools, mtools, fdisk) and run DOS programs in DOSBox
# (dosbox, headless).
base="cmake g++ make libncurses-dev libbenchmark-dev tmux ncurses-term strace
  util-linux sed gawk coreutils dosfstools mtools fdisk dosbox"
fuzz="clang libclang-rt-dev"
sanitize="ninja-build"
release="dpkg-dev file lintian"
clean_root="mmdebstrap"
windows="g++-mingw-w64-x86-64-posix wine wine64"

usage() {
  echo "usage: $0 [fuzz] [sanitize] [release] [clean-root] [windows]" >&2
  exit 2
}

wanted=$base
for group in "$@"; do
  case $group in
    fuzz) wanted="$wanted $fuzz" ;;
    sanitize) wanted="$wanted $sanitize" ;;
    release) wanted="$wanted $release" ;;
    clean-root) wanted="$wanted $clean_root" ;;
    windows) wanted="$wanted $windows" ;;
    *) usage ;;
  esac
done

if ! command -v dpkg-query >/dev/null 2>&1; then
  # shellcheck disable=SC2086
  echo "setup-machine: not a Debian system; make sure these are installed:" $wanted >&2
  exit 0
fi

installed() {
  dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null | grep -qx installed
}

missing() {
  for package in "$@"; do
    installed "$package" || printf ' %s' "$package"
  done
}

# shellcheck disable=SC2086
to_install=$(missing $wanted)
if ! installed libgtest-dev && [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  to_install="$to_install googletest"
fi
[ -n "$to_install" ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root="sudo -n"
else
  line="apt-get update && apt-get install -y --no-install-recommends$to_install"
  echo "setup-machine: missing packages; as root, run:" >&2
  echo "  $line" >&2
  exit 1
fi

# Without recommends, which would pull in a desktop with wine; waits for
# another apt or dpkg run instead of failing on its lock.
apt_get() {
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=300 "$@"
}

echo "setup-machine: installing$to_install"
apt_get update >/dev/null
# shellcheck disable=SC2086
apt_get install --no-install-recommends $to_install
