#!/usr/bin/env bash
# A Wine session: a private X server, one Wine prefix served by one wineserver, and one Wine
# desktop with taskbar and tray that every Windows process of the session joins. Each test case
# has one of its own, so that cases run side by side and none sees what another left.
#   session.sh run DIR KEEPER.exe TEMPLATE COMMAND [ARGUMENTS...]
#                                     start a session in DIR from TEMPLATE, run COMMAND in its
#                                     environment, end the session whatever the outcome, and
#                                     exit with COMMAND's status
#   session.sh start DIR KEEPER.exe [TEMPLATE]
#                                     start a new session in DIR, ending whatever an earlier run
#                                     left there; DIR/env then holds the session's environment.
#                                     With TEMPLATE, its prefix is a copy of that one, which
#                                     is quicker than making one
#   session.sh prefix TEMPLATE        make a pristine prefix in TEMPLATE for such copies
#   session.sh copy TEMPLATE PREFIX   copy that prefix to PREFIX, for a case without a session
#   session.sh restart DIR            end the session's Wine processes and bring its desktop up
#                                     again, as a changed desktop setting needs
#   session.sh stop DIR               end the session in DIR
#   session.sh clean ROOT TEMPLATE    end every session a killed case left in ROOT's folders and
#                                     remove TEMPLATE
# The desktop closes when its last ordinary process ends, so KEEPER.exe stays on it all along.
# With NOTIFIER_WINE_WORK_AREA=X,Y,WIDTH,HEIGHT in the environment the session has no Wine desktop:
# its windows go straight onto the bare X screen, whose root announces that work area as a panel
# would (_NET_WORKAREA), so that a case sees a work area that does not start at the screen's corner.
set -euo pipefail

wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
desktop=Notifier
size=1024x768

say() { echo "wine session: $*"; }
die() { echo "wine session: $*" >&2; exit 1; }

# Polls a command until it succeeds or the seconds run out.
await() {
  local seconds=$1; shift
  local until=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < until)) || return 1
    sleep 0.1
  done
}

# The pid only if it is still the program it was recorded as (pids get reused).
alive_as() {
  local pid=$1 name=$2
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "$name"
}

