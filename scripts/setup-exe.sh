#!/usr/bin/env bash
# Builds Notifier's setup with NSIS (makensis runs on Linux) from the files of the release zip:
#   setup-exe.sh STAGE VERSION ICON PICTURE OUT.exe
# STAGE holds Notifier.exe, README.txt and LICENSE.txt; ICON is the program's icon and PICTURE
# the side picture of the welcome and finish pages (icontool --setup-picture). The same
# inputs give the same bytes (package/Notifier.nsi stores no file times).
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 STAGE VERSION ICON PICTURE OUT.exe" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
stage=$(cd "$1" && pwd) version=$2 icon=$(realpath "$3") picture=$(realpath "$4") out=$(realpath "$5")
command -v makensis >/dev/null || { echo "setup-exe: no makensis: install nsis (scripts/setup.sh)" >&2; exit 1; }
# -V2: warnings and errors only; -WX: a warning (such as an unknown name) fails the build.
nsis() { makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DICON="$icon" -DPICTURE="$picture" "$@" "$top/package/Notifier.nsi"; }
# "Space required" includes the uninstaller, which the setup writes and does not pack: a first
# build measures it.
first=$(mktemp -d)
trap 'rm -rf "$first"' EXIT
nsis -DOUTFILE="$first/measure-setup.exe" -DUNINSTALLER_KB=0 -DUNINSTALLER_SIZE_TO="$first/size"
nsis -DOUTFILE="$out" -DUNINSTALLER_KB=$((($(cat "$first/size") + 1023) / 1024))
