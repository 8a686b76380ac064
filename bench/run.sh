#!/usr/bin/env bash
# Benchmarks of the built program against a hand-written baseline, run after the build
# (`make bench`). Builds the baseline for both targets, then sizes, the native definition
# benchmark, and the 64-bit builds side by side on a Wine desktop of their own; the 32-bit builds
# run emulated here, so their speed would say nothing. Prints the run as the Markdown of
# docs/benchmarks.md's results: the date, commit, Wine, the machine and its load, each table
# with the goals bench/goals.sh sets and its verdicts, and whether the machine was quiet.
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

# Printed as the Markdown that docs/benchmarks.md holds: one run, pasted there whole.
. tests/lib/figures.sh
figures_begin
figures_open "make bench"
echo "## Results"
echo
echo "$(figures_heading); $rounds rounds, $toggles toggles, $idle s idle; gcc builds."
echo

echo "### Sizes"
echo
echo "| build | baseline | Notifier | Notifier / baseline |"
echo "|---|---|---|---|"
for row in "the release (i686):$baseline32:$release" "x86-64:$baseline:$program"; do
  IFS=: read -r build base notifier <<<"$row"
  awk -v build="$build" -v b="$(stat -c %s "$base")" -v n="$(stat -c %s "$notifier")" '
    function size(bytes,   text, grouped) {
      text = sprintf("%d", bytes)
      for (grouped = ""; length(text) > 3; text = substr(text, 1, length(text) - 3))
        grouped = "," substr(text, length(text) - 2) grouped
      return sprintf("%s bytes (%.1f KiB)", text grouped, bytes / 1024)
    }
    BEGIN { printf "| %s | %s | %s | %.3f |\n", build, size(b), size(n), n / b }'
done
echo

# size-breakdown.sh prints "part bytes KiB KiB" lines; the two builds side by side.
echo "### Where the bytes go, from the linker's maps"
echo
echo "| part | release (i686) | x86-64 |"
echo "|---|---|---|"
paste -d '\t' <(bench/size-breakdown.sh "${release%.exe}.map" "$release") \
  <(bench/size-breakdown.sh "${program%.exe}.map" "$program") | awk -F '\t' '
  function part(line,   f, n, i, name) {
    n = split(line, f, " "); name = f[1]
    for (i = 2; i <= n - 3; i++) name = name " " f[i]
    kib[1] = f[n - 1]
    return name
  }
  {
    name = part($1); first = kib[1]; part($2); second = kib[1]
    if (name == "file") printf "| **file** | **%s KiB** | **%s KiB** |\n", first, second
    else printf "| %s | %s KiB | %s KiB |\n", name, first, second
  }'
echo

# Before the Wine session starts, so that nothing else competes for the cores.
echo "### Reading and applying the main window's definition (native, Google Benchmark, 5 repetitions)"
echo
echo "| benchmark | mean | median | standard deviation |"
echo "|---|---|---|---|"
"$definition_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>"$native/bench-definition.log" | awk -F, '
  $1 ~ /_(mean|median|stddev)"?$/ {
    name = $1; gsub(/"/, "", name)
    kind = name; sub(/.*_/, "", kind); sub(/_[a-z]+$/, "", name)
    if (!(name in seen)) { seen[name] = 1; order[++n] = name }
    time[name, kind] = sprintf("%.1f %s", $4, $5)
  }
  END { for (i = 1; i <= n; i++) printf "| %s | %s | %s | %s |\n", order[i], time[order[i], "mean"], time[order[i], "median"], time[order[i], "stddev"] }'
echo

stop_session() { tests/wine/session.sh stop "$session" >/dev/null 2>&1 || true; }
trap stop_session EXIT
mkdir -p "$session"
if ! tests/wine/session.sh start "$session" "$keeper" >"$session/start.log" 2>&1; then
  cat "$session/start.log" >&2
  exit 1
fi
tests/wine/emulator.sh "$session" "$program_bench" "$baseline" "$program" "$rounds" "$toggles" "$idle" |
  bench/goals.sh
echo
figures_end
