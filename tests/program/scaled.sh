#!/usr/bin/env bash
# The program at 120 and 144 dpi on the case's own desktop: sets Wine's LogPixels, restarts the
# session's desktop for it and runs the driver's "scaled" case. The session (tests/wine/session.sh
# run) is the case's alone and ends with it, so the setting is not put back.
#   scaled.sh SESSION_DIR stress_test.exe Notifier.exe SHOTS_DIR
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 SESSION_DIR stress_test.exe Notifier.exe SHOTS_DIR" >&2; exit 2; }
session=$1 driver=$2 exe=$3 shots=$4
wine=$(cd "$(dirname "$0")/../wine" && pwd)
# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"

at_dpi() {
  (
    . "$session/env"
    /usr/lib/wine/wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  )
  "$wine/session.sh" restart "$session" >/dev/null
}

for dpi in 120 144; do
  at_dpi "$dpi"
  check "the scaled case at $dpi dpi" \
    "$wine/emulator.sh" "$session" "$driver" scaled "$exe" "$shots/stress.scaled.$dpi.png" "dpi=$dpi"
done
finish
