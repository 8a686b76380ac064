#!/usr/bin/env bash
# The Windows builds' CMAKE_CROSSCOMPILING_EMULATOR: runs a Windows program in the test run's Wine
# session and returns its exit status.
#   emulator.sh SESSION_DIR PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 SESSION_DIR PROGRAM.exe [ARGUMENTS...]" >&2; exit 2; }
session=$1 exe=$2
shift 2
if [ ! -r "$session/env" ]; then
  echo "emulator: no Wine session in $session. Run the tests with ctest from the native build tree," \
    "whose fixture wine.session.start makes one, or start one by hand:" \
    "tests/wine/session.sh start $session KEEPER.exe" >&2
  exit 1
fi
. "$session/env"
# The optional header's magic tells PE32 (0x10b, the release build) from PE32+ (0x20b).
header=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
magic=$(od -An -tx1 -j$((header + 24)) -N2 "$exe" | tr -d ' ')
case $magic in
  0b02) loader=/usr/lib/wine/wine64 ;;
  0b01) loader=/usr/lib/wine/wine ;;  # runs under qemu on kernels without 32-bit support
  *) echo "emulator: $exe is not a PE image (magic '$magic')" >&2; exit 2 ;;
esac
exec "$loader" "$exe" "$@"
