#!/usr/bin/env bash
# Builds Notifier's setup with NSIS (makensis runs on Linux) from the files of the release zip:
#   setup-exe.sh STAGE VERSION ICON PICTURE OUT.exe [sign|attach UNINSTALLER.sig SETUP.sig]
# STAGE holds Notifier.exe, README.txt and LICENSE.txt; ICON is the program's icon and PICTURE
# the side picture of the welcome and finish pages (icontool --setup-picture). The same
# inputs give the same bytes (package/Notifier.nsi stores no file times).
# With sign, the uninstaller is signed as makensis builds it, before it is packed, and the setup
# once written, each signature also written alone to the file named (scripts/sign.sh, whose
# identity comes from the environment); with attach, those files' signatures are attached
# instead, which rebuilds a signed setup from the same inputs.
# PROJECT_URL, when the environment gives it, becomes the installed-apps entry's links.
set -euo pipefail
[ $# -eq 5 ] || [ $# -eq 8 ] || { echo "usage: $0 STAGE VERSION ICON PICTURE OUT.exe [sign|attach UNINSTALLER.sig SETUP.sig]" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)
stage=$(cd "$1" && pwd) version=$2 icon=$(realpath "$3") picture=$(realpath "$4") out=$(realpath "$5")
command -v makensis >/dev/null || { echo "setup-exe: no makensis: install nsis (scripts/setup.sh)" >&2; exit 1; }
steps=()
if [ $# -eq 8 ]; then
  case $6 in sign | attach) ;; *) echo "setup-exe: $6 is neither sign nor attach" >&2; exit 2 ;; esac
  # makensis puts the file's path for %1 and runs the command through the shell.
  step="bash \"$top/scripts/sign.sh\" $6 \"%1\""
  steps=(-DUNINSTALLER_STEP="$step \"$(realpath "$7")\" \"Notifier Uninstall\""
    -DSETUP_STEP="$step \"$(realpath "$8")\" \"Notifier Setup\"")
fi
# -V2: warnings and errors only; -WX: a warning (such as an unknown name) fails the build.
links=()
[ -z "${PROJECT_URL:-}" ] || links=(-DPROJECT_URL="${PROJECT_URL%/}")
nsis() { makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DICON="$icon" -DPICTURE="$picture" "${links[@]}" "$@" "$top/package/Notifier.nsi"; }
# "Space required" includes the uninstaller, which the setup writes and does not pack: a first
# build measures it, signed as it will be.
first=$(mktemp -d)
trap 'rm -rf "$first"' EXIT
nsis -DOUTFILE="$first/measure-setup.exe" -DUNINSTALLER_KB=0 -DUNINSTALLER_SIZE_TO="$first/size" "${steps[@]:0:1}"
nsis -DOUTFILE="$out" -DUNINSTALLER_KB=$((($(cat "$first/size") + 1023) / 1024)) "${steps[@]}"
