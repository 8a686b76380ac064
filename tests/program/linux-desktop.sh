#!/usr/bin/env bash
# The program on a Linux desktop, as many people run small Windows tray programs: IceWM on an X
# server of the case's own draws the window's frame and holds the tray, and Wine, without a
# virtual desktop, docks the program's icon into that tray (XEmbed). Its own display, window
# manager and prefix, in WORK, all ended and removed at the end, whatever happened.
#   linux-desktop.sh WORK PROGRAM.exe desktop_probe.exe keeper.exe TEMPLATE [bottom|top]
# PROGRAM.exe runs on the loader of its kind (the release build's 32-bit one under qemu here).
# The prefix is a copy of the run's template prefix (tests/wine/session.sh), without its desktop.
# The last argument puts IceWM's taskbar along the bottom (its default) or the top of the screen.
set -uo pipefail
usage="usage: $0 WORK PROGRAM.exe desktop_probe.exe keeper.exe TEMPLATE [bottom|top]"
[ $# -eq 5 ] || [ $# -eq 6 ] || { echo "$usage" >&2; exit 2; }
work=$1 program=$2 probe_exe=$3 keeper=$4 template=$5 panel=${6:-bottom}
[ "$panel" == bottom ] || [ "$panel" == top ] || { echo "$usage" >&2; exit 2; }
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
exe_name=$(basename "$program")
# Generous: the release build runs emulated, on a machine shared with other builds.
deadline=30

# shellcheck source=tests/lib/checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../lib/checks.sh"
# A picture of the screen and a list of its windows, at the first failure.
shoot_screen() {
  [ -n "${DISPLAY:-}" ] || return 0
  import -window root "$work/failure.png" 2>/dev/null && echo "     picture of the screen: $work/failure.png"
  xwininfo -root -tree >"$work/failure-windows.txt" 2>&1
  [ -d "${WINEPREFIX:-/none}" ] && probe windows >>"$work/failure-windows.txt" 2>&1
}
on_first_failure=shoot_screen

xvfb_pid="" icewm_pid="" keeper_pid="" program_pid=""
# Ends only what this case started: its wineserver (and with it every Wine process of the
# prefix), its window manager and its X server.
cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    "$wineserver" -k 2>/dev/null
    timeout 30 "$wineserver" -w 2>/dev/null
  fi
  local pid
  for pid in "$program_pid" "$keeper_pid" "$icewm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  # The prefix is large; the logs and any picture stay.
  rm -rf "$work/prefix" "$work/icewm"
}
trap cleanup EXIT
trap 'fail "interrupted"; finish' INT TERM


probe() { "$wine64" "$probe_exe" "$@" 2>>"$work/wine.log" | tr -d '\r'; }

# ---- the desktop ----------------------------------------------------------------------------
rm -rf "$work"
mkdir -p "$work/icewm"
started=$SECONDS
: >"$work/display"
setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
  3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
await "$deadline" grep -q '[0-9]' "$work/display" || die "Xvfb did not start (see $work/xvfb.log)"
DISPLAY=":$(tr -dc 0-9 <"$work/display")"
export DISPLAY

# IceWM as installed, with none of this machine's user settings but where its taskbar goes.
[ "$panel" == top ] && echo TaskBarAtTop=1 >"$work/icewm/preferences"
ICEWM_PRIVCFG=$work/icewm setsid icewm </dev/null >"$work/icewm.log" 2>&1 &
icewm_pid=$!
# IceWM's own windows carry their part's name; docked icons become children of "SystemTray".
tray_window() { xwininfo -root -tree 2>/dev/null | awk '$2 == "\"SystemTray\":" { print $1; exit }'; }
tray_up() { [ -n "$(tray_window)" ]; }
await "$deadline" tray_up || die "IceWM's tray did not come up (see $work/icewm.log)"
tray=$(tray_window)

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINESERVER WINELOADER WINEARCH
[ -d "$template/drive_c" ] || die "no template prefix at $template"
bash "$(dirname "$0")/../wine/session.sh" copy "$template" "$WINEPREFIX" || die "copying the prefix failed"
# Wine draws its own desktop only when told to (explorer /desktop, or this value), as the
# template's sessions are: here it must not. No Wine process runs yet to hold the registry.
sed -i '/^\[Software\\\\Wine\\\\Explorer\]/,/^$/{/^"Desktop"=/d}' "$WINEPREFIX/user.reg"
"$wine64" reg query 'HKCU\Software\Wine\Explorer' /v Desktop >/dev/null 2>&1 &&
  die "the prefix still asks for a Wine desktop"