# Wine draws caption buttons with Marlett and dialogs with Tahoma. Debian's fonts-wine puts them
# where this Wine does not look, so the prefix gets links to them.
link_wine_fonts() {
  local fonts=/usr/share/wine/fonts
  [ -d "$fonts" ] || die "no $fonts: install fonts-wine (scripts/setup.sh)"
  ln -sf "$fonts"/* "$1/drive_c/windows/Fonts/"
}

stop() {
  local dir=$1
  [ -d "$dir" ] || return 0
  local XVFB_PID="" KEEPER_PID="" prefix="$dir/prefix"
  [ -r "$dir/pids" ] && . "$dir/pids"
  if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
    WINEPREFIX=$prefix timeout 30 "$wineserver" -w 2>/dev/null || true
  fi
  if alive_as "$KEEPER_PID" keeper.exe; then
    kill "$KEEPER_PID" 2>/dev/null || true
  fi
  if alive_as "$XVFB_PID" Xvfb; then
    kill "$XVFB_PID" 2>/dev/null || true
    await 10 bash -c "! kill -0 $XVFB_PID 2>/dev/null" || kill -9 "$XVFB_PID" 2>/dev/null || true
  fi
  rm -f "$dir/env" "$dir/pids"
  rm -rf "$dir/scratch"
  # The prefix is large (over a gigabyte) and made anew by every run; the logs stay.
  rm -rf "$prefix"
}

# Makes a prefix in $WINEPREFIX set up for the session's desktop.
make_prefix() {
  local logs=$1
  timeout 300 "$wine64" wineboot -i >"$logs/wineboot.log" 2>&1 ||
    die "making the prefix failed (see $logs/wineboot.log)"
  link_wine_fonts "$WINEPREFIX"
  {
    "$wine64" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d "$desktop" /f
    "$wine64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$desktop" /d "$size" /f
    "$wine64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
  } >"$logs/registry.log" 2>&1 || die "setting up the registry failed (see $logs/registry.log)"
  # Processes joining the server that made the prefix stay off the new desktop: start anew.
  timeout 120 "$wineserver" -w || die "the prefix's wineserver did not end"
}

# A copy of a template prefix, much quicker than making one. Wine's own libraries, nine tenths
# of a prefix's gigabyte, are the same in every prefix and nothing a session runs writes them:
# they are linked to the template's. The rest (the registry, the users' folders) is copied, so
# that no session's state reaches another.
copy_prefix() {
  local template=$1 prefix=$2 part
  local shared=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)
  mkdir -p "$prefix"
  tar -C "$template" "${shared[@]/#/--exclude=./}" -cf - . | tar -C "$prefix" -xf -
  for part in "${shared[@]}"; do
    cp -al "$template/$part" "$prefix/$part"
  done
}

# A prefix that sessions copy instead of making their own; it holds only what make_prefix made.
template() {
  local template=$1
  if [ -d "$template" ]; then
    WINEPREFIX=$template "$wineserver" -k 2>/dev/null || true
    rm -rf "$template"
  fi
  mkdir -p "$template.logs"
  export WINEPREFIX=$template WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WINESERVER WINELOADER WINEARCH
  local started=$SECONDS
  make_prefix "$template.logs"
  say "template prefix $template made in $((SECONDS - started)) s"
}

start() {
  local dir=$1 keeper=$2 template=${3:-}
  [ -f "$keeper" ] || die "no keeper program at $keeper"
  [ -z "$template" ] || [ -d "$template/drive_c" ] || die "no template prefix at $template"
  stop "$dir"
  mkdir -p "$dir/logs"
  rm -f "$dir"/logs/*

  # The X server picks a free display itself and writes its number once it accepts clients.
  : >"$dir/display"
  setsid Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset \
    3>"$dir/display" </dev/null >"$dir/logs/xvfb.log" 2>&1 &
  local xvfb=$!
  echo "XVFB_PID=$xvfb" >"$dir/pids"
  await 30 grep -q '[0-9]' "$dir/display" || die "Xvfb did not start (see $dir/logs/xvfb.log)"
  local display
  display=":$(tr -dc 0-9 <"$dir/display")"
  # Wine reads the work area when a process starts: it is set before the first one.
  if [ -n "${NOTIFIER_WINE_WORK_AREA:-}" ]; then
    DISPLAY=$display xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$NOTIFIER_WINE_WORK_AREA" ||
      die "cannot set the work area $NOTIFIER_WINE_WORK_AREA on $display"
  fi

  export DISPLAY=$display WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset WINESERVER WINELOADER WINEARCH
  say "display $DISPLAY, prefix $WINEPREFIX"

  # Every process after this joins one virtual desktop of the screen's size, with taskbar and
  # tray; a crash ends the process instead of waiting in a dialog no one answers.
  local started=$SECONDS
  if [ -n "$template" ]; then
    copy_prefix "$template" "$WINEPREFIX"
    say "prefix copied from $template in $((SECONDS - started)) s"
  else
    make_prefix "$dir/logs"
    say "prefix made in $((SECONDS - started)) s"
  fi
  if [ -n "${NOTIFIER_WINE_WORK_AREA:-}" ]; then
    # No Wine process runs yet to hold the registry.
    sed -i '/^\[Software\\\\Wine\\\\Explorer\]/,/^$/{/^"Desktop"=/d}' "$WINEPREFIX/user.reg"
    say "no Wine desktop: work area $NOTIFIER_WINE_WORK_AREA of the X screen"
  fi
  echo "$keeper" >"$dir/keeper"
  desktop "$dir"
  say "desktop up after $((SECONDS - started)) s; environment in $dir/env"
}

# Starts the keeper, and with it the desktop, on the session's display and prefix, and writes
# the session's environment.
desktop() {
  local dir=$1 keeper
  keeper=$(cat "$dir/keeper")
  # On a loaded machine the desktop's shell now and then never shows its taskbar; a second start
  # of the session's Wine processes brings it.
  local keeper_pid attempt
  for attempt in 1 2; do
    setsid "$wine64" "$keeper" </dev/null >"$dir/logs/keeper.log" 2>&1 &
    keeper_pid=$!
    sed -i '/^KEEPER_PID=/d' "$dir/pids"
    echo "KEEPER_PID=$keeper_pid" >>"$dir/pids"
    await 120 grep -qE 'ready|no taskbar' "$dir/logs/keeper.log" || true
    grep -q ready "$dir/logs/keeper.log" && break
    ((attempt == 1)) || die "the desktop's taskbar did not come up (see $dir/logs/keeper.log)"
    say "the desktop's taskbar did not come up; starting the session's Wine processes again"
    "$wineserver" -k 2>/dev/null || true
    timeout 30 "$wineserver" -w 2>/dev/null || true
  done

  # Where the desktop window sits on the X screen, to turn desktop points into X points.
  local geometry
  if [ -n "${NOTIFIER_WINE_WORK_AREA:-}" ]; then
    geometry=$(xwininfo -root | grep -oE -- '-geometry [0-9]+x[0-9]+[+-][0-9]+[+-][0-9]+' | cut -d' ' -f2)
  else
    geometry=$(xwininfo -root -tree | grep -F "\"$desktop - Wine desktop\"" | grep -oE '[0-9]+x[0-9]+[+-][0-9]+[+-][0-9]+' | head -n1) ||
      die "no Wine desktop window on $DISPLAY"
  fi
  local x y
  x=$(sed -E 's/^[0-9]+x[0-9]+([+-][0-9]+)([+-][0-9]+)$/\1/' <<<"$geometry")
  y=$(sed -E 's/^[0-9]+x[0-9]+([+-][0-9]+)([+-][0-9]+)$/\2/' <<<"$geometry")

  cat >"$dir/env.part" <<EOF
export DISPLAY=$DISPLAY
export WINEPREFIX=$WINEPREFIX
export WINEDEBUG=$WINEDEBUG
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES"
export NOTIFIER_DESKTOP_X=$((x))
export NOTIFIER_DESKTOP_Y=$((y))
export NOTIFIER_SCRATCH=$dir/scratch
EOF
  mkdir -p "$dir/scratch"
  mv "$dir/env.part" "$dir/env"
  say "desktop \"$desktop\" $geometry"
}

# Ends every Wine process of the session and brings its desktop up again on the same display
# and prefix: how a change to the desktop's settings (its resolution) takes effect.
restart() {
  local dir=$1
  [ -r "$dir/env" ] && [ -r "$dir/keeper" ] || die "no session to restart in $dir"
  . "$dir/env"
  unset WINESERVER WINELOADER WINEARCH
  rm -f "$dir/env"
  "$wineserver" -k 2>/dev/null || true
  timeout 30 "$wineserver" -w || die "the session's wineserver did not end"
  : >"$dir/logs/keeper.log"
  desktop "$dir"
}

# One command in a session of its own, which ends with it; a timeout's TERM ends it too.
run() {
  local dir=$1 keeper=$2 template=$3
  shift 3
  trap 'stop "$dir" >/dev/null 2>&1 || true' EXIT
  trap 'exit 143' TERM INT
  (start "$dir" "$keeper" "$template") || die "the case's session did not start (logs in $dir/logs)"
  local status=0
  (
    . "$dir/env"
    "$@"
  ) || status=$?
  exit "$status"
}

# After a run: a case killed at its timeout could not end its own session.
clean() {
  local root=$1 template=$2 dir
  for dir in "$root"/*/; do
    [ -e "$dir/pids" ] || [ -d "$dir/prefix" ] || continue
    stop "${dir%/}"
    say "ended the session left in ${dir%/}"
  done
  rm -rf "$template" "$template.logs"
}

