#!/usr/bin/env bash
# Benchmarks of the built program against a hand-written baseline, run after the build
# (`make bench`); figures are printed, never judged. Builds the baseline for both targets, then
# sizes, the native definition benchmark, and the 64-bit builds side by side on a Wine desktop of
# their own; the 32-bit builds run emulated here, so their speed would say nothing.
#   BENCH_ROUNDS (30) alternating starts of each; BENCH_TOGGLES (1000) tray clicks of each;
#   BENCH_IDLE (10) seconds of idleness in which CPU time and wake-ups are counted.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

native=$top/build/native
release=$top/build/win32/Notifier.exe
program=$top/build/win64/Notifier.exe
baseline32=$top/build/win32/bench/Baseline.exe
baseline=$top/build/win64/bench/Baseline.exe
program_bench=$top/build/win64/bench/windows/program_bench.exe
definition_bench=$native/bench/definition_bench
keeper=$native/tests/wine/keeper.exe
session=$native/bench-session
rounds=${BENCH_ROUNDS:-30}
toggles=${BENCH_TOGGLES:-1000}
idle=${BENCH_IDLE:-10}

# The baseline is not part of the build the tests use; it is built here, in both trees.
for tree in "$top/build/win32" "$top/build/win64"; do
  cmake --build "$tree" --target baseline >/dev/null
done

for file in "$release" "$program" "$baseline32" "$baseline" "$program_bench" "$definition_bench" "$keeper"; do
  [ -f "$file" ] || { echo "bench: $file is missing: build first (make bench builds, then runs this)" >&2; exit 1; }
done

echo "Notifier benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d" " -f1-3 /proc/loadavg), $(/usr/lib/wine/wine64 --version)"
echo

echo "Executable size (bytes, KiB)"
printf '  %-22s %20s %20s %7s\n' "" baseline Notifier ratio
for row in "win32, the release:$baseline32:$release" "win64:$baseline:$program"; do
  IFS=: read -r build base notifier <<<"$row"
  awk -v build="$build" -v b="$(stat -c %s "$base")" -v n="$(stat -c %s "$notifier")" \
    'BEGIN { printf "  %-22s %10d %7.1f KiB %10d %7.1f KiB %7.2f\n", build, b, b / 1024, n, n / 1024, n / b }'
done
echo

echo "Where the bytes go, from the linker's map"
for row in "win32, the release:$release" "win64:$program"; do
  echo "  ${row%%:*}"
  exe=${row#*:}
  bench/size-breakdown.sh "${exe%.exe}.map" "$exe" | sed 's/^/  /'
done
echo

# Before the Wine session starts, so that nothing else competes for the cores.
echo "Reading and applying the main window's definition (native, Google Benchmark)"
"$definition_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>&1 | sed 's/^/  /'
echo

stop_session() { tests/wine/session.sh stop "$session" >/dev/null 2>&1 || true; }
trap stop_session EXIT
mkdir -p "$session"
if ! tests/wine/session.sh start "$session" "$keeper" >"$session/start.log" 2>&1; then
  cat "$session/start.log" >&2
  exit 1
fi
tests/wine/emulator.sh "$session" "$program_bench" "$baseline" "$program" "$rounds" "$toggles" "$idle"
