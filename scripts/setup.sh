#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the tests need, and registers
# qemu for i386 ELF so that the 32-bit Wine loader runs on kernels without 32-bit support.
# Idempotent: a machine that already has everything is left as it is.
set -euo pipefail

packages=(
  cmake make ninja-build g++ libgtest-dev libbenchmark-dev
  # The static check reads compile databases, and the test-times script /proc, with Perl.
  perl
  clang libclang-rt-14-dev clang-tidy clang-format cppcheck
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine wine64 wine32:i386 wine32-preloader:i386 wine64-preloader qemu-user-static
  xvfb xdotool x11-utils imagemagick
  # A Linux desktop to try the program on: IceWM draws the frames and holds the tray.
  icewm
  # Wine's own fonts: without them the caption buttons' glyphs (Marlett) show as letters.
  fonts-wine
  # The release package and its setup (makensis builds Windows setups on Linux).
  git zip unzip nsis
  # The tests read the package managers' manifests back (YAML and JSON).
  python3 python3-yaml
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

# The kernel here runs no 32-bit x86 code: hand i386 ELF to qemu.
if [ "$(id -u)" -eq 0 ]; then
  mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc none /proc/sys/fs/binfmt_misc || true
  if [ -d /proc/sys/fs/binfmt_misc ] && [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
    echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:OCF' \
      > /proc/sys/fs/binfmt_misc/register
  fi
fi
