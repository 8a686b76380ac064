#!/usr/bin/env bash
# A fuzzing campaign on the definition reader and loader: `campaign.sh FUZZER SECONDS`. The corpus
# it grows is kept in build/fuzz-corpus for the next campaign; crashes land in build/fuzz-findings.
# Ends with the campaign as docs/testing.md records it: the date, commit, machine and load, what
# libFuzzer counted, and whether the machine was quiet.
set -euo pipefail
fuzzer=$(realpath "$1") seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
corpus=$root/build/fuzz-corpus findings=$root/build/fuzz-findings
mkdir -p "$corpus" "$findings"
cd "$root"
. tests/lib/figures.sh
figures_begin
before=$(find "$corpus" -type f | wc -l)
seeds=$(find "$here/seeds" -type f | wc -l)

status=0
"$fuzzer" -max_total_time="$seconds" -timeout=5 -print_final_stats=1 -dict="$here/tokens.dict" \
  -artifact_prefix="$findings/" "$corpus" "$here/seeds" 2>&1 | tee "$findings/last-campaign.log" || status=$?
# libFuzzer's final stats: "stat::number_of_executed_units: N" and the like.
stat() { sed -n "s/^stat::$1: *//p" "$findings/last-campaign.log" | tail -n1; }
echo
figures_open "make fuzz (FUZZ_SECONDS=$seconds)"
echo "The last recorded campaign ($(figures_heading)): $seconds s, $(stat number_of_executed_units) executions" \
  "($(stat average_exec_per_sec) a second), the corpus from $before inputs and $seeds seeds to" \
  "$(find "$corpus" -type f | wc -l) inputs, $(find "$findings" -type f ! -name '*.log' | wc -l) findings" \
  "(exit status $status)."
figures_end
exit $status
