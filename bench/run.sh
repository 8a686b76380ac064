#!/usr/bin/env bash
# Benchmarks of the built program, run after the build (`make bench`); figures are printed, never
# judged. Sizes of both executables, the native definition benchmark, then start-up time and
# memory of the 64-bit build on a Wine desktop of its own; the 32-bit build runs emulated here,
# so its speed would say nothing about the program.
#   BENCH_RUNS (20) starts are timed; BENCH_TOGGLES (100) tray clicks test for leaks.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

native=$top/build/native
release=$top/build/win32/Notifier.exe
program=$top/build/win64/Notifier.exe
program_bench=$top/build/win64/bench/windows/program_bench.exe
definition_bench=$native/bench/definition_bench
keeper=$native/tests/wine/keeper.exe
session=$native/bench-session
runs=${BENCH_RUNS:-20}
toggles=${BENCH_TOGGLES:-100}

for file in "$release" "$program" "$program_bench" "$definition_bench" "$keeper"; do
  [ -f "$file" ] || { echo "bench: $file is missing: build first (make bench builds, then runs this)" >&2; exit 1; }
done

echo "Notifier benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(/usr/lib/wine/wine64 --version)"
echo

echo "Executable size"
printf '  %-22s %-26s %10s %9s\n' "" "" bytes KiB
for row in "win32, the release:$release" "win64:$program"; do
  file=${row#*:}
  awk -v build="${row%%:*}" -v file="${file#"$top"/}" -v bytes="$(stat -c %s "$file")" \
    'BEGIN { printf "  %-22s %-26s %10d %9.1f\n", build, file, bytes, bytes / 1024 }'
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
tests/wine/emulator.sh "$session" "$program_bench" "$program" "$runs" "$toggles"
