#!/usr/bin/env bash
# The winget manifest of the release held against what its setup does under Wine, in a session
# of the case's own, run as winget runs it: the manifest's switches as they stand, the
# installed-apps entry under the manifest's product code, the uninstall through that entry.
#   manifest-test.sh CASE WORK DIST KEEPER.exe TEMPLATE PROBE.exe
# CASE: "winget" (install, upgrade and uninstall) or "winget_codes" (the failures' exit
# statuses against the manifest's expected return codes). DIST is the release check's folder,
# where dist.reproducible leaves the release (a/out) and the zip's files (unpacked).
set -uo pipefail
[ $# -eq 6 ] || { echo "usage: $0 CASE WORK DIST KEEPER.exe TEMPLATE PROBE.exe" >&2; exit 2; }
case=$1 work=$2 dist=$3 keeper=$4 template=$5 probe_exe=$6
top=$(cd "$(dirname "$0")/../.." && pwd)
wine64=/usr/lib/wine/wine64
export LC_ALL=C.UTF-8

# shellcheck source=tests/lib/checks.sh
. "$top/tests/lib/checks.sh"
# shellcheck disable=SC2317 # called by finish
stop_session() { bash "$top/tests/wine/session.sh" stop "$work/session"; }
# shellcheck disable=SC2034 # read by finish
on_finish=stop_session

version=$(bash "$top/scripts/version.sh")
out=$dist/a/out
setup=$out/Notifier-$version-setup.exe
[ -f "$setup" ] || die "no setup at $setup (dist.reproducible builds it)"
rm -rf "$work"
mkdir -p "$work"

# A field of a manifest by its path (AppsAndFeaturesEntries.0.DisplayName).
field() {
  python3 - "$1" "$2" <<'EOF'
import sys, yaml
value = yaml.safe_load(open(sys.argv[1], encoding="utf-8"))
for key in sys.argv[2].split("."):
    value = value[int(key)] if isinstance(value, list) else value[key]
print(value)
EOF
}
installer_manifest() { find "$1/winget" -name '*.installer.yaml'; }
manifest=$(installer_manifest "$out")
[ -f "$manifest" ] || die "no winget installer manifest in $out/winget"
# The manifest's expected return codes, as "CODE RESPONSE" lines.
codes=$(
  python3 - "$manifest" <<'EOF'
import sys, yaml
for code in yaml.safe_load(open(sys.argv[1], encoding="utf-8"))["ExpectedReturnCodes"]:
    print(code["InstallerReturnCode"], code["ReturnResponse"])
EOF
)
code_for() { awk -v r="$1" '$2 == r { print $1 }' <<<"$codes"; }

bash "$top/tests/wine/session.sh" start "$work/session" "$keeper" "$template" >"$work/session.log" 2>&1 ||
  { cat "$work/session.log"; die "cannot start the case's Wine session"; }
# shellcheck source=/dev/null # written by session.sh
. "$work/session/env"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
export SETUP_PROBE_SHOT=$work/failure.png

probe() { "$wine64" "$probe_exe" "$@" 2>>"$work/wine.log"; }
windows() { local p="Z:$1"; echo "${p//\//\\}"; }
unix() { local p=${1#[Cc]:\\}; echo "$WINEPREFIX/drive_c/${p//\\//}"; }
# Runs the probe's COMMAND... and prints the exit status it reports. Its output goes through a
# file: a program the setup starts inherits it, and would hold a pipe open while it runs.
probed() {
  probe "$@" >"$work/probed.txt"
  tr -d '\r' <"$work/probed.txt" | tee -a "$work/probed.log" | sed -n 's/.*: exit status \([0-9]*\)$/\1/p'
}
# Runs a command line as it stands and prints its exit status.
status_of_line() { probed line "$1"; }
# The command line winget makes for a nullsoft setup: the setup quoted, the mode's switches,
# then the install location's with the folder put in.
winget_line() {  # MANIFEST SETUP MODE [FOLDER]
  local line
  line="\"$(windows "$2")\" $(field "$1" "InstallerSwitches.$3")"
  [ -z "${4:-}" ] || line+=" $(field "$1" InstallerSwitches.InstallLocation | sed "s|<INSTALLPATH>|${4//\\/\\\\}|")"
  echo "$line"
}

folders=$(probe folders | tr -d '\r')
localappdata=$(sed -n 's/^localappdata=//p' <<<"$folders")
programs=$(sed -n 's/^programs=//p' <<<"$folders")
if [ -z "$localappdata" ] || [ -z "$programs" ]; then die "cannot read the user's folders: $folders"; fi
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall'
product=$(field "$manifest" ProductCode)
# A key's values as NAME=DATA lines; nothing (and a failure) when it does not exist.
key_values() {
  "$wine64" reg query "$1" 2>>"$work/wine.log" | tr -d '\r' |
    sed -n 's/^    \([^ ]*\)    REG_[A-Z_]*    \(.*\)$/\1=\2/p'
  return "${PIPESTATUS[0]}"
}

# The entry the setup wrote is the one the manifest names: under the product code, with the
# name, publisher and version of its apps-and-features entry, for this user only.
expect_entry() {  # MANIFEST FOLDER
  local values line name
  values=$(key_values "HKCU\\$uninstall_key\\$(field "$1" ProductCode)") ||
    { fail "no installed-apps key HKCU\\...\\Uninstall\\$(field "$1" ProductCode), the manifest's product code"; return; }
  pass "the installed-apps key is the manifest's product code $(field "$1" ProductCode)"
  # The manifest leaves them to the package's own name, publisher and version.
  local locale=${1%.installer.yaml}.locale.en-US.yaml
  for line in "DisplayName=$(field "$locale" PackageName)" "Publisher=$(field "$locale" Publisher)" \
    "DisplayVersion=$(field "$1" PackageVersion)"; do
    check "installed-apps entry $line, as the manifest says" grep -qxF -- "$line" <<<"$values"
  done
  check "the entry's InstallLocation is the folder asked for, $2" grep -qxF -- "InstallLocation=$2" <<<"$values"
  # Its links are the project's address, which the locale manifest gives as the package's page.
  local page
  page=$(field "$locale" PackageUrl)
  for name in URLInfoAbout HelpLink URLUpdateInfo; do
    check "installed-apps entry $name=$page, the manifest's PackageUrl" grep -qxF -- "$name=$page" <<<"$values"
  done
  check "one installed-apps entry names Notifier" grep -qx "entries=1" <<<"$(probe registry | tr -d '\r')"
  # shellcheck disable=SC2016 # the inner shell's arguments
  check "no entry for all users: the manifest's scope is $(field "$1" Scope)" \
    bash -c '! "$1" reg query "HKLM\\$2\\$3" >/dev/null 2>&1' _ "$wine64" "$uninstall_key" "$product"
}

t0=$SECONDS
case $case in
  winget)
    # An older release with manifests of its own, from the same script, to upgrade from.
    old=$work/old-out stage=$work/old-stage
    mkdir -p "$old" "$stage"
    cp "$dist/unpacked/LICENSE.txt" "$stage/"
    { cat "$dist/unpacked/Notifier.exe"; printf 'an older build'; } >"$stage/Notifier.exe"
    printf 'Notifier 0.9.0\r\n' >"$stage/README.txt"
    # The same project address as the release's, which the entry links to.
    project=$(field "${manifest%.installer.yaml}.locale.en-US.yaml" PackageUrl)
    if ! { PROJECT_URL=$project bash "$top/scripts/setup-exe.sh" "$stage" 0.9.0 "$dist/a/build/src/build/win32/res/MAINICON.ico" \
      "$dist/a/build/setup-picture.bmp" "$old/Notifier-0.9.0-setup.exe" >"$work/old.log" 2>&1 &&
      (cd "$stage" && zip -q -X "$old/Notifier-0.9.0.zip" Notifier.exe README.txt LICENSE.txt) &&
      bash "$top/scripts/manifests.sh" "$old" 0.9.0 2026-01-01 "" "$project" >>"$work/old.log" 2>&1; }; then
      cat "$work/old.log"
      die "cannot build the older release"
    fi
    old_manifest=$(installer_manifest "$old")

    # winget install --location: a folder with a space, which /D= takes unquoted.
    dir="$localappdata\\Notifier Tools"
    line=$(winget_line "$old_manifest" "$old/Notifier-0.9.0-setup.exe" Silent "$dir")
    status=$(status_of_line "$line")
    check "install as winget runs it, $line: exit status 0 (was '$status')" test "$status" == 0
    expect_entry "$old_manifest" "$dir"

    # winget upgrade: the new setup with the same kind of switches and no folder; it finds the
    # installed copy's folder itself.
    line=$(winget_line "$manifest" "$setup" SilentWithProgress)
    status=$(status_of_line "$line")
    check "upgrade as winget runs it, $line: exit status 0 (was '$status')" test "$status" == 0
    expect_entry "$manifest" "$dir"
    udir=$(unix "$dir")
    for f in Notifier.exe README.txt LICENSE.txt; do
      check "$f upgraded to the release's" cmp -s "$dist/unpacked/$f" "$udir/$f"
    done

    # winget uninstall: the entry's quiet command, whose status it trusts; when it says 0, the
    # uninstall is over but for the uninstaller's own file.
    quiet=$(key_values "HKCU\\$uninstall_key\\$product" | sed -n 's/^QuietUninstallString=//p')
    check "the entry has a QuietUninstallString ($quiet)" test -n "$quiet"
    status=$(status_of_line "$quiet")
    check "uninstall through it, $quiet: exit status 0 (was '$status')" test "$status" == 0
    # shellcheck disable=SC2016 # the inner shell's arguments
    check "then no installed-apps key $product" bash -c '! "$1" reg query "HKCU\\$2\\$3" >/dev/null 2>&1' _ "$wine64" "$uninstall_key" "$product"
    registry=$(probe registry | tr -d '\r')
    check "nor any entry naming Notifier" grep -qx "entries=0" <<<"$registry"
    # shellcheck disable=SC2016 # the inner shell's arguments
    check "nor its Run value" bash -c '! grep -qF "run.$2=" <<<"$1"' _ "$registry" "$product"
    # The uninstaller's own file, and so its folder, go after it has ended.
    check "nor the folder $dir, within 90 s" await 90 test ! -e "$udir"
    check "nor the Start menu shortcut" test ! -e "$(unix "$programs\\Notifier.lnk")"
    temp=$(unix "$("$wine64" cmd /c 'echo %TEMP%' 2>>"$work/wine.log" | tr -d '\r')")
    left=$(find "$temp" -maxdepth 1 -iname '~nsu*' 2>/dev/null)
    check "nor a copy of the uninstaller in $temp${left:+: $left}" test -d "$temp" -a -z "$left"
    ;;
  winget_codes)
    # Each failure ends with the status the manifest gives for it: winget says what it means.
    line=$(winget_line "$manifest" "$setup" Silent)
    status=$(status_of_line "$line /AUTOSTART=yes")
    code=$(code_for invalidParameter)
    check "a bad switch ends with the manifest's invalidParameter code ${code:-none} (was '$status')" \
      test -n "$code" -a "$status" == "$code"
    status=$(status_of_line "$line")
    test "$status" == 0 || die "the setup failed (exit status '$status')"
    exe="$localappdata\\Programs\\Notifier\\Notifier.exe"
    quiet=$(key_values "HKCU\\$uninstall_key\\$product" | sed -n 's/^QuietUninstallString=//p')
    test -n "$quiet" || die "no QuietUninstallString in the entry $product"
    code=$(code_for packageInUse)
    # winget upgrades and uninstalls with the same trust in the status: neither may say 0 here.
    for run in "upgrade|$line" "uninstall|$quiet"; do
      status=$(probed held-line "$exe" "${run#*|}")
      check "the program in use: ${run%%|*} ends with the manifest's packageInUse code ${code:-none} (was '$status')" \
        test -n "$code" -a "$status" == "$code"
    done
    status=$(status_of_line "$(winget_line "$manifest" "$setup" Silent 'Z:\sys\Notifier')")
    check "a folder that cannot be written ends with 5, which the manifest lists (was '$status')" \
      test "$status" == 5 -a -n "$(awk '$1 == 5' <<<"$codes")"
    ;;
  *) die "unknown case $case" ;;
esac
echo "case ran in $((SECONDS - t0)) s after the session's start"
finish
