#!/usr/bin/env bash
# The signed setup, as dist.signing left it, installed silently under Wine in a session of its
# own: it installs the signed program, and the uninstaller it writes carries a signature that
# the test authority accepts and another refuses, with a right checksum, and removes Notifier.
#   signed-setup.sh WORK SIGNED KEEPER.exe TEMPLATE PROBE.exe
# SIGNED is dist.signing's folder: the setup (a/out), the unpacked program and the authorities.
set -uo pipefail
[ $# -eq 5 ] || { echo "usage: $0 WORK SIGNED KEEPER.exe TEMPLATE PROBE.exe" >&2; exit 2; }
work=$1 signed=$2 keeper=$3 template=$4 probe_exe=$5
top=$(cd "$(dirname "$0")/../.." && pwd)
wine64=/usr/lib/wine/wine64

# shellcheck source=tests/lib/checks.sh
. "$top/tests/lib/checks.sh"
# shellcheck disable=SC2317 # called by finish
stop_session() { bash "$top/tests/wine/session.sh" stop "$work/session"; }
# shellcheck disable=SC2034 # read by finish
on_finish=stop_session

version=$(bash "$top/scripts/version.sh")
setup=$signed/a/out/Notifier-$version-setup.exe
[ -f "$setup" ] || die "no signed setup at $setup (dist.signing builds it)"

rm -rf "$work"
mkdir -p "$work"
bash "$top/tests/wine/session.sh" start "$work/session" "$keeper" "$template" >"$work/session.log" 2>&1 ||
  { cat "$work/session.log"; die "cannot start the case's Wine session"; }
# shellcheck source=/dev/null # written by session.sh
. "$work/session/env"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"

probe() { "$wine64" "$probe_exe" "$@" 2>>"$work/wine.log"; }
status_of() { probe run -- "$@" | sed -n 's/.*: exit status \([0-9]*\)\r\?$/\1/p'; }
localappdata=$(probe folders | tr -d '\r' | sed -n 's/^localappdata=//p')
[ -n "$localappdata" ] || die "cannot read the user's folders"
folder=$localappdata\\Programs\\Notifier
installed=${folder#[Cc]:\\}
installed=$WINEPREFIX/drive_c/${installed//\\//}
setup_win=Z:${setup//\//\\}

status=$(status_of "$setup_win" /S)
check "the signed setup installs silently (exit status '$status')" test "$status" == 0
check "it installs the signed program" cmp "$installed/Notifier.exe" "$signed/unpacked/Notifier.exe"
uninstaller=$installed/uninstall.exe
[ -f "$uninstaller" ] || die "no uninstaller in $installed"
osslsigncode verify -CAfile "$signed/ca.pem" -in "$uninstaller" >"$work/verify.log" 2>&1
check "the uninstaller it wrote verifies under the test authority" test $? -eq 0
osslsigncode verify -CAfile "$signed/other-ca.pem" -in "$uninstaller" >"$work/verify-other.log" 2>&1
check "and is refused under another" test $? -ne 0
read -r stored computed < <(perl "$top/tests/dist/pe-checksum.pl" "$uninstaller")
check "its PE checksum is right ($stored, its bytes give $computed)" test "$stored" == "$computed"

# A silent uninstall returns at once and finishes from a copy of itself.
status=$(status_of "$folder\\uninstall.exe" /S)
check "the signed uninstaller runs (exit status '$status')" test "$status" == 0
check "and removes Notifier, within 120 s" await 120 test ! -e "$installed/Notifier.exe"
finish
