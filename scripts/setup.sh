#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the tests need, and, where the
# kernel runs no 32-bit x86 code, registers qemu for i386 ELF so that 32-bit Wine runs.
# Idempotent: a machine that already has everything is left as it is. Fails, saying why, where
# 32-bit programs cannot be made to run.
set -euo pipefail

fail() {
  echo "setup: $*" >&2
  exit 1
}

packages=(
  cmake make ninja-build g++ libgtest-dev libbenchmark-dev
  # The static check reads compile databases, and the test-times script /proc, with Perl.
  perl
  clang libclang-rt-14-dev clang-tidy clang-format cppcheck shellcheck
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 wine32:i386 wine32-preloader:i386 wine64-preloader qemu-user-static
  xvfb xdotool x11-utils imagemagick
  # A Linux desktop to try the program on: IceWM draws the frames and holds the tray.
  icewm
  # Wine's own fonts: without them the caption buttons' glyphs (Marlett) show as letters.
  fonts-wine
  # The release package and its setup (makensis builds Windows setups on Linux).
  git zip unzip nsis
  # Signing the release with Authenticode, and the signing tests' throwaway certificates; curl
  # asks the time-stamp servers for a token before the build.
  osslsigncode openssl curl
  # The tests read the package managers' manifests back (YAML and JSON) and hold them to the
  # rules of their schemas.
  python3 python3-yaml python3-jsonschema
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The release and its setup run under 32-bit Wine. i386's own loader (from libc6:i386, which
# wine32 brings) is the smallest 32-bit program to try.
runs_32bit() { /lib/ld-linux.so.2 --version >/dev/null 2>&1; }
if ! runs_32bit; then
  # A kernel without 32-bit x86 support: the kernel's binfmt_misc hands i386 ELF to qemu, for
  # every process on the machine until the next boot.
  binfmt=/proc/sys/fs/binfmt_misc
  [ "$(id -u)" -eq 0 ] ||
    fail "this kernel runs no 32-bit x86 programs; run as root to register qemu for them"
  mountpoint -q $binfmt || mount -t binfmt_misc none $binfmt 2>/dev/null ||
    fail "this kernel runs no 32-bit x86 programs, and binfmt_misc, which would hand them to qemu, cannot be mounted (in a container: register qemu-i386 with the flag F on the host, or start the container privileged)"
  if [ -e $binfmt/qemu-i386 ]; then
    echo 1 >$binfmt/qemu-i386 || fail "enabling $binfmt/qemu-i386 failed"
  else
    # shellcheck disable=SC2028 # the kernel reads the \x escapes itself
    echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:OCF' \
      >$binfmt/register || fail "registering qemu-i386 in $binfmt failed"
  fi
  runs_32bit || fail "32-bit x86 programs still do not run with qemu registered in $binfmt/qemu-i386"
  echo "setup: 32-bit x86 programs now run through qemu-i386-static, for every process on this machine until the next boot"
fi