# The keeper stays until the end, so that Wine's shell, which docks the icons, does not end with
# the program and take the icon with it: the icon must leave because the program removed it.
# On a loaded machine Wine's shell starts as slowly as a session's desktop, and now and then not
# at all: a second start of the prefix's Wine processes brings it (as in tests/wine/session.sh).
for attempt in 1 2; do
  setsid "$wine64" "$keeper" </dev/null >"$work/keeper.log" 2>&1 &
  keeper_pid=$!
  await 120 grep -qE 'ready|no taskbar' "$work/keeper.log"
  grep -q ready "$work/keeper.log" && break
  ((attempt == 1)) || die "Wine's shell did not come up (see $work/keeper.log)"
  echo "Wine's shell did not come up; starting the prefix's Wine processes again"
  "$wineserver" -k 2>/dev/null
  timeout 30 "$wineserver" -w 2>/dev/null
done
echo "desktop $DISPLAY with IceWM, prefix copied, in $((SECONDS - started)) s"

# ---- the X side -------------------------------------------------------------------------------
# IceWM names its own windows after their part: the tray is "SystemTray", the task buttons live in
# "TaskPane", a frame's buttons are "Minimize", "Close", ...
# xwininfo about one window; without an id (or with 0) it would wait for a window to be clicked.
xwin() {  # xwin ID [OPTIONS...]
  local id=$1; shift
  [[ $id =~ ^0x[0-9a-fA-F]+$ ]] && ((id != 0)) && timeout 10 xwininfo -id "$id" "$@" 2>/dev/null
}
# Wine's icons docked in the tray: the windows of Wine's shell below IceWM's tray window.
docked() { xwin "$tray" -tree | awk '$1 ~ /^0x/ && /"explorer.exe"/ { print $1 }'; }
parent() { xwin "$1" -children | awk '/Parent window id:/ { print $4 }'; }
# Absolute geometry of an X window as "X Y WIDTH HEIGHT".
geometry() {
  xwin "$1" | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}
centre() { local x y w h; read -r x y w h <<<"$(geometry "$1")"; echo $((x + w / 2)) $((y + h / 2)); }
# A part of the frame IceWM put around a client window.
frame_part() {  # frame_part CLIENT NAME
  local frame
  frame=$(parent "$(parent "$1")")
  xwin "$frame" -tree | awk -v name="\"$2\":" '$2 == name { print $1; exit }'
}
map_state() { xwin "$1" | awk '/Map State:/ { print $NF }'; }
# The ICCCM state the window manager gave the window: Normal, Iconic, or nothing once withdrawn.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/ { print $NF }'; }
# The windows IceWM manages (those its taskbar may show).
managed() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qiw "$(printf '0x%x' "$1")"; }
# Task buttons on IceWM's taskbar: the program's window is the only one on this desktop.
task_buttons() {
  local pane button count=0
  pane=$(xwininfo -root -tree 2>/dev/null | awk '$2 == "\"TaskPane\":" { print $1; exit }')
  for button in $(xwin "$pane" -children | awk '$1 ~ /^0x/ { print $1 }'); do
    [ "$(map_state "$button")" == IsViewable ] && count=$((count + 1))
  done
  echo $count
}
x_shown() {
  [ "$(map_state "$1")" == IsViewable ] && [ "$(wm_state "$1")" == Normal ] && managed "$1" &&
    [ "$(task_buttons)" -eq 1 ]
}
# Hidden as a tray program hides: unmapped, not iconic (that would be IceWM's minimized, with its
# task button), no longer IceWM's to manage, no task button.
x_hidden() {
  [ "$(map_state "$1")" == IsUnMapped ] && [ "$(wm_state "$1")" != Iconic ] && ! managed "$1" &&
    [ "$(task_buttons)" -eq 0 ]
}

