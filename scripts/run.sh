#!/usr/bin/env bash
# Starts a Notifier executable under Wine. On $DISPLAY when there is one; otherwise on a virtual
# display with a Wine desktop (taskbar and tray), writing a screenshot and printing its path.
set -euo pipefail
exe=$(realpath "${1:-build/win64/Notifier.exe}")
top=$(cd "$(dirname "$0")/.." && pwd)
state="$top/build/run"
mkdir -p "$state"

export WINEPREFIX="$state/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
loader=/usr/lib/wine/wine64
# A PE32 image (the release) needs the 32-bit loader (under qemu where the kernel runs no 32-bit code).
[ "$(od -An -tx1 -j"$(( $(od -An -tu4 -j60 -N4 "$exe") + 24 ))" -N2 "$exe" | tr -d ' ')" = "0b01" ] && loader=wine
if [ ! -d "$WINEPREFIX" ]; then
  echo "run: making a Wine prefix in $WINEPREFIX (once)"
  "$loader" wineboot -i >/dev/null 2>&1
fi
# Wine's own fonts (fonts-wine) lie where this Wine does not look: without Marlett the caption
# buttons show letters.
ln -sf /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "run: starting $exe on $DISPLAY"
  exec "$loader" "$exe"
fi

display=:$(( 90 + RANDOM % 100 ))
while [ -e "/tmp/.X11-unix/X${display#:}" ]; do display=:$(( ${display#:} + 1 )); done
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wineserver -k 2>/dev/null || true' EXIT INT TERM
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
echo "run: no display; started a virtual display $DISPLAY with a Wine desktop"
"$loader" explorer /desktop=Notifier,1024x768 "$exe" &
program=$!
for _ in $(seq 100); do xwininfo -root -tree 2>/dev/null | grep -q '"Form1"' && break; sleep 0.2; done
sleep 1
shot="$state/screenshot.png"
import -window root "$shot"
echo "run: screenshot of the desktop: $shot"
echo "run: Notifier runs until it is closed (Ctrl+C stops it)"
wait $program