case "${1:-}" in
  clean) [ $# -eq 3 ] || die "usage: $0 clean ROOT TEMPLATE"; clean "$2" "$3" ;;
  run) [ $# -ge 5 ] || die "usage: $0 run DIR KEEPER.exe TEMPLATE COMMAND [ARGUMENTS...]"; shift; run "$@" ;;
  start) [ $# -eq 3 ] || [ $# -eq 4 ] || die "usage: $0 start DIR KEEPER.exe [TEMPLATE]"; start "$2" "$3" "${4:-}" ;;
  copy) [ $# -eq 3 ] || die "usage: $0 copy TEMPLATE PREFIX"; copy_prefix "$2" "$3" ;;
  prefix) [ $# -eq 2 ] || die "usage: $0 prefix TEMPLATE"; template "$2" ;;
  restart) [ $# -eq 2 ] || die "usage: $0 restart DIR"; restart "$2" ;;
  stop) [ $# -eq 2 ] || die "usage: $0 stop DIR"; stop "$2"; say "stopped" ;;
  *) die "usage: $0 run DIR KEEPER.exe TEMPLATE COMMAND... | start DIR KEEPER.exe [TEMPLATE] | prefix TEMPLATE | copy TEMPLATE PREFIX | restart DIR | stop DIR | clean ROOT TEMPLATE" ;;
esac