# Two clicks less than 500 ms apart at one place make a double click.
last_click=0
click_gap_passed() { (($(date +%s%N) - last_click > 600000000)); }
click() {  # click X Y: a left click, far enough from the last one not to make a double click
  await "$deadline" click_gap_passed
  xdotool mousemove --sync "$1" "$2" click 1 && last_click=$(date +%s%N)
}
click_centre() { local x y; read -r x y <<<"$(centre "$1")"; click "$x" "$y"; }

# ---- the case ---------------------------------------------------------------------------------
case $(od -An -tx1 -j$(($(od -An -tu4 -j60 -N4 "$program" | tr -d ' ') + 24)) -N2 "$program" | tr -d ' ') in
  0b02) loader=$wine64 ;;
  0b01) loader=/usr/lib/wine/wine ;;  # under qemu on kernels without 32-bit support
  *) die "$program is not a PE image" ;;
esac
before=$(docked)
t0=$SECONDS
setsid -w "$loader" "$program" </dev/null >"$work/program.log" 2>&1 &
program_pid=$!
probe await "$exe_name" shown >"$work/probe.log" || die "the window did not show: $(cat "$work/probe.log")"
form=$(probe form "$exe_name" | sed -n 's/^x11=\(0x[0-9a-fA-F]*\) .*/\1/p')
[ -n "$form" ] && [ "$form" != 0x0 ] || die "no X window for the program's window"
echo "window shown in $((SECONDS - t0)) s, X window $form"
check "the window is IceWM's to frame (no Wine desktop), with a task button" await "$deadline" x_shown "$form"

# The icon: a new window docked in IceWM's tray.
new_icon() { comm -13 <(sort <<<"$before") <(docked | sort) | head -n1; }
icon_docked() { [ -n "$(new_icon)" ]; }
await "$deadline" icon_docked || die "no icon docked in IceWM's tray"
icon=$(new_icon)
read -r ix iy iw ih <<<"$(geometry "$icon")"
check "the icon is docked in IceWM's tray ($icon at $ix,$iy, ${iw}x$ih)" \
  test "$(map_state "$icon")" == IsViewable -a "$iw" -gt 0 -a "$ih" -gt 0
read -r cx cy <<<"$(centre "$icon")"

# A hand coming to rest on the icon: the tooltip waits for the pointer to move over it. A move
# that a busy desktop lost is made again, whole, a few times at most.
hover_shows_tooltip() {
  local try
  for try in 1 2 3; do
    xdotool mousemove --sync $((cx - 2)) $((cy - 2)) mousemove --sync "$cx" "$cy"
    probe tooltip Notifier && return 0
    echo "     no tooltip after hover $try"
  done
  return 1
}
check "hovering the icon shows its tooltip \"Notifier\"" hover_shows_tooltip

minimize=$(frame_part "$form" Minimize)
[ -n "$minimize" ] || die "no minimize button on IceWM's frame"
# Where the window is, as Windows and as the X server see it.
place() { echo "$(probe frame "$exe_name" | cut -d' ' -f1-4) / $(geometry "$form")"; }
shown_at=$(place)
click_centre "$minimize"
check "a click on IceWM's minimize button hides the window" probe await "$exe_name" hidden
check "and leaves no task button" await "$deadline" x_hidden "$form"

click "$cx" "$cy"
check "a click on the docked icon shows the window" probe await "$exe_name" shown
check "with its task button" await "$deadline" x_shown "$form"
at_place() { [ "$(place)" == "$1" ]; }
await "$deadline" at_place "$shown_at"
check "at the same place to the pixel (was $shown_at, is $(place))" at_place "$shown_at"

