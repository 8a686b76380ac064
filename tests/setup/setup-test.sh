#!/usr/bin/env bash
# One case of the setup's tests, run as a Windows user would meet it, in a Wine session of its
# own: a private X display and desktop, and a prefix copied from a pristine template, so that
# no earlier case's installs, registry or files are in it.
#   setup-test.sh CASE WORK DIST KEEPER.exe TEMPLATE PROBE.exe
# DIST is the release check's folder: dist.reproducible leaves there the setup it built (a/out)
# and the zip's files (unpacked). Pictures of the setup's pages go to WORK/pictures.
set -uo pipefail
[ $# -eq 6 ] || { echo "usage: $0 CASE WORK DIST KEEPER.exe TEMPLATE PROBE.exe" >&2; exit 2; }
case=$1 work=$2 dist=$3 keeper=$4 template=$5 probe_exe=$6
top=$(cd "$(dirname "$0")/../.." && pwd)
wine64=/usr/lib/wine/wine64
# Wine passes command lines through the locale: folders with non-ASCII names need UTF-8.
export LC_ALL=C.UTF-8

stop_session() { bash "$top/tests/wine/session.sh" stop "$work/session"; }
# shellcheck disable=SC2034 # the hook that checks.sh's finish runs
on_finish=stop_session
# shellcheck source=tests/lib/checks.sh disable=SC1091
. "$top/tests/lib/checks.sh"

version=$(bash "$top/scripts/version.sh")
setup=$dist/a/out/Notifier-$version-setup.exe
zipped=$dist/unpacked
[ -f "$setup" ] || die "no setup at $setup (dist.reproducible builds it)"
[ -f "$zipped/Notifier.exe" ] || die "no unpacked zip in $zipped"

rm -rf "$work"
mkdir -p "$work/pictures"

# What Windows reads of the setup before it runs: its manifest, needing no session.
if [ "$case" == manifest ]; then
  manifest=$(grep -aoz '<assembly .*</assembly>' "$setup" | tr -d '\0')
  echo "$manifest"
  check "the setup carries one manifest" test "$(grep -c '</assembly>' <<<"$manifest")" == 1
  check "the manifest says the setup is DPI-aware" grep -q '<dpiAware[^>]*>true</dpiAware>' <<<"$manifest"
  finish
fi

started=$SECONDS
bash "$top/tests/wine/session.sh" start "$work/session" "$keeper" "$template" >"$work/session.log" 2>&1 ||
  { cat "$work/session.log"; die "cannot start the case's Wine session"; }
# shellcheck source=/dev/null
. "$work/session/env"
# Wine would mirror the setup's Start menu shortcut into this machine's own menus.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
export SETUP_PROBE_SHOT=$work/failure.png
echo "session up in $((SECONDS - started)) s"

probe() { "$wine64" "$probe_exe" "$@" 2>>"$work/wine.log"; }
windows() { local p="Z:$1"; echo "${p//\//\\}"; }
# The prefix's C: drive is its drive_c.
unix() { local p=${1#[Cc]:\\}; echo "$WINEPREFIX/drive_c/${p//\\//}"; }
# Runs a Windows command line through the probe (so that /D= reaches the setup unquoted) and
# prints its exit status.
status_of() { probed run -- "$@"; }
# The same for a whole command line as it is, as a registry value holds one.
status_of_line() { probed line "$1"; }
# Runs the probe's COMMAND... and prints the exit status it reports. Its output goes through a
# file: a program the setup starts inherits it, and would hold a pipe open while it runs.
probed() {
  probe "$@" >"$work/probed.txt"
  tr -d '\r' <"$work/probed.txt" | tee -a "$work/probed.log" | sed -n 's/.*: exit status \([0-9]*\)$/\1/p'
}

folders=$(probe folders | tr -d '\r')
localappdata=$(sed -n 's/^localappdata=//p' <<<"$folders")
programs=$(sed -n 's/^programs=//p' <<<"$folders")
if [ -z "$localappdata" ] || [ -z "$programs" ]; then die "cannot read the user's folders: $folders"; fi
default_dir="$localappdata\\Programs\\Notifier"
shortcut=$(unix "$programs\\Notifier.lnk")
installed_files=(Notifier.exe README.txt LICENSE.txt uninstall.exe)
# The names the setup makes its own: the installed-apps key and the log-on value.
product_code=$(sed -n 's/^!define PRODUCT_CODE "\(.*\)"$/\1/p' "$top/package/Notifier.nsi")
[ -n "$product_code" ] || die "no PRODUCT_CODE in package/Notifier.nsi"
entry_key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code"
registry() { probe registry | tr -d '\r'; }
# The installed-apps entry's quiet uninstall command line, as winget runs it.
quiet_uninstall_line() { registry | sed -n 's/^entry.QuietUninstallString=//p'; }
# Runs the entry's quiet uninstall command, which must exit with 0.
quiet_uninstall() {
  local quiet status
  quiet=$(quiet_uninstall_line)
  status=$(status_of_line "$quiet")
  check "the quiet uninstall, $quiet, exits with 0 (was '$status')" test "$status" == 0
}
# Whether the registry lines given hold no log-on value of the setup's name.
no_run_value() { ! grep -qF "run.$product_code=" <<<"$1"; }
# Whether the shell link names the path, which it holds in the ANSI code page (and in UTF-16
# when it needs it).
link_names() { { strings -a "$1"; strings -a -el "$1"; } | grep -ixF -- "$2" >/dev/null; }
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
# Task Manager's "Disable" of the Run value, which Wine has not: 03 and then a time.
approved_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run'
disable_logon() {
  "$wine64" reg add "$approved_key" /v "$product_code" /t REG_BINARY /d 03000000a0b1c2d3e4f5a6b7 /f >>"$work/wine.log" 2>&1
}
approved() {  # the StartupApproved value in hex, or nothing
  "$wine64" reg query "$approved_key" /v "$product_code" 2>>"$work/wine.log" | tr -d '\r' |
    awk -v name="$product_code" '$1 == name { print $3 }'
}

# The setup of a lower version, with other files (a program of other bytes, which still runs),
# to install first.
old_setup() {
  local stage=$work/old-stage
  mkdir -p "$stage"
  cp "$zipped/LICENSE.txt" "$stage/"
  { cat "$zipped/Notifier.exe"; printf 'an older build'; } >"$stage/Notifier.exe"
  printf 'Notifier 0.9.0\r\n' >"$stage/README.txt"
  bash "$top/scripts/setup-exe.sh" "$stage" 0.9.0 "$dist/a/build/src/build/win32/res/MAINICON.ico" \
    "$dist/a/build/setup-picture.bmp" "$work/Notifier-0.9.0-setup.exe" >"$work/old-setup.log" 2>&1 || { cat "$work/old-setup.log"; die "cannot build the older setup"; }
}

# What a setup leaves: the files (the program the zip's), the installed-apps entry, the
# shortcut and log-on value as chosen.
expect_installed() {  # DIR SHORTCUT(yes|no) AUTOSTART(yes|no) [VERSION [FILES]]
  local dir=$1 want_shortcut=$2 want_run=$3 want_version=${4:-$version} files=${5:-$zipped}
  local udir values
  udir=$(unix "$dir")
  for f in Notifier.exe README.txt LICENSE.txt; do
    check "$f installed as the release has it" cmp -s "$files/$f" "$udir/$f"
  done
  check "uninstall.exe installed" test -s "$udir/uninstall.exe"
  values=$(registry)
  local expected=(
    "entries=1"
    "entry.key=$product_code"
    "entry.DisplayName=Notifier"
    "entry.DisplayVersion=$want_version"
    "entry.Publisher=The Notifier authors"
    "entry.DisplayIcon=$dir\\Notifier.exe"
    "entry.InstallLocation=$dir"
    "entry.UninstallString=\"$dir\\uninstall.exe\" _?=$dir"
    "entry.QuietUninstallString=\"$dir\\uninstall.exe\" /S _?=$dir"
    "entry.NoModify=1 (dword)"
    "entry.NoRepair=1 (dword)")
  for line in "${expected[@]}"; do
    check "registry: $line" grep -qxF -- "$line" <<<"$values"
  done
  # The size in KiB, near what the folder's files take.
  local size bytes=0 f
  size=$(sed -n 's/^entry.EstimatedSize=\([0-9]*\) (dword)$/\1/p' <<<"$values")
  for f in "$udir"/*; do [ -f "$f" ] && bytes=$((bytes + $(stat -c %s "$f"))); done
  check "registry: EstimatedSize ${size:-missing} KiB, the folder holds $(((bytes + 1023) / 1024)) KiB" \
    test -n "$size" -a $((size * 1024 - bytes)) -gt -2048 -a $((size * 1024 - bytes)) -lt 2048
  if [ "$want_run" == yes ]; then
    check "registry: Run value Notifier is the quoted installed exe" grep -qxF "run.$product_code=\"$dir\\Notifier.exe\"" <<<"$values"
  else
    check "registry: no Run value Notifier" no_run_value "$values"
  fi
  if [ "$want_shortcut" == yes ]; then
    check "Start menu shortcut to the installed exe" link_names "$shortcut" "$dir\\Notifier.exe"
  else
    check "no Start menu shortcut" test ! -e "$shortcut"
  fi
  echo "$values" >"$work/registry.txt"
}

# Everything the setup made is gone.
expect_removed() {  # DIR USER_FILE(or empty)
  local dir=$1 user_file=$2 udir values
  udir=$(unix "$dir")
  for f in "${installed_files[@]}"; do
    check "$f removed" test ! -e "$udir/$f"
  done
  if [ -n "$user_file" ]; then
    check "the user's $user_file stays, with its folder" test -f "$udir/$user_file"
  else
    check "the emptied folder removed" test ! -e "$udir"
  fi
  check "shortcut removed" test ! -e "$shortcut"
  values=$(registry)
  check "installed-apps entry removed" grep -qx "entries=0" <<<"$values"
  check "Run value removed" no_run_value "$values"
}

# Run as a user starts the file, without the entry's _?=, the uninstaller hands over to a copy of
# itself in the temporary folder and returns at once: its work is done when it has deleted itself.
await_uninstalled() {
  local udir until=$((SECONDS + 90))
  udir=$(unix "$1")
  while [ -e "$udir/uninstall.exe" ] || registry | grep -qx "entries=1"; do
    ((SECONDS < until)) || { fail "the uninstaller did not finish within 90 s"; return; }
    sleep 0.5
  done
}

# The uninstaller's own file goes with its folder after it has ended, deleted by a process that
# outlives it.
await_gone() {  # UNIX_PATH
  local until=$((SECONDS + 90))
  while [ -e "$1" ]; do
    ((SECONDS < until)) || { fail "$1 still there after 90 s"; return; }
    sleep 0.5
  done
}

# The whole registry as sorted lines, "[KEY]" and "[KEY]<tab>VALUE" (a value continued over
# several lines made one), to compare before and after.
snapshot() {
  local hive
  for hive in HKEY_CURRENT_USER HKEY_LOCAL_MACHINE; do
    "$wine64" regedit /E "$(windows "$work/$1-$hive.reg")" "$hive" 2>>"$work/wine.log"
    iconv -f UTF-16 -t UTF-8 "$work/$1-$hive.reg" | tr -d '\r' | awk '
      /^\[/ { key = $0; print key; next }
      { sub(/^ +/, ""); value = value $0 }
      /\\$/ { sub(/\\$/, "", value); next }
      value != "" { print key "\t" value; value = "" }'
  done | LC_ALL=C sort >"$work/$1.keys"
}
# Whether a REG_MULTI_SZ in .reg hex names only files in NSIS's temporary folders (~nsu*.tmp).
only_temporary() {
  local hex=${1//,/} names
  names=$(perl -ne 'chomp; print pack("H*", $_)' <<<"$hex" | iconv -f UTF-16LE -t UTF-8 | tr '\0' '\n' | grep -v '^$')
  [ -n "$names" ] && ! grep -qvF '\~nsu' <<<"$names"
}
# What changed between two snapshots beyond the installed-apps entry (with the parent key, which
# Windows always has) and the log-on value; Wine keeps state of its own under Software\Wine, and
# its display driver stamps a date.
other_changes() {
  # Through the environment: awk -v would read the backslashes as escapes.
  local key='[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion'
  LC_ALL=C comm -3 "$work/$1.keys" "$work/$2.keys" | sed 's/^\t//' |
    ENTRY="$key\\Uninstall\\$product_code]" PARENT="$key\Uninstall]" RUN="$key\Run]" VALUE="$product_code" \
      WINE="[HKEY_CURRENT_USER\\Software\\Wine\\" awk -F'\t' '
      $1 == ENVIRON["ENTRY"] || $0 == ENVIRON["PARENT"] || $0 == ENVIRON["RUN"] { next }
      $1 == ENVIRON["RUN"] && index($2, "\"" ENVIRON["VALUE"] "\"=") == 1 { next }
      index($1, ENVIRON["WINE"]) == 1 || $2 ~ /^"DriverDateData"=/ { next }
      { print }' |
    while IFS= read -r line; do
      # An uninstaller runs from a copy in the temporary folder and asks Windows to delete that
      # at the next start; Windows grants that to administrators only, Wine to anyone.
      [[ $line == *'"PendingFileRenameOperations"=hex(7):'* ]] && only_temporary "${line#*=hex(7):}" && continue
      echo "$line"
    done
}
# No program of the setup's (nor Notifier) still runs in the case's prefix.
nothing_left_running() {
  local until=$((SECONDS + 10)) pid left
  while :; do
    left=""
    for pid in $(pgrep -f -i 'notifier\.exe|-setup\.exe|uninstall\.exe|un_.\.exe'); do
      tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
        left+="$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline"); "
    done
    [ -z "$left" ] && return 0
    ((SECONDS < until)) || { echo "still running: $left"; return 1; }
    sleep 0.5
  done
}

setup_win=$(windows "$setup")
t0=$SECONDS
case $case in
  defaults)
    snapshot before
    status=$(status_of "$setup_win" /S)
    check "silent setup exits with 0 (was '$status', $((SECONDS - t0)) s)" test "$status" == 0
    expect_installed "$default_dir" yes yes
    check "nothing left running" nothing_left_running
    snapshot after
    changes=$(other_changes before after)
    check "no other registry key or value written${changes:+: $changes}" test -z "$changes"
    ;;
  no_autostart)
    status=$(status_of "$setup_win" /S /AUTOSTART=0)
    check "silent setup /AUTOSTART=0 exits with 0 (was '$status')" test "$status" == 0
    expect_installed "$default_dir" yes no
    ;;
  bad_switch)
    # Each refused with the bad-switch status before anything is written: NSIS alone would
    # ignore the unknown ones and take the rest of the line after /D= as the folder.
    forms=('/AUTOSTART=yes' '/SHORTCUT' '/SHORTCUT=' '/FOO=1' '/D=Tools\Notifier' '/D=C:/Tools/Notifier'
      '/D=C:\Tools\Notifier /AUTOSTART=0')
    for form in "${forms[@]}"; do
      # shellcheck disable=SC2086 # a form may be two switches
      status=$(status_of "$setup_win" /S $form)
      check "a setup with $form exits with 3 (was '$status')" test "$status" == 3
      check "and installs nothing" test ! -e "$(unix "$default_dir")" -a ! -e "$(unix 'C:\Tools')" \
        -a ! -e "$(unix "$localappdata\\Tools")"
      check "nor lists anything" grep -qx "entries=0" <<<"$(registry)"
    done
    # /D= in any case is the folder.
    status=$(status_of "$setup_win" /S '/d=C:\Tools\Notifier')
    check "a setup with /d=C:\Tools\Notifier exits with 0 (was '$status')" test "$status" == 0
    expect_installed 'C:\Tools\Notifier' yes yes
    ;;
  logon)
    status=$(status_of "$setup_win" /S)
    check "silent setup exits with 0 (was '$status')" test "$status" == 0
    grep -qxF "run.$product_code=\"$default_dir\\Notifier.exe\"" <<<"$(registry)" || die "no Run value to log on with"
    # A new session, then what Windows does at log-on.
    bash "$top/tests/wine/session.sh" restart "$work/session" >>"$work/session.log" 2>&1 || die "cannot restart the session"
    # shellcheck source=/dev/null
. "$work/session/env"
    timeout 120 "$wine64" wineboot >>"$work/wine.log" 2>&1
    check "at log-on Notifier starts from the install folder, window and icon shown" probe started "$default_dir\\Notifier.exe"
    ;;
  upgrade | upgrade_hidden)
    # The older copy shown, or hidden to the tray as such a program mostly is.
    how=${case#upgrade}
    how=${how#_}
    old_setup
    status=$(status_of "$(windows "$work/Notifier-0.9.0-setup.exe")" /S)
    test "$status" == 0 || die "the older setup failed (exit status '$status')"
    grep -qx "entry.DisplayVersion=0.9.0" <<<"$(registry)" || die "the older setup did not list 0.9.0"
    # As older setups wrote the entry, without _?=: the upgrade writes it anew.
    for value in "UninstallString|\"$default_dir\\uninstall.exe\"" "QuietUninstallString|\"$default_dir\\uninstall.exe\" /S"; do
      "$wine64" reg add "$entry_key" \
        /v "${value%%|*}" /d "${value#*|}" /f >>"$work/wine.log" 2>&1 || die "cannot write the older entry"
    done
    # Over the running older copy, with a copy from elsewhere (the zip's) beside it; the log-on
    # choice changes.
    check "the setup closes the ${how:-shown} installed copy, not the other" \
      probe closes "$default_dir\\Notifier.exe" "$(windows "$zipped/Notifier.exe")" 0 ${how:+"$how"} -- "$setup_win" /S /AUTOSTART=0
    expect_installed "$default_dir" yes no
    check "the silent setup starts the new copy, as the closed one ran" probe started "$default_dir\\Notifier.exe"
    if [ -n "$how" ]; then
      check "the uninstaller closes the hidden installed copy, not the other" \
        probe closes "$default_dir\\Notifier.exe" "$(windows "$zipped/Notifier.exe")" 0 hidden -- "$default_dir\\uninstall.exe" /S
      await_uninstalled "$default_dir"
      expect_removed "$default_dir" ""
    fi
    ;;
  unwritable)
    # Z: is the Linux root, where no folder can be made.
    dir='Z:\sys\Notifier'
    status=$(status_of "$setup_win" /S "/D=$dir")
    check "silent setup into the unwritable $dir exits with 5 (was '$status')" test "$status" == 5
    values=$(registry)
    check "no installed-apps entry" grep -qx "entries=0" <<<"$values"
    check "no Run value" no_run_value "$values"
    check "no Start menu shortcut" test ! -e "$shortcut"
    ;;
  choices)
    status=$(status_of "$setup_win" /S)
    test "$status" == 0 || die "the setup failed (exit status '$status')"
    # The user takes both away; re-runs keep that until a switch asks for them again.
    rm -f "$shortcut"
    "$wine64" reg delete "$run_key" /v "$product_code" /f >>"$work/wine.log" 2>&1
    runs=("|no|no" "/SHORTCUT=1 /AUTOSTART=1|yes|yes" "|yes|yes")
    for run in "${runs[@]}"; do
      IFS='|' read -r switches want_shortcut want_run <<<"$run"
      # shellcheck disable=SC2086 # the switches are words
      status=$(status_of "$setup_win" /S $switches)
      echo "-- re-run with /S $switches: shortcut $want_shortcut, log-on start $want_run"
      check "re-run /S $switches exits with 0 (was '$status')" test "$status" == 0
      expect_installed "$default_dir" "$want_shortcut" "$want_run"
    done
    ;;
  disabled)
    status=$(status_of "$setup_win" /S)
    test "$status" == 0 || die "the setup failed (exit status '$status')"
    disable_logon
    test -n "$(approved)" || die "cannot write the StartupApproved value"
    status=$(status_of "$setup_win" /S /AUTOSTART=1)
    check "re-run /S /AUTOSTART=1 exits with 0 (was '$status')" test "$status" == 0
    check "/AUTOSTART=1 removes the user's Disable (value '$(approved)')" test -z "$(approved)"
    expect_installed "$default_dir" yes yes
    disable_logon
    status=$(status_of "$setup_win" /S)
    check "plain re-run exits with 0 (was '$status')" test "$status" == 0
    check "a plain re-run keeps the Disable (value '$(approved)')" test "$(approved)" == 03000000A0B1C2D3E4F5A6B7 -o "$(approved)" == 03000000a0b1c2d3e4f5a6b7
    check "and the Run value it disables" grep -qxF "run.$product_code=\"$default_dir\\Notifier.exe\"" <<<"$(registry)"
    status=$(status_of "$default_dir\\uninstall.exe" /S)
    test "$status" == 0 || die "the uninstaller failed (exit status '$status')"
    await_uninstalled "$default_dir"
    expect_removed "$default_dir" ""
    check "the uninstaller removes the Disable (value '$(approved)')" test -z "$(approved)"
    ;;
  move)
    old_setup
    status=$(status_of "$(windows "$work/Notifier-0.9.0-setup.exe")" /S)
    test "$status" == 0 || die "the older setup failed (exit status '$status')"
    old=$(unix "$default_dir")
    echo "mine" >"$old/notes.txt"
    cp "$old/uninstall.exe" "$work/old-uninstall.exe"
    disable_logon
    dir="$localappdata\\Apps\\Notifier"
    status=$(status_of "$setup_win" /S "/D=$dir")
    check "silent setup into another folder exits with 0 (was '$status')" test "$status" == 0
    expect_installed "$dir" yes yes
    check "the log-on start's Disable moves with it (value '$(approved)')" grep -qix 03000000a0b1c2d3e4f5a6b7 <<<"$(approved)"
    for f in "${installed_files[@]}"; do
      check "$f removed from the old folder" test ! -e "$old/$f"
    done
    check "the user's notes.txt stays in the old folder" test -f "$old/notes.txt"
    # The old copy's uninstaller, run again, takes nothing of the new copy's.
    cp "$work/old-uninstall.exe" "$old/uninstall.exe"
    status=$(status_of "$default_dir\\uninstall.exe" /S)
    check "the old copy's uninstaller runs (exit status '$status')" test "$status" == 0
    until=$((SECONDS + 90))
    while [ -e "$old/uninstall.exe" ] && ((SECONDS < until)); do sleep 0.5; done
    check "the old copy's uninstaller finished" test ! -e "$old/uninstall.exe"
    expect_installed "$dir" yes yes
    ;;
  quoted_folder)
    # NSIS takes /D= only unquoted and last; a quoted one must not install elsewhere unnoticed.
    for switch in '/D="C:\My Tools\Notifier"' '"/D=C:\Tools\Notifier"'; do
      status=$(status_of "$setup_win" /S "$switch")
      check "silent setup with $switch exits with 3 (was '$status')" test "$status" == 3
      check "and installs nothing" test ! -e "$(unix "$default_dir")" -a ! -e "$(unix 'C:\My Tools')" -a ! -e "$(unix 'C:\Tools')"
      check "nor lists anything" grep -qx "entries=0" <<<"$(registry)"
    done
    ;;
  in_use)
    old_setup
    status=$(status_of "$(windows "$work/Notifier-0.9.0-setup.exe")" /S)
    test "$status" == 0 || die "the older setup failed (exit status '$status')"
    # The running copy closes; then the file is still held by something else.
    probe start "$default_dir\\Notifier.exe"
    probe running "$default_dir\\Notifier.exe" >/dev/null || die "the installed copy did not start"
    status=$(probed held "$default_dir\\Notifier.exe" -- "$setup_win" /S)
    check "the setup exits with 4 while the installed exe is held open (was '$status')" test "$status" == 4
    expect_installed "$default_dir" yes yes 0.9.0 "$work/old-stage"
    check "the copy it closed runs again" probe started "$default_dir\\Notifier.exe"
    ;;
  move_fails)
    # A move that cannot be made leaves the installed, running copy as it was: into a folder
    # that exists and cannot be written, or one whose exe is in use.
    old_setup
    status=$(status_of "$(windows "$work/Notifier-0.9.0-setup.exe")" /S)
    test "$status" == 0 || die "the older setup failed (exit status '$status')"
    other='C:\Other'
    mkdir -p "$(unix "$other")"
    cp "$zipped/Notifier.exe" "$(unix "$other\\Notifier.exe")"
    probe start "$default_dir\\Notifier.exe"
    probe running "$default_dir\\Notifier.exe" >/dev/null || die "the installed copy did not start"
    # The last: the old copy's exe held, into a folder the setup would have to make.
    for run in "5|Z:\sys|run" "4|$other|held $other\\Notifier.exe" "4|C:\New\Place\Notifier|held $default_dir\\Notifier.exe"; do
      IFS='|' read -r want dir how <<<"$run"
      # shellcheck disable=SC2086 # how is the probe's command and its argument
      status=$(probed $how -- "$setup_win" /S "/D=$dir")
      echo "-- a move into $dir ($how)"
      check "the setup exits with $want (was '$status')" test "$status" == "$want"
      expect_installed "$default_dir" yes yes 0.9.0 "$work/old-stage"
      check "the installed copy runs" probe running "$default_dir\\Notifier.exe"
    done
    check "nothing written into $other" test "$(ls "$(unix "$other")")" == Notifier.exe
    check "no folder made for the refused move" test ! -e "$(unix 'C:\New')"
    ;;
  other_deleted)
    # A program from another folder with the same window class, whose file is gone, is not ours.
    gone='C:\Gone'
    mkdir -p "$(unix "$gone")"
    cp "$zipped/Notifier.exe" "$(unix "$gone\\Notifier.exe")"
    probe start "$gone\\Notifier.exe"
    probe running "$gone\\Notifier.exe" >/dev/null || die "the copy in $gone did not start"
    rm "$(unix "$gone\\Notifier.exe")"
    status=$(status_of "$setup_win" /S)
    check "silent setup exits with 0 (was '$status')" test "$status" == 0
    check "the copy started from $gone, its file deleted, runs on" probe running "$gone\\Notifier.exe"
    ;;
  elevated)
    # Wine gives every program an elevated token, the setup too: the user's copy runs with the
    # limited token linked to it, as beside an administrator's shell.
    status=$(status_of "$setup_win" /S)
    test "$status" == 0 || die "the setup failed (exit status '$status')"
    probe start "$default_dir\\Notifier.exe" limited
    probe running "$default_dir\\Notifier.exe" >/dev/null || die "the installed copy did not start"
    probe unelevated "$default_dir\\Notifier.exe" || die "cannot start the copy unelevated"
    # Exit status 0 means the copy was closed: its exe could not be replaced otherwise.
    status=$(status_of "$setup_win" /S)
    check "the elevated silent upgrade exits with 0 (was '$status')" test "$status" == 0
    check "no copy of Notifier runs with the setup's administrator rights" probe unelevated "$default_dir\\Notifier.exe"
    ;;
  uninstall)
    snapshot before
    status=$(status_of "$setup_win" /S)
    test "$status" == 0 || die "the setup failed (exit status '$status')"
    udir=$(unix "$default_dir")
    echo "mine" >"$udir/notes.txt"
    check "the uninstaller closes the installed copy, not the other" \
      probe closes "$default_dir\\Notifier.exe" "$(windows "$zipped/Notifier.exe")" 0 -- "$default_dir\\uninstall.exe" /S
    await_uninstalled "$default_dir"
    expect_removed "$default_dir" notes.txt
    check "nothing left running" nothing_left_running
    # Run without _?=, NSIS's stub ran a copy from the temporary folder, which goes too.
    temp=$(unix "$("$wine64" cmd /c 'echo %TEMP%' 2>>"$work/wine.log" | tr -d '\r')")
    until=$((SECONDS + 90))
    while [ -n "$(find "$temp" -maxdepth 1 -iname '~nsu*')" ] && ((SECONDS < until)); do sleep 0.5; done
    left=$(find "$temp" -maxdepth 1 -iname '~nsu*')
    check "the uninstaller's copy in $temp gone within 90 s${left:+, but: $left}" test -d "$temp" -a -z "$left"
    snapshot after
    changes=$(other_changes before after)
    check "the registry as before the install${changes:+, but: $changes}" test -z "$changes"
    ;;
  quiet_uninstall)
    # The entry's quiet command, as a package manager runs it and trusts its status.
    status=$(status_of "$setup_win" /S)
    test "$status" == 0 || die "the setup failed (exit status '$status')"
    quiet=$(quiet_uninstall_line)
    test -n "$quiet" || die "no QuietUninstallString in the entry"
    temp=$(unix "$("$wine64" cmd /c 'echo %TEMP%' 2>>"$work/wine.log" | tr -d '\r')")
    test -d "$temp" || die "cannot read the temporary folder ($temp)"
    temp_before=$(ls -A "$temp")
    udir=$(unix "$default_dir")
    status=$(probed held-line "$default_dir\\Notifier.exe" "$quiet")
    check "the exe held open: $quiet exits with 4 (was '$status')" test "$status" == 4
    check "and the entry stays" grep -qx "entries=1" <<<"$(registry)"
    for f in "${installed_files[@]}"; do
      check "and $f stays" test -s "$udir/$f"
    done
    check "and nothing is left in the temporary folder" test "$(ls -A "$temp")" == "$temp_before"
    status=$(status_of_line "$quiet")
    check "$quiet exits with 0 (was '$status')" test "$status" == 0
    # When it says 0 the uninstall is done but for the uninstaller's own file, which a process
    # that outlives it deletes, with the folder.
    check "at once the entry is removed" grep -qx "entries=0" <<<"$(registry)"
    for f in Notifier.exe README.txt LICENSE.txt; do
      check "at once $f is removed" test ! -e "$udir/$f"
    done
    await_gone "$udir"
    expect_removed "$default_dir" ""
    until=$((SECONDS + 90))
    while [ "$(ls -A "$temp")" != "$temp_before" ] && ((SECONDS < until)); do sleep 0.5; done
    left=$(comm -13 <(echo "$temp_before") <(ls -A "$temp") | tr '\n' ' ')
    check "the temporary folder as before, within 90 s${left:+ (new: $left)}" test -z "$left"
    ;;
  unicode_folder)
    dir="$localappdata\\Outils à moi\\Notifier été 通知"
    status=$(status_of "$setup_win" /S /SHORTCUT=0 "/D=$dir")
    check "silent setup into '$dir' exits with 0 (was '$status')" test "$status" == 0
    expect_installed "$dir" no yes
    # The Run value's quoting holds for such a path.
    timeout 120 "$wine64" wineboot >>"$work/wine.log" 2>&1
    check "at log-on Notifier starts from '$dir'" probe started "$dir\\Notifier.exe"
    quiet_uninstall
    await_gone "$(unix "$localappdata\\Outils à moi")"
    expect_removed "$dir" ""
    check "and the emptied folder the setup made above it" test ! -e "$(unix "$localappdata\\Outils à moi")"
    ;;
  other_program | foreign_entry)
    # Another vendor's program with its own folder, files and entry: under the name this setup
    # once used, which it now leaves alone (other_program), or under the setup's own, where the
    # setup refuses to run (foreign_entry). Either way nothing of that program's changes.
    other_dir="$localappdata\\Programs\\Other Notifier"
    odir=$(unix "$other_dir")
    mkdir -p "$odir"
    for f in uninstall.exe README.txt Notifier.exe; do printf 'the other program'"'"'s %s' "$f" >"$odir/$f"; done
    cp -r "$odir" "$work/other-before"
    key=$entry_key
    [ "$case" == foreign_entry ] || key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Notifier'
    for value in "DisplayName|Notifier" "Publisher|Another vendor" "InstallLocation|$other_dir" \
      "UninstallString|\"$other_dir\\uninstall.exe\""; do
      "$wine64" reg add "$key" /v "${value%%|*}" /d "${value#*|}" /f >>"$work/wine.log" 2>&1 ||
        die "cannot write the other program's entry"
    done
    other_entry() { "$wine64" reg query "$key" 2>>"$work/wine.log" | tr -d '\r' | sort; }
    entry_before=$(other_entry)
    if [ "$case" == foreign_entry ]; then
      status=$(status_of "$setup_win" /S)
      check "a setup over another program's entry under its key exits with 6 (was '$status')" test "$status" == 6
      check "and installs nothing" test ! -e "$(unix "$default_dir")"
      check "nor writes a Start menu shortcut" test ! -e "$shortcut"
      check "nor a Run value" no_run_value "$(registry)"
    else
      status=$(status_of "$setup_win" /S)
      check "a setup beside another program's entry exits with 0 (was '$status')" test "$status" == 0
      expect_installed "$default_dir" yes yes
      status=$(status_of "$setup_win" /S "/D=$other_dir")
      check "a setup into the other program's folder exits with 6 (was '$status')" test "$status" == 6
      expect_installed "$default_dir" yes yes
      quiet_uninstall
      await_gone "$(unix "$default_dir")"
      expect_removed "$default_dir" ""
    fi
    check "the other program's files as they were" diff -r "$work/other-before" "$odir"
    check "and its entry" test "$(other_entry)" == "$entry_before"
    ;;
  other_value)
    # A log-on value under the setup's name and a Start menu shortcut of its name that start
    # another program: each refused, or left as it is when the run leaves that component out.
    "$wine64" reg add "$run_key" /v "$product_code" /d '"C:\Other\Other.exe"' /f >>"$work/wine.log" 2>&1 ||
      die "cannot write the other Run value"
    probe shortcut "$programs\\Notifier.lnk" 'C:\Other\Other.exe' || die "cannot write the other shortcut"
    cp "$shortcut" "$work/other.lnk"
    other_value() { registry | grep -F "run.$product_code="; }
    value_before=$(other_value)
    others_kept() {
      check "the other Run value as it was" test "$(other_value)" == "$value_before"
      check "the other shortcut as it was" cmp -s "$work/other.lnk" "$shortcut"
    }
    for run in "/S|log-on value" "/S /AUTOSTART=0|shortcut"; do
      IFS='|' read -r switches what <<<"$run"
      # shellcheck disable=SC2086 # the switches are words
      status=$(status_of "$setup_win" $switches)
      check "a setup $switches over another program's $what exits with 6 (was '$status')" test "$status" == 6
      check "and installs nothing" test ! -e "$(unix "$default_dir")"
    done
    status=$(status_of "$setup_win" /S /AUTOSTART=0 /SHORTCUT=0)
    check "a setup /S /AUTOSTART=0 /SHORTCUT=0 exits with 0 (was '$status')" test "$status" == 0
    check "and installs" test -s "$(unix "$default_dir\\Notifier.exe")"
    others_kept
    quiet_uninstall
    await_gone "$(unix "$default_dir")"
    others_kept
    ;;
  held_data)
    # A data file held open: the upgrade over the running older copy and then the quiet
    # uninstall each refuse, change nothing and say so; once it is free the uninstall is whole.
    old_setup
    status=$(status_of "$(windows "$work/Notifier-0.9.0-setup.exe")" /S)
    test "$status" == 0 || die "the older setup failed (exit status '$status')"
    udir=$(unix "$default_dir")
    probe start "$default_dir\\Notifier.exe"
    probe running "$default_dir\\Notifier.exe" >/dev/null || die "the installed copy did not start"
    status=$(probed held "$default_dir\\README.txt" -- "$setup_win" /S)
    check "an upgrade with README.txt held open exits with 4 (was '$status')" test "$status" == 4
    expect_installed "$default_dir" yes yes 0.9.0 "$work/old-stage"
    check "no new file left aside in the folder" test "$(find "$udir" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')" == "LICENSE.txt Notifier.exe README.txt uninstall.exe "
    check "the copy it closed runs again" probe started "$default_dir\\Notifier.exe"
    quiet=$(quiet_uninstall_line)
    test -n "$quiet" || die "no QuietUninstallString in the entry"
    status=$(probed held-line "$default_dir\\README.txt" "$quiet")
    check "the quiet uninstall with README.txt held open exits with 4 (was '$status')" test "$status" == 4
    check "and the entry stays" grep -qx "entries=1" <<<"$(registry)"
    for f in "${installed_files[@]}"; do
      check "and $f stays" test -s "$udir/$f"
    done
    status=$(status_of_line "$quiet")
    check "the quiet uninstall, the file free, exits with 0 (was '$status')" test "$status" == 0
    await_gone "$udir"
    expect_removed "$default_dir" ""
    ;;
  move_folders)
    # The folders a setup made for each copy go at the uninstall, across a move: of the folders
    # above each copy, those the prefix lacks before the first install. In the first run a file
    # of the user's keeps the old folder through the move, and is deleted before the uninstall.
    for run in 'C:\Tools\Notifier|C:\Apps\Notifier|C:\Tools;C:\Apps|notes.txt' \
      "$default_dir|C:\\Moved\\Notifier|$localappdata\\Programs;C:\\Moved|"; do
      IFS='|' read -r first second folders user_file <<<"$run"
      made=()
      IFS=';' read -ra folders <<<"$folders"
      for f in "${folders[@]}"; do
        [ -e "$(unix "$f")" ] || made+=("$f")
      done
      echo "-- installed into $first, moved into $second; made: ${made[*]}"
      status=$(status_of "$setup_win" /S "/D=$first")
      check "the setup into $first exits with 0 (was '$status')" test "$status" == 0
      [ -z "$user_file" ] || echo "mine" >"$(unix "$first")/$user_file"
      status=$(status_of "$setup_win" /S "/D=$second")
      check "the move into $second exits with 0 (was '$status')" test "$status" == 0
      expect_installed "$second" yes yes
      if [ -n "$user_file" ]; then
        check "the user's $user_file stays in $first" test -f "$(unix "$first")/$user_file"
        rm "$(unix "$first")/$user_file"
      fi
      quiet_uninstall
      for f in "${made[@]}"; do
        await_gone "$(unix "$f")"
        check "the folder $f made for a copy is removed" test ! -e "$(unix "$f")"
      done
      expect_removed "$second" ""
    done
    ;;
  odd_folders)
    # Characters a command interpreter reads as its own, in the folders' names.
    for name in 'Pct%i %PATH%' "Bang! Amp& Caret^ Quote' Paren() été"; do
      above="$localappdata\\$name"
      dir="$above\\Notifier"
      status=$(status_of "$setup_win" /S /SHORTCUT=0 "/D=$dir")
      check "silent setup into '$dir' exits with 0 (was '$status')" test "$status" == 0
      expect_installed "$dir" no yes
      quiet_uninstall
      await_gone "$(unix "$above")"
      expect_removed "$dir" ""
      check "and the folder made above it, '$above'" test ! -e "$(unix "$above")"
    done
    ;;
  pages)
    probe pages "$setup_win" "$default_dir" "$work/pictures" >"$work/pages.txt"
    check "a run through the setup's pages installs" test $? == 0
    tr -d '\r' <"$work/pages.txt"
    expect_installed "$default_dir" yes yes
    # What the components page said it needs covers each file installed, each counted in whole
    # KiB as the setup counts it.
    space=$(tr -d '\r' <"$work/pages.txt" | sed -n 's/^Space required: \([0-9.]*\) KB$/\1/p')
    kib=0
    for f in "$(unix "$default_dir")"/*; do kib=$((kib + ($(stat -c %s "$f") + 1023) / 1024)); done
    check "Space required, ${space:-unread} KB, is what the $kib KiB installed take" \
      awk -v s="$space" -v k="$kib" 'BEGIN { exit !(s != "" && s >= k && s < k + 1) }'
    check "Run Notifier on the finish page starts it" probe started "$default_dir\\Notifier.exe"
    for picture in setup-components.png setup-finish.png; do
      check "picture $picture taken" test -s "$work/pictures/$picture"
    done
    # The finish page's side picture is the program's bell: its gold, in every pixel of the
    # bell's body, drawn four times its size.
    gold=$(convert "$work/pictures/setup-finish.png" txt:- | grep -c '#FFC21A')
    check "the finish page shows the bell ($gold pixels of its gold)" test "$gold" -ge 1000
    ;;
  *) die "unknown case $case" ;;
esac
echo "case ran in $((SECONDS - t0)) s after the session's start"
finish
