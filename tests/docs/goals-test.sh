#!/usr/bin/env bash
# bench/goals.sh judges what program_bench prints: each goal's edge, a figure it cannot read, a
# row the run did not print, and a whole run (bench-run.md: the tables of a run on a busy
# machine, with a module only Notifier loads) with the verdicts its figures call for.
#   goals-test.sh SOURCE_DIR
set -u
top=$(realpath "${1:?usage: goals-test.sh SOURCE_DIR}")
. "$top/tests/lib/checks.sh"
goals=$top/bench/goals.sh

# verdict ROW: the "met" cell of the row named ROW in what goals.sh printed for stdin.
verdict() {
  bash "$goals" | awk -F ' [|] ' -v row="| $1" '$1 == row { sub(/ [|]$/, "", $NF); print $NF }'
}
# The tables' makers, called by the cases below through eval.
# shellcheck disable=SC2317
latency() {
  printf '### Start and close: 1 round\n\n| figure | baseline: m | Notifier: m | Notifier / baseline |\n|---|---|---|---|\n'
  printf '| start to tray icon registered | 1.0 ms (1.0-1.0) | 1.0 ms (1.0-1.0) | %s |\n' "$1"
}
# shellcheck disable=SC2317
idle() {
  printf '### Idle: 1 s\n\n| figure | baseline | Notifier |\n|---|---|---|\n| CPU time | 0.000 ms | %s |\n| wake-ups (context switches) | 0 | %s |\n' "$1" "$2"
}
# shellcheck disable=SC2317
memory() {
  printf '### Memory: settled\n\n| figure | baseline: a / b / c | Notifier: a / b / c | ratio |\n|---|---|---|---|\n'
  printf '| %s | 100 / 100 / 100 | %s | %s |\n' "$1" "$2" "$3"
}
# shellcheck disable=SC2317
modules() {
  printf '### Loaded modules: x\n\n| modules | count | names |\n|---|---|---|\n| loaded by Notifier only | %s | %s |\n' "$1" "$2"
}

while IFS='|' read -r input row want; do
  expect "$input" "$want" "$(eval "$input" | verdict "$row")"
done <<'CASES'
latency 1.030|start to tray icon registered|met
latency 1.031|start to tray icon registered|not met (1.031)
latency 0.500|start to tray icon registered|met
latency equal|start to tray icon registered|met
latency n/a|start to tray icon registered|not measured
idle "0.000 ms" 0|CPU time|met
idle "0.001 ms" 0|CPU time|not met (0.001 ms)
idle "0.000 ms" 3|wake-ups (context switches)|not met (3)
memory "private bytes (KiB)" "102 / 102 / 102" 1.020|private bytes (KiB)|met
memory "private bytes (KiB)" "103 / 103 / 103" 1.030|private bytes (KiB)|not met (1.030)
memory "private bytes (KiB)" "102 / 102 / 104" 1.020|private bytes (KiB)|not met (102 to 104)
memory "private bytes (KiB)" "103 / 103 / 104" 1.030|private bytes (KiB)|not met (103 to 104), 1.030
memory "GDI objects in the process's handle table" "77 / 78 / 78" 0.770|GDI objects in the process's handle table|met
memory "GDI objects in the process's handle table" "77 / 78 / 79" 0.770|GDI objects in the process's handle table|not met (78 to 79)
memory "windows of the process" "n/a / n/a / n/a" n/a|windows of the process|not measured
memory "GDI objects (GetGuiResources)" "n/a / n/a / n/a" n/a|GDI objects (GetGuiResources)|
modules 0 none|loaded by Notifier only|met
modules 1 uxtheme.dll|loaded by Notifier only|not met (uxtheme.dll)
CASES

# A run that printed nothing judged: every goal missing, none met.
expect "an empty run" "Goals: 0 of 12 met; not measured:" "$(bash "$goals" </dev/null | tail -n1 | cut -d' ' -f1-7)"
expect "an empty run's missing goals" 12 "$(bash "$goals" </dev/null | tail -n1 | grep -o 'missing from the run' | wc -l)"

run=$(bash "$goals" <"$top/tests/docs/bench-run.md")
expect "the whole run's verdict" \
  "Goals: 7 of 12 met; not met: start to \"Form1\" visible (1.185); close (\`WM_CLOSE\`) to process exit (1.079); tray click to window shown (2.641); private bytes (KiB) (1.314); no module beyond the baseline's (uxtheme.dll)." \
  "$(tail -n1 <<<"$run")"
expect "the whole run's tables keep their rows" "$(grep -c '^| ' "$top/tests/docs/bench-run.md")" "$(grep -c '^| ' <<<"$run")"
check "every judged table's rows have the goal and met columns" \
  awk -F '|' '/^\| / && NF != 7 && NF != 8 && NF != 6 { bad = 1 } END { exit bad }' <<<"$run"
finish