# ---- a window left under the panel ------------------------------------------------------------
# Only a panel at the top: IceWM keeps a window it frames on the screen, and so off a bottom one.
if [ "$panel" == top ]; then
  # The work area IceWM leaves below its taskbar, "LEFT TOP RIGHT BOTTOM" (the first desktop's).
  read -r wl wt wr wb <<<"$(xprop -root _NET_WORKAREA | awk -F'[=,]' '{ print $2, $3, $2 + $4, $3 + $5 }')"
  ((wt > 0)) || die "IceWM's work area $wl,$wt,$wr,$wb leaves out no taskbar at the top"
  # The title bar over its full height in the work area: as Windows sees it, and IceWM's own.
  title_in_work() {  # title_in_work "TOP BOTTOM"
    local top bottom
    read -r top bottom <<<"$1"
    [ -n "$bottom" ] && ((top >= wt && bottom <= wb))
  }
  win_title() { probe frame "$exe_name" | cut -d' ' -f6,8; }
  x_title() { local x y w h; read -r x y w h <<<"$(geometry "$(frame_part "$form" TitleBar)")"; echo "$y" $((y + h)); }
  reachable() { title_in_work "$(win_title)" && title_in_work "$(x_title)"; }
  # Where a user might have left it: its title bar under the taskbar, a few pixels from its edge.
  under_panel=($((wl + 100)) 3)
  placed_under_panel() { [ "$(probe frame "$exe_name" | cut -d' ' -f1-2)" == "${under_panel[*]}" ]; }
  show_by_icon() {
    click "$cx" "$cy"
    probe await "$exe_name" shown >/dev/null && await "$deadline" x_shown "$form" ||
      die "a click on the icon did not show the window"
  }

  # Hidden by the icon, then moved while hidden (as a screen that changes leaves it).
  click "$cx" "$cy"
  probe await "$exe_name" hidden >/dev/null && await "$deadline" x_hidden "$form" ||
    die "a click on the icon did not hide the window"
  probe place "$exe_name" "${under_panel[@]}" >/dev/null && placed_under_panel ||
    die "the hidden window could not be put under the panel"
  show_by_icon
  await "$deadline" reachable
  check "a window moved under the panel while hidden comes back with its title bar in the work area $wl,$wt,$wr,$wb (Windows sees it at $(win_title), IceWM draws it at $(x_title))" reachable

  # Left under the panel where IceWM shows it, then minimized by IceWM, which maps a window
  # again where it last had it, undoing a move made while it was hidden. A window on the screen
  # is not moved: it stays under the panel until it is hidden. It gets there as a drag takes it,
  # through places on the way.
  x_under_panel() { ! title_in_work "$(x_title)"; }
  probe place "$exe_name" $((wl + 100)) $((wt + 100)) >/dev/null
  probe place "$exe_name" "${under_panel[@]}" >/dev/null
  await "$deadline" x_under_panel
  if placed_under_panel && x_under_panel; then
    pass "a window moved under the panel on the screen stays there"
    xdotool windowminimize "$form"
    probe await "$exe_name" hidden >/dev/null && await "$deadline" x_hidden "$form" ||
      die "IceWM's minimize did not hide the window"
    show_by_icon
    await "$deadline" reachable
    check "a window left under the panel and minimized by IceWM comes back with its title bar in the work area (Windows sees it at $(win_title), IceWM draws it at $(x_title))" reachable
  else
    fail "a window moved under the panel on the screen stays there (Windows sees its frame at $(probe frame "$exe_name" | cut -d' ' -f1-4), IceWM draws its title bar at $(x_title))"
  fi
fi
click "$cx" "$cy"
check "the next click hides it" probe await "$exe_name" hidden
check "and its task button" await "$deadline" x_hidden "$form"

click "$cx" "$cy"
probe await "$exe_name" shown >/dev/null && await "$deadline" x_shown "$form" || die "the window did not come back to be closed"
close=$(frame_part "$form" Close)
[ -n "$close" ] || die "no close button on IceWM's frame"
click_centre "$close"
ended() { ! kill -0 "$program_pid" 2>/dev/null; }
if await "$deadline" ended; then
  wait "$program_pid"
  status=$?
  program_pid=""
else
  status="still running"
fi
check "a click on IceWM's close button ends the program with exit status 0 (was $status)" test "$status" == 0
icon_gone() { ! docked | grep -qx "$icon"; }
check "and the icon leaves IceWM's tray" await "$deadline" icon_gone
echo "case ran in $((SECONDS - t0)) s after the desktop's start"
finish
