#!/usr/bin/env bash
# The Windows builds' CMAKE_CROSSCOMPILING_EMULATOR: runs a Windows program under Wine and
# returns its exit status.
#   emulator.sh --case ROOT TEMPLATE KEEPER.exe PROGRAM.exe [ARGUMENTS...]
#       in a Wine session of its own, started for this run from the prefix TEMPLATE and ended
#       after it, in ROOT/NAME (NAME is NOTIFIER_WINE_CASE, which the tests set to their own
#       name; a new folder without it); what the test cases use
#   emulator.sh SESSION_DIR PROGRAM.exe [ARGUMENTS...]
#       in the running session in SESSION_DIR (tests/wine/session.sh start)
set -euo pipefail
usage="usage: $0 --case ROOT TEMPLATE KEEPER.exe PROGRAM.exe [ARGUMENTS...] | SESSION_DIR PROGRAM.exe [ARGUMENTS...]"
if [ "${1:-}" == --case ]; then
  [ $# -ge 5 ] || { echo "$usage" >&2; exit 2; }
  root=$2 template=$3 keeper=$4
  shift 4
  if [ ! -d "$template/drive_c" ]; then
    echo "emulator: no template prefix at $template. Run the tests with ctest from the native build" \
      "tree, whose fixture wine.prefix makes it, or make it by hand: tests/wine/session.sh prefix $template" >&2
    exit 1
  fi
  mkdir -p "$root"
  if [ -n "${NOTIFIER_WINE_CASE:-}" ]; then
    session=$root/$NOTIFIER_WINE_CASE
  else
    session=$(mktemp -d "$root/case.XXXXXX")
  fi
  exec bash "$(dirname "$0")/session.sh" run "$session" "$keeper" "$template" "$0" "$session" "$@"
fi

[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
session=$1 exe=$2
shift 2
if [ ! -r "$session/env" ]; then
  echo "emulator: no Wine session in $session. Start one with" \
    "tests/wine/session.sh start $session KEEPER.exe [TEMPLATE]" >&2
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
