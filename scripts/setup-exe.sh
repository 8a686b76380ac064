#!/usr/bin/env bash
# Builds Notifier's setup with NSIS (makensis runs on Linux) from the files of the release zip:
#   setup-exe.sh STAGE VERSION ICON OUT.exe
# STAGE holds Notifier.exe, README.txt and LICENSE.txt; ICON is the program's icon. The same
# inputs give the same bytes (package/Notifier.nsi stores no file times).
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 STAGE VERSION ICON OUT.exe" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
stage=$(cd "$1" && pwd) version=$2 icon=$(realpath "$3") out=$(realpath "$4")
command -v makensis >/dev/null || { echo "setup-exe: no makensis: install nsis (scripts/setup.sh)" >&2; exit 1; }
# -V2: warnings and errors only; -WX: a warning (such as an unknown name) fails the build.
makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DICON="$icon" -DOUTFILE="$out" \
  "$top/package/Notifier.nsi"
